#pragma once

#include "base/Expected.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace qv {

class TerminalParseThread;
class TerminalReader;

// One child process on a pseudo-terminal. The child leads its own session and process group;
// the master is close-on-exec from its creation and non-blocking. It is read on a thread of
// its own and the output is handed to the owner's thread in large chunks. The child is reaped
// here when it ends by itself; one that is stopped is handed to TerminalProcessSupervisor,
// which ends every process group of its session and reaps it.
class TerminalProcess : public QObject {
    Q_OBJECT
public:
    struct LaunchRequest {
        QString executable;
        QStringList arguments;        // without argv[0]
        QStringList environment;      // "NAME=value" entries, the child's whole environment
        QString workingDirectory;     // empty: the parent's
        std::optional<QString> programName; // argv[0]; the executable's path when absent
        int columns = 80;
        int rows = 24;
    };

    // Bytes handed on per turn of the event loop, so that input and frames are handled
    // between them: at 4 MiB a flooding pane held the main thread for 300-550 ms at a time,
    // at 256 KiB for under 100 ms, with the same throughput.
    static constexpr size_t kMaxReadPerActivation = 256u << 10;

    explicit TerminalProcess(QObject* parent = nullptr);
    ~TerminalProcess() override; // as terminate()

    Expected<Ok, QString> start(const LaunchRequest& request);

    // Called on the owner's thread with every chunk read from the child, in order.
    void setOutputHandler(std::function<void(const char*, size_t)> handler) { m_onOutput = std::move(handler); }
    // Hands the output to a parse thread instead (set before start; not owned, and it
    // outlives this process). The owner calls outputDelivered() on its own thread whenever it
    // has taken in what the thread parsed: the exit is reported only after everything the
    // child wrote was.
    void setParseThread(TerminalParseThread* thread) { m_parseThread = thread; }
    void outputDelivered() { drain(); }

    bool isRunning() const { return m_running; }
    pid_t shellPid() const { return m_pid; }
    int masterFd() const { return m_master; }
    // The terminal's foreground process group, or -1.
    pid_t foregroundProcessGroup() const;
    // The wait status once the child has exited and was reaped here.
    std::optional<int> exitStatus() const { return m_exitStatus; }

    // Queues bytes for the child; never blocks.
    void write(const char* bytes, size_t length);
    void write(const QByteArray& bytes) { write(bytes.constData(), size_t(bytes.size())); }
    void setWindowSize(int columns, int rows, int pixelWidth = 0, int pixelHeight = 0);

    // Stops reading and watching the child and closes the master, which hangs the terminal
    // up. The child is no longer reaped here: the returned pid (-1 when nothing ran) is the
    // caller's to signal and reap. No exit is reported afterwards.
    pid_t release();
    // Releases the child and stops its whole session gracefully (TerminalProcessSupervisor).
    void terminate();

signals:
    // The child ended; `waitStatus` is as from waitpid, or -1 when another waiter reaped it.
    void exited(int waitStatus);

private:
    // Hands on what the reader queued, a turn's worth at a time.
    void drain();
    void flushWrites();
    void checkExit();
    void finishExit();
    void stopWatching();

    pid_t m_pid = -1;
    int m_master = -1;
    int m_pidfd = -1;
    bool m_running = false;
    bool m_hungUp = false;
    bool m_exitSeen = false; // reaped, handing on the last output before reporting it
    std::optional<int> m_reapedStatus;
    std::optional<int> m_exitStatus;
    std::shared_ptr<TerminalReader> m_reader;
    TerminalParseThread* m_parseThread = nullptr;
    bool m_exitQueued = false;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    QTimer* m_exitPoll = nullptr;
    QByteArray m_pendingWrites;
    std::function<void(const char*, size_t)> m_onOutput;
};

} // namespace qv
