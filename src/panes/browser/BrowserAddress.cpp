/*
 * Turns typed address text into a URL to load, and page URLs back into short text for display.
 * resolveBrowserAddress tries its readings in a fixed order: known scheme, port shorthand, local
 * host, host name. Text that fits none of them becomes a web search. The helpers before it each
 * classify, cut or encode one piece of the text, and no function keeps state that a later call
 * depends on.
 */
#include "panes/browser/BrowserAddress.h"

#include "base/BundleSettings.h"

#include <QStringView>

#include <array>

namespace qv {

namespace {

constexpr std::array<QStringView, 5> kKnownSchemes{u"http", u"https", u"file", u"about", u"data"};
constexpr std::array<QStringView, 5> kLocalHosts{u"localhost", u"127.0.0.1", u"0.0.0.0", u"[::1]", u"::1"};

// The match is exact and the sets are lower case, so callers lower the text first.
template <std::size_t N>
bool isAmong(const std::array<QStringView, N>& set, const QString& lowered)
{
    return std::find(set.begin(), set.end(), QStringView(lowered)) != set.end();
}

// The ":" lets a name with a port pass, but resolveBrowserAddress has already cut the port off
// through hostPart.
bool isHostNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-'
           || u == ':';
}

// Compared by code because QChar::isDigit also accepts the digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Every character a query may not hold unencoded is percent-encoded as UTF-8, the space,
// "%" and "#" included, so that what was typed is what is asked for.
QString encodedAddress(const QString& text)
{
    // The listed characters stay as typed because they give the address its structure:
    // "localhost/a b?x=1" becomes "localhost/a%20b?x=1".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$&'()*+,;=:@/?")));
}

std::optional<QUrl> strictURL(const QString& text)
{
    // Strict mode refuses malformed text instead of repairing it. Text without a scheme can still
    // parse, as a relative URL, so the scheme is checked separately.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// The host part of typed text: before the first "/", and of that before the first ":", except
// that a bracketed IPv6 host runs to its "]" and the bare loopback "::1" is taken whole.
QString hostPart(const QString& text)
{
    // Without a "/" the index is -1, and left(-1) returns the whole string; the ":" cut below
    // relies on the same. "localhost:3000/a" gives "localhost:3000", then "localhost".
    const QString beforeSlash = text.left(text.indexOf(QLatin1Char('/')));
    if (beforeSlash.startsWith(QLatin1Char('['))) {
        const qsizetype close = beforeSlash.indexOf(QLatin1Char(']'));
        if (close > 0)
            return beforeSlash.left(close + 1);
    }
    if (beforeSlash == QLatin1String("::1"))
        return beforeSlash;
    return beforeSlash.left(beforeSlash.indexOf(QLatin1Char(':')));
}

std::optional<QUrl> webSearch(const QString& text, const QUrl& searchBase)
{
    if (!searchBase.isValid() || searchBase.scheme().isEmpty())
        return std::nullopt;
    // setQuery replaces whatever query the base already had; "c++" is sent as "q=c%2B%2B".
    QUrl url = searchBase;
    // Encoded here rather than by QUrlQuery, which leaves "+" as it is and a search for
    // "c++" would reach the engine as "c  ".
    url.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(text)), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool isEngineScheme(const QString& scheme)
{
    // Wider than kKnownSchemes: a page may use "blob" or "wss", yet typed text starting with one
    // is not read as a URL.
    static constexpr std::array<QStringView, 9> kEngine{u"http", u"https", u"file", u"about", u"data",
                                                        u"blob", u"javascript", u"ws", u"wss"};
    return isAmong(kEngine, scheme.toLower());
}

QUrl defaultWebSearchBase()
{
    // A setting holding only white space counts as absent.
    const std::optional<QString> configured = BundleSettings::main().text(QStringLiteral("QVOneWebSearchURL"));
    return QUrl(configured && !configured->trimmed().isEmpty() ? configured->trimmed()
                                                               : QStringLiteral("https://duckduckgo.com/"));
}

std::optional<QUrl> resolveBrowserAddress(const QString& typed, const QUrl& searchBase)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;

    if (const qsizetype colon = text.indexOf(QLatin1Char(':')); colon >= 0) {
        if (isAmong(kKnownSchemes, text.left(colon).toLower()))
            if (std::optional<QUrl> url = strictURL(text))
                return url;
    }

    if (const std::optional<int> port = parseLocalPortShorthand(text))
        return strictURL(QStringLiteral("http://localhost:") + QString::number(*port));

    const QString host = hostPart(text);
    if (isAmong(kLocalHosts, host.toLower())) {
        // An IPv6 loopback parses as a URL host only inside its brackets, which stay as typed.
        if (host.contains(QLatin1Char(':')))
            return strictURL(QStringLiteral("http://[::1]") + encodedAddress(text.mid(host.size())));
        return strictURL(QStringLiteral("http://") + encodedAddress(text));
    }
    // The space test covers the path as well: "example.com/a b" has a good host but is searched
    // for.
    if (looksLikeHostName(host) && !text.contains(QLatin1Char(' ')))
        return strictURL(QStringLiteral("https://") + encodedAddress(text));

    return webSearch(text, searchBase);
}

std::optional<int> parseLocalPortShorthand(const QString& text)
{
    if (!text.startsWith(QLatin1Char(':')))
        return std::nullopt;
    const QStringView digits = QStringView(text).mid(1);
    // At most five digits reach toInt, so it cannot overflow; ":99999" gets through here and is
    // refused by the range check.
    if (digits.size() < 2 || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
        return std::nullopt;
    const int port = digits.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

bool looksLikeHostName(const QString& text)
{
    if (!text.contains(QLatin1Char('.')) || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.')))
        return false;
    if (!std::all_of(text.begin(), text.end(), isHostNameCharacter))
        return false;
    const QStringView last = QStringView(text).mid(text.lastIndexOf(QLatin1Char('.')) + 1);
    return last.size() >= 2 && !std::all_of(last.begin(), last.end(), isAsciiDigit);
}

QString displayAddress(const QUrl& url)
{
    QString text = url.toString(QUrl::FullyEncoded);
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return text;
    for (const QLatin1String prefix : {QLatin1String("https://www."), QLatin1String("https://"),
                                       QLatin1String("http://www."), QLatin1String("http://")}) {
        if (text.startsWith(prefix)) {
            text.remove(0, prefix.size());
            break;
        }
    }
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

std::optional<QString> pageLabel(const QUrl& url)
{
    QString host = url.host(QUrl::FullyDecoded);
    if (!host.isEmpty()) {
        if (host.startsWith(QLatin1String("www.")))
            host.remove(0, 4);
        // An IPv6 host reads as one only in its brackets, the more so with a port after it.
        if (host.contains(QLatin1Char(':')))
            host = QLatin1Char('[') + host + QLatin1Char(']');
        if (const int port = url.port(); port != -1 && port != 80 && port != 443)
            host += QLatin1Char(':') + QString::number(port);
        return host;
    }
    if (url.scheme() == QLatin1String("file")) {
        QString path = url.path(QUrl::FullyDecoded);
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

} // namespace qv
