#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qv {

class TerminalReader;

// Takes what a TerminalReader read and parses it on a thread of its own, so that a flood
// costs the GUI thread only the drawing. Reading, parsing and drawing then run side by side.
//
// `parse` runs on this thread with every chunk, in order; `batchDone` runs on it after each
// chunk and once more whenever it has taken everything there was (also when the terminal hung
// up with nothing left), so the owner can hand the results to its own thread. `rested` runs on
// it once output has paused for kFloodEndsAfter, after any output: the owner tidies up what
// the output left (the scrollback's packing) without slowing the output itself.
class TerminalParseThread {
public:
    using Parse = std::function<void(const char*, size_t)>;

    // After this much output, a pause of kFloodEndsAfter ends the flood: the freed memory of
    // the process's heaps is returned to the system then.
    static constexpr size_t kTrimAfterBytes = 1u << 20;
    static constexpr std::chrono::milliseconds kFloodEndsAfter{500};

    TerminalParseThread(Parse parse, std::function<void()> batchDone, std::function<void()> rested = {});
    ~TerminalParseThread(); // stops after the chunk in hand
    TerminalParseThread(const TerminalParseThread&) = delete;
    TerminalParseThread& operator=(const TerminalParseThread&) = delete;

    // The reader to take from; its wake function calls wake().
    void attach(std::shared_ptr<TerminalReader> reader);
    // Takes nothing more from `reader` after the chunk in hand (nothing when another reader
    // was attached since).
    void detach(const TerminalReader* reader);
    // Output arrived (any thread).
    void wake();
    // Nothing is being parsed or waits to be, of what the attached reader read so far.
    bool idle();

    // Whether the calling thread is a parse thread.
    static bool isCurrent();

private:
    void run();

    const Parse m_parse;
    const std::function<void()> m_batchDone;
    const std::function<void()> m_rested;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::shared_ptr<TerminalReader> m_reader;
    bool m_woken = false;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace qv
