#include "ProcessTable.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace qv::ProcessTable {

namespace {

std::atomic<uint64_t> g_listings{0};

struct Entry {
    pid_t group = -1;
    pid_t session = -1;
};

// "pid (comm) state ppid pgrp session ...": the name may hold anything, so the fields are
// found from the last ')'. False for a zombie or a line that cannot be read.
bool readEntry(long pid, Entry& entry)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char line[1024];
    ssize_t n;
    do {
        n = ::read(fd, line, sizeof line - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return false;
    line[n] = '\0';
    const char* close = std::strrchr(line, ')');
    if (!close || close[1] != ' ')
        return false;
    char state = 0;
    long ppid = 0, group = 0, session = 0;
    if (std::sscanf(close + 2, "%c %ld %ld %ld", &state, &ppid, &group, &session) != 4 || state == 'Z')
        return false;
    entry.group = pid_t(group);
    entry.session = pid_t(session);
    return true;
}

template <class Visit>
void forEachProcess(Visit visit)
{
    ++g_listings;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent* item = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        Entry entry;
        if (readEntry(pid, entry) && visit(entry))
            break;
    }
    ::closedir(proc);
}

std::vector<pid_t> sortedUnique(std::vector<pid_t> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace

std::vector<GroupInSession> liveGroups(const std::vector<pid_t>& sessions)
{
    const std::vector<pid_t> wanted = sortedUnique(sessions);
    std::vector<GroupInSession> groups;
    forEachProcess([&](const Entry& p) {
        if (p.group >= 2 && p.session >= 2 && (wanted.empty() || std::binary_search(wanted.begin(), wanted.end(), p.session)))
            groups.push_back(GroupInSession{p.session, p.group});
        return false;
    });
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

std::vector<pid_t> groupsOf(const std::vector<GroupInSession>& listing, pid_t session)
{
    std::vector<pid_t> groups;
    auto it = std::lower_bound(listing.begin(), listing.end(), GroupInSession{session, 0});
    for (; it != listing.end() && it->session == session; ++it)
        groups.push_back(it->group);
    return groups;
}

std::vector<pid_t> sessionsWithLiveMembers(const std::vector<pid_t>& sessions)
{
    const std::vector<pid_t> wanted = sortedUnique(sessions);
    std::vector<pid_t> live;
    if (wanted.empty())
        return live;
    forEachProcess([&](const Entry& p) {
        if (std::binary_search(wanted.begin(), wanted.end(), p.session)
            && std::find(live.begin(), live.end(), p.session) == live.end())
            live.push_back(p.session);
        return live.size() == wanted.size();
    });
    std::sort(live.begin(), live.end());
    return live;
}

std::vector<pid_t> killSession(pid_t session)
{
    std::vector<pid_t> killed;
    if (session < 2)
        return killed;
    for (pid_t group : groupsOf(liveGroups({session}), session))
        if (::killpg(group, SIGKILL) == 0)
            killed.push_back(group);
    return killed;
}

uint64_t listingsTaken()
{
    return g_listings.load();
}

} // namespace qv::ProcessTable
