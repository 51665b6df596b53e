#include "AuthAPI.h"

#include "base/BundleSettings.h"

namespace qv::AuthAPI {

QString appVersion(const BundleSettings& bundle)
{
    return bundle.text(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("0.1.0"));
}

QString appVersion()
{
    static const QString version = appVersion(BundleSettings::main());
    return version;
}

} // namespace qv::AuthAPI
