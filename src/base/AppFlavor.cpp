/*
 * Works out which build flavour the process runs as and derives its names, data folder and feature
 * switches from that. current() resolves the flavour once, and the naming methods switch on the
 * stored value. supportDirectory() builds on dataFolderName(), so the flavour without a folder
 * name gets an error instead of a path. The feature switches share resolveSwitch(), which weighs
 * the environment, a stored preference and the flavour in that order.
 */
#include "AppFlavor.h"

#include "base/BundleSettings.h"
#include "base/Preferences.h"

#include <QDir>

namespace qv {

namespace {

// Keeps unset apart from set but empty. An empty variable still counts as set, so resolveSwitch()
// reads it as off and ignores the preference.
std::optional<QString> envValue(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

} // namespace

std::optional<AppFlavor> AppFlavor::fromRawValue(const QString& raw)
{
    // Matching is exact and case-sensitive: "Dev" yields no flavour.
    if (raw == QLatin1String("standard"))
        return AppFlavor(standard);
    if (raw == QLatin1String("dev"))
        return AppFlavor(dev);
    if (raw == QLatin1String("performance"))
        return AppFlavor(performance);
    return std::nullopt;
}

QString AppFlavor::rawValue() const
{
    switch (m_value) {
    case standard: return QStringLiteral("standard");
    case dev: return QStringLiteral("dev");
    case performance: return QStringLiteral("performance");
    }
    return {};
}

// A bundle value of "dev" beats "performance" in the environment. A bundle value of "Dev", or one
// that is not a string, is passed over and the environment decides.
AppFlavor AppFlavor::resolve(const QVariant& bundleValue, const std::optional<QString>& env)
{
    if (bundleValue.typeId() == QMetaType::QString) {
        if (auto f = fromRawValue(bundleValue.toString()))
            return *f;
    }
    if (env) {
        if (*env == QLatin1String("dev"))
            return dev;
        if (*env == QLatin1String("performance"))
            return performance;
        return standard;
    }
    return standard;
}

// Changes to the setting or the variable after the first call have no effect in this process.
AppFlavor AppFlavor::current()
{
    // A function-local static is initialised exactly once even under concurrent first reads.
    static const AppFlavor flavor = resolve(BundleSettings::main().value(QStringLiteral("QVOneFlavor")),
                                            envValue("QVONE_FLAVOR"));
    return flavor;
}

QString AppFlavor::windowTitle() const
{
    switch (m_value) {
    case standard: return QStringLiteral("Quorvantel One");
    case dev: return QStringLiteral("Quorvantel One Dev");
    case performance: return QStringLiteral("Quorvantel One Performance");
    }
    return {};
}

QString AppFlavor::urlScheme() const
{
    switch (m_value) {
    case standard: return QStringLiteral("quorvantel-one");
    case dev: return QStringLiteral("quorvantel-one-dev");
    case performance: return QStringLiteral("quorvantel-one-performance");
    }
    return {};
}

QString AppFlavor::desktopEntryName() const
{
    // The entries installed from src/resources are named after the URL schemes they open.
    return urlScheme();
}

std::optional<QString> AppFlavor::dataFolderName() const
{
    switch (m_value) {
    case standard: return QStringLiteral("QuorvantelOne");
    case dev: return QStringLiteral("QuorvantelOne-Dev");
    case performance: return std::nullopt;
    }
    return std::nullopt;
}

QString AppFlavor::preferencesFolderName() const
{
    return dataFolderName().value_or(QStringLiteral("QuorvantelOne-Performance"));
}

Expected<QString, AppFlavorError> AppFlavor::supportDirectory() const
{
    const auto name = dataFolderName();
    if (!name)
        return unexpected(AppFlavorError{QString::fromLatin1(performanceRefusal)});
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an empty one, so the folder never depends on the
    // working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    // Cleaning removes a doubled slash: "/data/" gives "/data/QuorvantelOne" in the standard
    // flavour.
    return QDir::cleanPath(base + QLatin1Char('/') + *name);
}

bool AppFlavor::resolveSwitch(AppFlavor flavor, const std::optional<QString>& env, std::optional<bool> userDefault)
{
    // Once set, the variable settles the matter: "0" or "on" switches the feature off even over a
    // stored true.
    if (env) {
        if (*env == QLatin1String("1"))
            return true;
        const QString lower = env->toLower();
        return lower == QLatin1String("true") || lower == QLatin1String("yes");
    }
    if (userDefault)
        return *userDefault;
    return flavor == standard;
}

bool AppFlavor::featureSwitch(const char* envName, const QString& key, const Preferences& defaults)
{
    // Only the flavour is fixed; the variable and the preference are looked up again at each call.
    return resolveSwitch(current(), envValue(envName), defaults.boolValue(key));
}

bool AppFlavor::featureSwitch(const char* envName, const QString& key)
{
    return featureSwitch(envName, key, Preferences::standard());
}

bool AppFlavor::isUpdaterEnabled()
{
    // With neither the variable nor the key set, this is on in standard and off in dev and
    // performance.
    return featureSwitch("QVONE_UPDATER", QStringLiteral("qvone.updater"));
}

bool AppFlavor::isGlobalFnEnabled()
{
    return featureSwitch("QVONE_GLOBAL_FN", QStringLiteral("qvone.globalFn"));
}

} // namespace qv
