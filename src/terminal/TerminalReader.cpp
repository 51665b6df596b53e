#include "terminal/TerminalReader.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qv {

TerminalReader::TerminalReader(int fd, std::function<void()> wake)
    : m_fd(fd), m_wake(std::move(wake)), m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_thread = std::thread([this] { run(); });
}

TerminalReader::~TerminalReader()
{
    stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void TerminalReader::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_roomLeft.notify_all();
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool TerminalReader::take(size_t limit, const std::function<void(const char*, size_t)>& sink)
{
    size_t taken = 0;
    while (taken < limit) {
        Chunk chunk;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) {
                m_woken = false; // the next output wakes the owner again
                return false;
            }
            chunk = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued -= chunk.size;
        }
        m_roomLeft.notify_one();
        sink(chunk.bytes.get(), chunk.size);
        taken += chunk.size;
        std::lock_guard lock(m_mutex);
        if (m_spare.size() < 4)
            m_spare.push_back(std::move(chunk));
    }
    std::lock_guard lock(m_mutex);
    if (m_queue.empty())
        m_woken = false;
    return !m_queue.empty();
}

void TerminalReader::readRemaining()
{
    for (;;) {
        Chunk chunk{std::make_unique_for_overwrite<char[]>(kChunk), 0};
        const ssize_t n = ::read(m_fd, chunk.bytes.get(), kChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        chunk.size = size_t(n);
        std::lock_guard lock(m_mutex);
        m_queued += chunk.size;
        m_queue.push_back(std::move(chunk));
    }
}

bool TerminalReader::finished()
{
    std::lock_guard lock(m_mutex);
    return m_hungUp && m_queue.empty();
}

bool TerminalReader::empty()
{
    std::lock_guard lock(m_mutex);
    return m_queue.empty();
}

void TerminalReader::run()
{
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    Chunk chunk;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_roomLeft.wait(lock, [&] { return m_stopping || m_queued < kMaxQueued; });
            if (m_stopping)
                return;
            if (!chunk.bytes && !m_spare.empty()) {
                chunk = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        if (!chunk.bytes)
            chunk.bytes = std::make_unique_for_overwrite<char[]>(kChunk);
        // Everything arriving in a short burst goes into one chunk: a terminal hands over a
        // few kilobytes per read, and waking the owner for each would cost more than parsing
        // them. A chunk goes out once it is full, once output pauses for a moment, or once its
        // first byte has waited a few milliseconds, so typing still echoes at once.
        size_t filled = 0;
        bool hungUp = false;
        bool stopping = false;
        std::chrono::steady_clock::time_point first;
        while (filled < kChunk) {
            int timeout = -1;
            if (filled > 0) {
                const auto waited = std::chrono::steady_clock::now() - first;
                if (waited >= kMaxHold)
                    break;
                timeout = 1;
            }
            const int ready = poll(fds, 2, timeout);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0 || fds[1].revents) {
                stopping = true;
                break;
            }
            if (ready == 0)
                break; // a pause: hand over what there is
            bool drained = false;
            while (filled < kChunk) {
                const ssize_t n = ::read(m_fd, chunk.bytes.get() + filled, kChunk - filled);
                if (n > 0) {
                    if (filled == 0)
                        first = std::chrono::steady_clock::now();
                    filled += size_t(n);
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                // Nothing waiting leaves the terminal open; EIO (or end of file) means no
                // process holds its other side any more.
                hungUp = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
                drained = true;
                break;
            }
            if (hungUp || !drained)
                break;
        }
        if (stopping && filled == 0)
            return;
        chunk.size = filled;
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            if (filled > 0) {
                m_queued += filled;
                m_queue.push_back(std::move(chunk));
                chunk = Chunk{};
            }
            m_hungUp = hungUp;
            if ((filled > 0 || hungUp) && !m_woken) {
                m_woken = true;
                wake = true;
            }
        }
        if (wake)
            m_wake();
        if (hungUp)
            return;
    }
}

} // namespace qv
