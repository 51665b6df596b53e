#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

namespace qv {

// Reads a pseudo-terminal's master on a thread of its own, so that the child's next output is
// read while the owner parses the last: reading and parsing overlap instead of adding up. What
// is read waits in a queue, bounded so that a program printing without pause is held back by
// the terminal rather than filling memory.
class TerminalReader {
public:
    static constexpr size_t kChunk = 256 * 1024;
    static constexpr size_t kMaxQueued = 16u << 20;
    // The longest the first byte of a chunk waits for more to join it.
    static constexpr std::chrono::milliseconds kMaxHold{4};

    // `wake` runs on the reader's thread whenever output arrives to an empty queue or the
    // terminal hangs up; the owner then calls take() on its own thread.
    TerminalReader(int fd, std::function<void()> wake);
    ~TerminalReader();
    TerminalReader(const TerminalReader&) = delete;
    TerminalReader& operator=(const TerminalReader&) = delete;

    // Hands what was read, in order, to `sink`, up to about `limit` bytes; true when more waits.
    bool take(size_t limit, const std::function<void(const char*, size_t)>& sink);
    // The terminal hung up (nothing holds its other side any more) and every byte was taken.
    bool finished();
    // Nothing read waits to be taken.
    bool empty();
    // Stops reading and waits for the thread; bytes still queued stay for take().
    void stop();
    // After stop(): queues whatever the terminal still holds, without waiting for more.
    void readRemaining();

private:
    void run();

    struct Chunk {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
    };

    const int m_fd;
    const std::function<void()> m_wake;
    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::condition_variable m_roomLeft;
    std::deque<Chunk> m_queue;
    std::vector<Chunk> m_spare; // emptied chunks, reused
    size_t m_queued = 0;
    bool m_hungUp = false;
    bool m_stopping = false;
    bool m_woken = false;
    std::thread m_thread;
};

} // namespace qv
