#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace qv {

// The process groups and sessions of the processes running on this machine, read from one
// listing of /proc. Zombies are left out: they run nothing and, until reaped, keep their
// ids from being reused. A process that ends meanwhile is simply not seen.
//
// Stopping a process tree costs one listing per stop or escalation, however many groups it
// has; the count of listings taken is kept for the tests that hold it to that.
namespace ProcessTable {

struct GroupInSession {
    pid_t session = -1;
    pid_t group = -1;
    friend bool operator==(const GroupInSession&, const GroupInSession&) = default;
    friend auto operator<=>(const GroupInSession&, const GroupInSession&) = default;
};

// Every (session, group) pair with a live process, of the given sessions (all sessions when
// none are given), sorted, each once. Ids below 2 are never reported.
std::vector<GroupInSession> liveGroups(const std::vector<pid_t>& sessions = {});
// The groups of one session out of a sorted listing.
std::vector<pid_t> groupsOf(const std::vector<GroupInSession>& listing, pid_t session);
// Of the given sessions, those with a live process left, sorted.
std::vector<pid_t> sessionsWithLiveMembers(const std::vector<pid_t>& sessions);

// SIGKILL to every group that still has a live member in the session, from one listing.
// Returns the groups killed.
std::vector<pid_t> killSession(pid_t session);

// How many listings of /proc this process has taken.
uint64_t listingsTaken();

} // namespace ProcessTable

} // namespace qv
