#pragma once

#include "base/SerialQueue.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace qv {

// Whether this computer can stream a simulator: Xcode's simulator control tool and Node's
// npx must both be there. Found once per run by asking the user's login shell, so the answer
// matches the user's own terminal; the shell's PATH and npx's path are kept for the helper's
// launch. Menus and panes observe `verdictChanged`.
//
// The shell's output is read by a tag made afresh for each probe, so whatever the user's start-up
// files print can never pass for PATH or for the npx that is later run; a path counts only
// when it is absolute and executable. A probe that does not finish within its bound answers
// missingXcode. Main thread only.
class SimulatorAvailability : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ isAvailable NOTIFY verdictChanged)
public:
    enum class Verdict { unknown, ready, missingXcode, missingNode };
    Q_ENUM(Verdict)

    struct Options {
        QString shell;                      // empty: the user's login shell
        QString xcrun;                      // empty: SimulatorTools::xcrunPath()
        std::chrono::milliseconds bound{30000};
    };

    // What one probe found.
    struct ProbeResult {
        std::optional<QString> loginPATH;
        std::optional<QString> npxPath;
        std::optional<QString> simctlPath;
    };

    explicit SimulatorAvailability(QObject* parent = nullptr);
    SimulatorAvailability(Options options, QObject* parent = nullptr);
    ~SimulatorAvailability() override;
    static SimulatorAvailability& shared();

    Verdict verdict() const { return m_verdict; }
    // Unknown or ready: the pane may yet stream.
    bool isAvailable() const { return m_verdict == Verdict::unknown || m_verdict == Verdict::ready; }
    bool mayBeReady() const { return isAvailable(); }
    bool isProbing() const { return m_probing; }
    int probeRequests() const { return m_probeRequests; }
    const std::optional<QString>& npxPath() const { return m_npxPath; }
    const std::optional<QString>& loginPATH() const { return m_loginPATH; }

    // Starts a probe off the main thread, unless one runs or the verdict is known (`force`
    // skips the second test).
    void probe(bool force = false);

    // Published by the probe; tests set it directly.
    void setVerdict(Verdict verdict);

    // The POSIX sh script of one probe, whose lines carry `tag`.
    static QString probeScript(const QByteArray& tag, const QString& xcrun);
    // The tagged lines wherever they appear; paths only when absolute and executable.
    static ProbeResult parseProbeOutput(const QByteArray& output, const QByteArray& tag);
    static Verdict verdictFor(const ProbeResult& result);

signals:
    void verdictChanged();

private:
    void apply(const ProbeResult& result);

    Options m_options;
    Verdict m_verdict = Verdict::unknown;
    bool m_probing = false;
    int m_probeRequests = 0;
    std::optional<QString> m_npxPath;
    std::optional<QString> m_loginPATH;
    SerialQueue m_queue{"ai.quorvantel.one.simulator-probe"};
};

} // namespace qv
