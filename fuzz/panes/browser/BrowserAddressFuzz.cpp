// Typed text of any kind resolves without a crash, and to nothing but a web page, a local
// file, about:, data: or the web search: never another scheme a page could not reach
// (mailto:, javascript:, a custom handler).
#include "panes/browser/BrowserAddress.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QUrl search(QStringLiteral("https://search.example/"));
    const std::optional<QUrl> url = qv::resolveBrowserAddress(typed, search);
    if (!url)
        return 0;
    const QString scheme = url->scheme();
    const bool known = scheme == QLatin1String("http") || scheme == QLatin1String("https")
                       || scheme == QLatin1String("file") || scheme == QLatin1String("about")
                       || scheme == QLatin1String("data");
    const bool searched = url->host() != QLatin1String("search.example") || url->query().startsWith(QLatin1String("q="));
    if (!known || !url->isValid() || !searched) {
        std::fprintf(stderr, "%s -> %s\n", qPrintable(typed), qPrintable(url->toString()));
        std::abort();
    }
    (void)qv::displayAddress(*url);
    (void)qv::pageLabel(*url);
    return 0;
}
