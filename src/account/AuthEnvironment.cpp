#include "AuthEnvironment.h"

#include "base/BundleSettings.h"

#include <QHostAddress>

namespace qv {

namespace {

QUrl bundleURL(const BundleSettings& bundle, const char* key, const QUrl& fallback)
{
    const std::optional<QString> text = bundle.text(QString::fromLatin1(key));
    if (!text)
        return fallback;
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    return AuthEnvironment::isAcceptable(url) ? url : fallback;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString hostSummary(const QUrl& url)
{
    if (url.host().isEmpty())
        return url.toString(QUrl::FullyEncoded);
    QString text = url.host(QUrl::FullyEncoded);
    if (url.port() != -1)
        text += QLatin1Char(':') + QString::number(url.port());
    return text;
}

} // namespace

QUrl AuthEnvironment::defaultAPIURL()
{
    return QUrl(QStringLiteral("https://api.quorvantel.one"));
}

QUrl AuthEnvironment::defaultWebURL()
{
    return QUrl(QStringLiteral("https://quorvantel.one"));
}

bool AuthEnvironment::isAcceptable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

AuthEnvironment AuthEnvironment::fromBundle(const BundleSettings& bundle)
{
    return {bundleURL(bundle, "QVOneAPIURL", defaultAPIURL()), bundleURL(bundle, "QVOneWebURL", defaultWebURL())};
}

AuthEnvironment AuthEnvironment::fromBundle()
{
    return fromBundle(BundleSettings::main());
}

QString AuthEnvironment::displaySummary() const
{
    return QStringLiteral("api ") + hostSummary(apiURL) + QStringLiteral(" \u00B7 web ") + hostSummary(webURL);
}

} // namespace qv
