#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <vector>
#include <sys/types.h>

namespace qv {

// The one process-wide record of stopped terminal sessions whose process groups got SIGHUP
// and SIGTERM and still await their SIGKILL.
//
// A graceful stop escalates on a timer after its grace period. A timer dies with the app, so
// a process that ignores SIGTERM would outlive a quit that comes during its grace. Every stop
// is therefore recorded here until its escalation has run, and the quit path settles the
// whole record at once: it waits until every recorded session has no live process left or
// one shared grace has passed, SIGKILLs what is left (each group only while it still has a
// member in the pane's session, so an id taken over by another program is never hit) and
// reaps the shells, before the process may exit.
//
// An entry is keyed by the shell's pid, which is also its session's id. The shell is reaped
// only by the entry's escalation or by a settle, so the pid stays ours until then.
class ProcessGroupEscalations {
public:
    // What the quit gives agent tools to write their own transcripts after SIGTERM.
    static constexpr std::chrono::milliseconds kQuitGrace{400};

    struct Settled {
        // Sessions whose processes all ended within the grace.
        int ended = 0;
        // Sessions that needed SIGKILL.
        int killed = 0;
    };

    static ProcessGroupEscalations& shared();

    // A stopped session, by its shell, whose grace ends after `grace`.
    void add(pid_t shellPid, std::chrono::milliseconds grace);
    // The grace of one stop has passed: SIGKILL what is left of it, and of every other stop
    // whose grace has passed too, from one look at the process table, and reap their shells.
    // Does nothing when a settle or an earlier escalation took care of it already. Returns
    // the groups killed.
    std::vector<pid_t> escalate(pid_t shellPid);
    // Blocks the caller until every recorded session has ended or `grace` has passed, then
    // SIGKILLs and reaps what is left. The record is empty afterwards.
    Settled settle(std::chrono::milliseconds grace = kQuitGrace);

    // The quit's termination hooks run in no fixed order. An owner that will settle at quit
    // itself, after signalling its own terminals (the store of live panes until it has closed
    // everything), holds the record; while one does, the quit hook leaves the wait to it, so
    // that the groups stopped just before the quit and those the owner stops share one grace.
    void holdQuitSettle();
    void releaseQuitSettle();
    // The quit hook: settles unless an owner holds the record.
    Settled settleAtQuit();

    bool isPending(pid_t shellPid) const;
    std::size_t pendingCount() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        pid_t shell = -1;
        Clock::time_point due;
    };

    std::vector<Entry> takeAll();

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    int m_quitHolders = 0;
};

} // namespace qv
