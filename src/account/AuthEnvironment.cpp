#include "AuthEnvironment.h"

#include "base/AppFlavor.h"
#include "base/BundleSettings.h"

namespace qv {

QUrl AuthEnvironment::appendingPath(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString folder = url.path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    url.setPath(folder + path);
    return url;
}

namespace {

QUrl bundleURL(const BundleSettings& bundle, const char* key, const QUrl& fallback)
{
    const std::optional<QString> text = bundle.text(QString::fromLatin1(key));
    if (!text)
        return fallback;
    return AuthEnvironment::acceptedURL(*text).value_or(fallback);
}

QString label(const QUrl& url)
{
    if (url.host().isEmpty())
        return url.toString(QUrl::FullyEncoded);
    QString text = url.host(QUrl::FullyEncoded);
    if (url.port() != -1)
        text += QLatin1Char(':') + QString::number(url.port());
    return text;
}

} // namespace

const AuthEnvironment& AuthEnvironment::defaultEnvironment()
{
    static const AuthEnvironment environment{QUrl(QStringLiteral("https://api.quorvantel.one")),
                                             QUrl(QStringLiteral("https://quorvantel.one"))};
    return environment;
}

std::optional<QUrl> AuthEnvironment::acceptedURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (scheme.isEmpty() || host.isEmpty())
        return std::nullopt;
    if (scheme == QLatin1String("https"))
        return url;
    const bool loopback = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")
                          || host == QLatin1String("::1");
    if (scheme == QLatin1String("http") && loopback)
        return url;
    return std::nullopt;
}

AuthEnvironment AuthEnvironment::fromBundle(const BundleSettings& bundle)
{
    const AuthEnvironment& fallback = defaultEnvironment();
    return {bundleURL(bundle, "QVOneAPIURL", fallback.apiBaseURL), bundleURL(bundle, "QVOneWebURL", fallback.webURL)};
}

AuthEnvironment AuthEnvironment::fromBundle()
{
    return fromBundle(BundleSettings::main());
}

QString AuthEnvironment::displaySummary() const
{
    return QStringLiteral("api ") + label(apiBaseURL) + QStringLiteral(" \u00B7 web ") + label(webURL);
}

bool AuthEnvironment::showsSignInTarget(AppFlavor flavor, bool hasBundleIdentifier) const
{
    return *this != defaultEnvironment() && hasBundleIdentifier && flavor == AppFlavor::standard;
}

bool AuthEnvironment::showsSignInTarget() const
{
    const std::optional<QString> identifier = BundleSettings::main().text(QStringLiteral("CFBundleIdentifier"));
    return showsSignInTarget(AppFlavor::current(), identifier && !identifier->isEmpty());
}

} // namespace qv
