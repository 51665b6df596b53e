#include "terminal/ProcessGroupEscalations.h"

#include "base/ProcessTable.h"
#include "terminal/TerminalProcessSupervisor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace qv {

namespace {

// A timer may fire this much before its stop's grace has quite passed on our clock.
constexpr std::chrono::milliseconds kDueSlack{50};
// How often a settle looks at /proc while it waits.
constexpr std::chrono::milliseconds kSettlePoll{5};
// A shell that got SIGKILL ends at once unless it is stuck in the kernel; the quit waits
// no longer than this for it and leaves the rest to a pool thread.
constexpr std::chrono::milliseconds kReapLimit{1000};

// Reaps a shell whose session has nothing alive left; true when it is gone (or not ours).
bool reapIfEnded(pid_t shell)
{
    int status = 0;
    pid_t r = 0;
    do {
        r = waitpid(shell, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r != 0;
}

} // namespace

ProcessGroupEscalations& ProcessGroupEscalations::shared()
{
    static ProcessGroupEscalations record;
    return record;
}

void ProcessGroupEscalations::add(pid_t shellPid, std::chrono::milliseconds grace)
{
    if (shellPid < 2)
        return;
    const Clock::time_point due = Clock::now() + grace;
    std::lock_guard lock(m_mutex);
    for (Entry& entry : m_entries)
        if (entry.shell == shellPid) {
            entry.due = due;
            return;
        }
    m_entries.push_back(Entry{shellPid, due});
}

std::vector<pid_t> ProcessGroupEscalations::escalate(pid_t shellPid)
{
    // Every stop whose grace has passed goes with this one: at sign-out the timers of all the
    // panes fire together, and one look at the process table serves them all.
    std::vector<pid_t> shells;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.shell == shellPid; });
        if (it == m_entries.end())
            return {};
        const Clock::time_point now = Clock::now() + kDueSlack;
        const auto taken = std::stable_partition(m_entries.begin(), m_entries.end(),
            [&](const Entry& e) { return e.shell != shellPid && e.due > now; });
        for (auto e = taken; e != m_entries.end(); ++e)
            shells.push_back(e->shell);
        m_entries.erase(taken, m_entries.end());
    }
    return TerminalProcessSupervisor::escalate(shells);
}

std::vector<ProcessGroupEscalations::Entry> ProcessGroupEscalations::takeAll()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_entries, {});
}

ProcessGroupEscalations::Settled ProcessGroupEscalations::settle(std::chrono::milliseconds grace)
{
    Settled settled;
    // Taken out at once: a timer that fires later finds nothing to do.
    std::vector<Entry> waiting = takeAll();
    const Clock::time_point deadline = Clock::now() + grace;
    while (!waiting.empty()) {
        std::vector<pid_t> sessions;
        sessions.reserve(waiting.size());
        for (const Entry& entry : waiting)
            sessions.push_back(entry.shell);
        const std::vector<pid_t> live = ProcessTable::sessionsWithLiveMembers(sessions);
        const auto ended = std::remove_if(waiting.begin(), waiting.end(), [&](const Entry& entry) {
            if (std::binary_search(live.begin(), live.end(), entry.shell))
                return false;
            reapIfEnded(entry.shell);
            ++settled.ended;
            return true;
        });
        waiting.erase(ended, waiting.end());
        if (waiting.empty() || Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kSettlePoll);
    }

    if (waiting.empty())
        return settled; // an empty listing would read every process on the machine
    // One fresh listing after the grace: a group is killed only while it still has a member
    // in the pane's session, and groups that joined the session meanwhile go too.
    std::vector<pid_t> left;
    for (const Entry& entry : waiting)
        left.push_back(entry.shell);
    const std::vector<ProcessTable::GroupInSession> live = ProcessTable::liveGroups(left);
    for (const Entry& entry : waiting) {
        for (pid_t g : ProcessTable::groupsOf(live, entry.shell))
            killpg(g, SIGKILL);
        ++settled.killed;
    }
    const Clock::time_point reapDeadline = Clock::now() + kReapLimit;
    while (!waiting.empty()) {
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const Entry& entry) { return reapIfEnded(entry.shell); }),
                      waiting.end());
        if (waiting.empty() || Clock::now() >= reapDeadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const Entry& entry : waiting)
        TerminalProcessSupervisor::reapInBackground(entry.shell);
    return settled;
}

void ProcessGroupEscalations::holdQuitSettle()
{
    std::lock_guard lock(m_mutex);
    ++m_quitHolders;
}

void ProcessGroupEscalations::releaseQuitSettle()
{
    std::lock_guard lock(m_mutex);
    if (m_quitHolders > 0)
        --m_quitHolders;
}

ProcessGroupEscalations::Settled ProcessGroupEscalations::settleAtQuit()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_quitHolders > 0)
            return {};
    }
    return settle();
}

bool ProcessGroupEscalations::isPending(pid_t shellPid) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.shell == shellPid; });
}

std::size_t ProcessGroupEscalations::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace qv
