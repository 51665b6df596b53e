#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

namespace qv {

// Output a hidden terminal holds instead of drawing it.
//
// While a pane is hidden or its window covered, what the child prints is appended here and
// fed to the terminal model (parsing only) in slices of 64 KiB: at once while more than
// 256 KiB wait, then one slice per turn of the event loop. So a hidden pane's screen trails
// its output by at most 256 KiB after each delivery and the main thread never parses more
// than a slice between two events; showing the pane feeds the rest and draws once.
//
// Pending bytes are those from `offset` to the end. Main thread only; a drain step queued
// for a buffer that is gone does nothing.
class HiddenTerminalFeedBuffer : public QObject {
    Q_OBJECT
public:
    using Feed = std::function<void(const char*, size_t)>;

    static constexpr size_t kSlice = 64 * 1024;
    static constexpr size_t kBacklog = 256 * 1024;

    explicit HiddenTerminalFeedBuffer(QObject* parent = nullptr) : QObject(parent) {}

    size_t pending() const { return size_t(m_bytes.size()) - m_offset; }
    bool drainScheduled() const { return m_drainScheduled; }

    // Holds a delivery, feeding slices at once while more than the backlog bound waits.
    void append(const char* bytes, size_t length, const Feed& feed);
    // Feeds the next slice, if any.
    void takeChunk(const Feed& feed);
    // Feeds everything pending, slice by slice.
    void drain(const Feed& feed);
    // Queues one drain step on the event loop unless one is queued or nothing is pending;
    // each step feeds a slice and queues the next while `shouldContinue` holds.
    void scheduleDrain(std::function<bool()> shouldContinue, Feed feed);

private:
    void drainOnMain(const std::function<bool()>& shouldContinue, const Feed& feed);
    void consumed(size_t n);

    QByteArray m_bytes;
    size_t m_offset = 0;
    bool m_drainScheduled = false;
};

} // namespace qv
