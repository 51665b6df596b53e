#pragma once

#include "base/Expected.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace qv {

class Preferences;

// Why the data folder cannot be had: only the performance flavour, which needs a harness
// build that is not distributed.
struct AppFlavorError {
    QString message;
};

// The build flavour of this process: standard, dev or performance. Resolved once from the
// bundle setting "QVOneFlavor" and the environment variable "QVONE_FLAVOR", then fixed.
// It decides the window title, the data folder, the dock badge and the default of the
// feature switches.
class AppFlavor {
public:
    enum Value { standard, dev, performance };

    constexpr AppFlavor(Value v = standard) : m_value(v) {}
    constexpr Value value() const { return m_value; }
    constexpr bool operator==(const AppFlavor&) const = default;

    static std::optional<AppFlavor> fromRawValue(const QString& raw);
    QString rawValue() const;

    // The flavour of this process; safe to read from any thread.
    static AppFlavor current();
    // The rule behind current(): a bundle value that names a flavour exactly wins, then the
    // environment ("dev", "performance", anything else standard), then standard.
    static AppFlavor resolve(const QVariant& bundleValue, const std::optional<QString>& envValue);

    QString windowTitle() const;
    // The scheme of the app's own URLs ("quorvantel-one", "quorvantel-one-dev",
    // "quorvantel-one-performance"); "<scheme>://focus" brings the window forward.
    QString urlScheme() const;
    // The name of the flavour's own desktop entry, without ".desktop": banners and the
    // window name it, so a click reaches the running flavour and not another one installed.
    QString desktopEntryName() const;
    // "QuorvantelOne" or "QuorvantelOne-Dev"; none for performance.
    std::optional<QString> dataFolderName() const;
    // Where preferences.json lives under the config home. Performance never opens a
    // window, but its refusal must not depend on reading preferences, so it gets its own.
    QString preferencesFolderName() const;
    // $XDG_DATA_HOME (or ~/.local/share) / the data folder name. Not created here.
    Expected<QString, AppFlavorError> supportDirectory() const;

    static constexpr const char* performanceRefusal =
        "Performance flavor requires the non-distributable harness build";

    // Feature switches: an environment value decides when set ("1", or "true"/"yes" in any
    // case, is on); else a stored boolean default; else on only in the standard flavour.
    static bool resolveSwitch(AppFlavor flavor, const std::optional<QString>& envValue,
                              std::optional<bool> userDefault);
    static bool featureSwitch(const char* envName, const QString& defaultsKey, const Preferences& defaults);
    static bool featureSwitch(const char* envName, const QString& defaultsKey);
    static bool isUpdaterEnabled();
    static bool isGlobalFnEnabled();

private:
    Value m_value;
};

} // namespace qv
