#pragma once

#include "base/AppFlavor.h"
#include "app/shell/AppDelegate.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class BundleSettings;
struct AuthEnvironment;

// The application object: the process-wide start-up work, in a fixed order, before any
// window exists. The views and the main loop are the program entry's business; this part
// links no GUI so that the order can be checked without a display.
//
//   1. the delegate; 2. telemetry; 3. the flavour; 4. the analytics key and the version;
//   5. the analytics backend (on only in the standard flavour with a key); 6. the launch
//   event; 7. the start-up block queued on the main loop; 8. SIGTERM handling;
//   9. one line on standard error.
class QuorvantelOneApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        AppDelegate::Environment delegate;
        // Runs once the main loop turns: activation, frame probe, icon.
        std::function<void()> startupBlock;
        // Where the start-up line goes; standard error when unset.
        std::function<void(const QByteArray&)> writeStandardError;
    };

    explicit QuorvantelOneApp(Options options, QObject* parent = nullptr);

    AppDelegate& delegate() { return *m_delegate; }
    AppFlavor flavor() const { return m_flavor; }

    // The key taken from the bundle setting "QVOnePostHogKey": text only, trimmed, none when
    // empty.
    static std::optional<QString> analyticsKey(const BundleSettings& bundle);
    // Analytics runs only in the standard flavour with a key.
    static bool analyticsOn(AppFlavor flavor, const std::optional<QString>& key);

    // "<title> · <api/web summary> · data <folder>\n", UTF-8.
    static QByteArray startupLine(const QString& windowTitle, const AuthEnvironment& auth, const QString& dataFolder);

signals:
    // SIGTERM arrived; the same request as quitting.
    void terminationRequested();

private:
    AppDelegate* m_delegate;
    AppFlavor m_flavor = AppFlavor::current();
};

} // namespace qv
