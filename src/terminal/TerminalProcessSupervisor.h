#pragma once

#include "base/Expected.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>
#include <sys/types.h>

class QThreadPool;

namespace qv {

class LocalProcessTerminal;

// Starts a terminal pane's process and stops it again, with everything it started.
//
// A pane's shell leads a session of its own on the pseudo-terminal. Stopping does not rely
// on the shell passing signals on: interactive shells ignore SIGTERM, and job control puts
// every job in a process group of its own, some of which ignore SIGHUP and SIGTERM too. So a
// stop reads the shell pid and the terminal's foreground group, has the terminal stop
// reading and close its master (the hang-up reaches the session), and then signals every
// process group that has a member in the pane's session: SIGHUP and SIGTERM at once, SIGKILL
// to whatever is left after the grace period (or at once when stopping immediately). A group
// is killed only while a process of it is still in the session, so an id that another
// program took over in the meantime is never hit.
//
// One reaper per child: the terminal reaps a child that ends by itself, the supervisor one
// it stopped, with one blocking wait on a pool thread of its own, so no zombie is left, the
// main thread never waits, and a shell stuck in the kernel cannot hold up the app's exit. The grace period is a main-thread timer, not a sleep; every graceful
// stop is in ProcessGroupEscalations until its escalation ran, so that a quit during the
// grace still ends it.
//
// Spawns are counted in `generation`, so that a late exit report of a replaced process can be
// told apart. Main thread only.
class TerminalProcessSupervisor {
public:
    static constexpr int kGraceMs = 1500;

    uint64_t generation() const { return m_generation; }
    bool isShuttingDown() const { return m_isShuttingDown; }
    // Set by the owner before a final stop; a restart clears it.
    void setShuttingDown(bool shuttingDown) { m_isShuttingDown = shuttingDown; }

    Expected<Ok, QString> spawn(LocalProcessTerminal& terminal, const QString& executable, const QStringList& arguments,
        const QStringList& environment, const QString& workingDirectory = {});
    // Ends the terminal's running process with its process groups; nothing when none runs.
    void stop(LocalProcessTerminal& terminal, bool immediately);

    // Signals and reaps a shell whose terminal no longer watches it (see the class comment).
    static void terminate(pid_t shellPid, pid_t foregroundGroup, bool immediately);

    // The shell's group (its pid) and a different foreground group; ids below 2 never.
    static std::vector<pid_t> processGroups(pid_t shellPid, pid_t foregroundGroup);
    // Every process group with a member in the session `sessionID`, in ascending order.
    static std::vector<pid_t> sessionProcessGroups(pid_t sessionID);

    // Stops many terminals with one look at /proc: while a batch is open on the main thread,
    // the groups of a session are read from one listing taken at its first stop. A group
    // that a shell starts after that is found when the stop escalates, which looks again.
    class StopBatch {
    public:
        StopBatch();
        ~StopBatch();
        StopBatch(const StopBatch&) = delete;
        StopBatch& operator=(const StopBatch&) = delete;
    };
    // After the grace: SIGKILL to every group still in one of the shells' sessions, from one
    // look at /proc, and reap the shells. Returns the groups killed.
    static std::vector<pid_t> escalate(const std::vector<pid_t>& shells);
    // A blocking wait for the pid on a pool thread that the app never waits for at quit.
    static void reapInBackground(pid_t pid);
    static QThreadPool& reaperPool();

private:
    uint64_t m_generation = 0;
    bool m_isShuttingDown = false;
};

} // namespace qv
