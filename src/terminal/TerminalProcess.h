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

// One child process on a pseudo-terminal. The child leads its own session and process group;
// the master is close-on-exec from its creation and non-blocking and is read on the owner's thread in large
// chunks. Ending the terminal ends the child's whole process group.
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

    // Grace between the hang-up and the final SIGKILL when a terminal is ended.
    static constexpr int kKillGraceMs = 1500;
    // Bytes read per notifier activation before the event loop gets a turn.
    static constexpr size_t kMaxReadPerActivation = 4u << 20;

    explicit TerminalProcess(QObject* parent = nullptr);
    ~TerminalProcess() override; // ends the process group, as terminate()

    Expected<Ok, QString> start(const LaunchRequest& request);

    // Called with every chunk read from the child, before the next chunk is read.
    void setOutputHandler(std::function<void(const char*, size_t)> handler) { m_onOutput = std::move(handler); }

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

    // Stops reading and watching the child, then hangs up its process group and the
    // terminal's foreground group (SIGHUP, SIGTERM, and SIGKILL after the grace); the child is
    // reaped in the background. No exit is reported afterwards.
    void terminate();

signals:
    // The child ended; `waitStatus` is as from waitpid, or -1 when another waiter reaped it.
    void exited(int waitStatus);

private:
    // Hands on what the child wrote, up to `limit` bytes or until none is waiting; false when
    // the terminal hung up.
    bool readUpTo(size_t limit);
    void readAvailable();
    void flushWrites();
    void checkExit();
    void stopWatching();

    pid_t m_pid = -1;
    int m_master = -1;
    int m_pidfd = -1;
    bool m_running = false;
    bool m_hungUp = false;
    std::optional<int> m_exitStatus;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    QTimer* m_exitPoll = nullptr;
    QByteArray m_pendingWrites;
    std::unique_ptr<char[]> m_buffer;
    std::function<void(const char*, size_t)> m_onOutput;
};

} // namespace qv
