#pragma once

#include "base/Expected.h"
#include "panes/simulator/SimulatorBridgeError.h"
#include "panes/simulator/SimulatorDevice.h"
#include "panes/simulator/SimulatorEndpoints.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace qv {

class Preferences;

// The helper a bridge started itself and has not stopped yet.
struct SimulatorOwnedHelper {
    qint32 pid = 0;
    QString udid;
    bool operator==(const SimulatorOwnedHelper&) const = default;
};

// Puts a streaming helper in place for one simulator pane: boots the device, reuses a helper
// of ours that already serves it or launches the pinned "serve-sim" through npx, and waits for
// it to announce itself in its state file and answer. The helper it launched is its own until
// `stopOwnedHelper`; one it found serving it only uses.
//
// Nothing here runs what the user has not agreed to: the helper comes from the npm registry,
// so each pinned version's first launch waits for consent, stored in the preferences. Nothing
// here signals a process that is not ours: the state files live in the private runtime folder
// and are read only when they are ours and closed to others, and a pid is sent SIGTERM only
// when /proc shows a process of our user whose command line names the helper and the device.
//
// The bridge is cheap to copy around: its state is shared with the workers it starts, so a
// pane that goes away mid-attach leaves nothing dangling.
class SimulatorBridge {
public:
    enum class Phase { booting, startingHelper };
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;
    using Result = Expected<SimulatorEndpoints, SimulatorBridgeError>;

    // The clock of the readiness wait, so tests need not sit through it.
    struct Clock {
        std::function<std::chrono::steady_clock::time_point()> now;
        std::function<void(std::chrono::milliseconds)> sleep;
        static Clock steady();
    };

    struct Options {
        QString helperVersion;            // empty: the bundle setting "QVOneServeSimVersion"
        Preferences* preferences = nullptr; // empty: the standard store
        QString runtimeFolder;            // the helper's TMPDIR; empty: the private runtime folder
        QString xcrun;                    // empty: SimulatorTools::xcrunPath()
        QString loginShell;               // empty: the user's login shell
        std::chrono::milliseconds bootBound{120000};
        std::chrono::milliseconds launchBound{90000};
        std::chrono::milliseconds readyWait{30000};
        std::chrono::milliseconds pollInterval{300};
        std::chrono::milliseconds probeTimeout{2000};
        Clock clock;                      // empty: the steady clock
    };

    static constexpr const char* kConsentKey = "qvone.simulatorHelperConsent";

    SimulatorBridge();
    explicit SimulatorBridge(Options options);

    // The pinned helper version; consent is given for exactly this text.
    QString helperVersion() const;
    bool hasConsent() const;
    // The user agreed to download and run the pinned helper.
    void giveConsent();

    // Runs the whole operation on the calling thread, which must not be the GUI thread.
    // `onPhase` is called from that thread. `cancel` is read after booting and after the wait.
    Result ensureHelper(const SimulatorDevice& device, const std::optional<QString>& npxPath,
                        const std::optional<QString>& loginPATH, const std::function<void(Phase)>& onPhase,
                        const CancelFlag& cancel);

    // The same on a worker thread of its own: phases and the result come back by queued call
    // on the GUI thread, and are dropped when `context` is gone by then. Returns the flag that
    // cancels it.
    CancelFlag start(const SimulatorDevice& device, const std::optional<QString>& npxPath,
                     const std::optional<QString>& loginPATH, QObject* context, std::function<void(Phase)> onPhase,
                     std::function<void(Result)> onDone);

    // Takes the owned helper out of the record and stops it; nothing when none is owned.
    void stopOwnedHelper();
    std::optional<SimulatorOwnedHelper> ownedHelper() const;

    // Where the helper of this device announces itself: <runtime folder>/serve-sim/server-<UDID>.json.
    QString helperStatePath(const QString& udid) const;
    // The state file, only when it is a regular file of ours (not a link) that nobody else may
    // write, and decodes; otherwise nothing.
    std::optional<SimulatorHelperState> readHelperState(const QString& udid) const;
    // SIGTERM to the pid only when it is our helper of this device; the state file goes either way.
    void stopHelper(qint32 pid, const QString& udid) const;

    // Whether the process runs as our user with a command line that names "serve-sim" and the UDID.
    static bool isOurHelperProcess(qint32 pid, const QString& udid);
    // Whether the pid is alive and ours: the signal-0 test passes and /proc names our user.
    static bool isOurLiveProcess(qint32 pid);

private:
    Expected<Ok, SimulatorBridgeError> launchHelper(const QString& udid, const std::optional<QString>& npxPath,
                                                      const std::optional<QString>& loginPATH) const;

    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace qv
