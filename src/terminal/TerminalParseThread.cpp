#include "terminal/TerminalParseThread.h"

#include "terminal/TerminalReader.h"

#include <malloc.h>

namespace qv {

namespace {
thread_local bool t_parsing = false;
}

TerminalParseThread::TerminalParseThread(Parse parse, std::function<void()> batchDone, std::function<void()> rested)
    : m_parse(std::move(parse)), m_batchDone(std::move(batchDone)), m_rested(std::move(rested))
{
    m_thread = std::thread([this] { run(); });
}

TerminalParseThread::~TerminalParseThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_reader.reset();
    }
    m_wakeUp.notify_all();
    m_thread.join();
}

bool TerminalParseThread::isCurrent()
{
    return t_parsing;
}

void TerminalParseThread::attach(std::shared_ptr<TerminalReader> reader)
{
    {
        std::lock_guard lock(m_mutex);
        m_reader = std::move(reader);
        m_woken = true; // the reader may have queued output before this
    }
    m_wakeUp.notify_all();
}

void TerminalParseThread::detach(const TerminalReader* reader)
{
    // No waiting for the chunk in hand: the caller may hold the screen's lock, which that
    // chunk's next slice needs.
    std::lock_guard lock(m_mutex);
    if (m_reader.get() == reader)
        m_reader.reset();
}

void TerminalParseThread::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_wakeUp.notify_all();
}

bool TerminalParseThread::idle()
{
    std::lock_guard lock(m_mutex);
    return !m_busy && !m_woken && (!m_reader || m_reader->empty());
}

void TerminalParseThread::run()
{
    t_parsing = true;
    // Bytes parsed since memory was last given back. A flood leaves the heap of every thread
    // it passed through (reader, parser, renderer) holding pages it no longer uses; once the
    // flood has ended, they go back to the system.
    size_t sinceTrim = 0;
    size_t sinceRest = 0; // bytes parsed since output last rested
    const Parse parse = [this, &sinceTrim, &sinceRest](const char* bytes, size_t length) {
        sinceTrim += length;
        sinceRest += length;
        m_parse(bytes, length);
    };
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto woken = [&] { return m_stopping || m_woken; };
        if (sinceRest == 0) {
            m_wakeUp.wait(lock, woken);
        } else if (!m_wakeUp.wait_for(lock, kFloodEndsAfter, woken)) {
            const bool trim = sinceTrim >= kTrimAfterBytes;
            sinceRest = 0;
            if (trim)
                sinceTrim = 0;
            lock.unlock();
            // Packing first: the memory it frees goes back with the rest.
            if (m_rested)
                m_rested();
            if (trim)
                malloc_trim(0);
            lock.lock();
            continue;
        }
        if (m_stopping)
            return;
        m_woken = false;
        const std::shared_ptr<TerminalReader> reader = m_reader;
        if (!reader)
            continue;
        m_busy = true;
        lock.unlock();
        // One chunk at a time, so the owner hears of progress during a flood and a detach
        // waits for one chunk at most. The owner hears of the last one while this is still
        // busy: one that finds it idle has been told of everything it parsed.
        bool more = true;
        while (more) {
            more = reader->take(1, parse);
            m_batchDone();
            lock.lock();
            const bool detached = m_reader != reader || m_stopping;
            lock.unlock();
            if (detached)
                break;
        }
        lock.lock();
        m_busy = false;
    }
}

} // namespace qv
