/*
 * Stores terminal output in one byte array with a read offset and feeds it on in slices. Appending
 * feeds the excess at once, while the rest leaves through a drain or through queued steps that
 * reschedule themselves.
 */
#include "terminal/HiddenTerminalFeedBuffer.h"

#include <QMetaObject>

#include <algorithm>

namespace qv {

void HiddenTerminalFeedBuffer::append(const char* bytes, size_t length, const Feed& feed)
{
    m_bytes.append(bytes, qsizetype(length));
    // With 300 KiB waiting, one 64 KiB slice is fed and 236 KiB stay. Exactly 256 KiB stays whole.
    while (pending() > kBacklog) {
        feed(m_bytes.constData() + m_offset, kSlice);
        consumed(kSlice);
    }
}

void HiddenTerminalFeedBuffer::takeChunk(const Feed& feed)
{
    const size_t n = std::min(pending(), kSlice);
    if (n == 0)
        return;
    feed(m_bytes.constData() + m_offset, n);
    // Called after the feed returns, because it may shift or clear the bytes the feed was reading.
    consumed(n);
}

void HiddenTerminalFeedBuffer::drain(const Feed& feed)
{
    while (pending() > 0)
        takeChunk(feed);
}

void HiddenTerminalFeedBuffer::consumed(size_t n)
{
    m_offset += n;
    if (m_offset >= size_t(m_bytes.size())) {
        m_bytes.resize(0); // keeps the capacity for the next burst
        // The threshold is 1 MiB of fed bytes, or 16 full slices, so the cost of moving the tail
        // is not paid on each slice.
        m_offset = 0;
    } else if (m_offset >= kBacklog * 4) {
        // A long hidden flood never lets the buffer run empty: drop what was fed so it
        // cannot grow without bound.
        m_bytes.remove(0, qsizetype(m_offset));
        m_offset = 0;
    }
}

void HiddenTerminalFeedBuffer::scheduleDrain(std::function<bool()> shouldContinue, Feed feed)
{
    if (m_drainScheduled || pending() == 0)
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(this, [this, shouldContinue = std::move(shouldContinue), feed = std::move(feed)] {
        drainOnMain(shouldContinue, feed);
    }, Qt::QueuedConnection);
}

void HiddenTerminalFeedBuffer::drainOnMain(const std::function<bool()>& shouldContinue, const Feed& feed)
{
    // Cleared first, or the scheduleDrain call below would take this step for one still queued and
    // the chain would stop.
    m_drainScheduled = false;
    takeChunk(feed);
    if (shouldContinue())
        scheduleDrain(shouldContinue, feed);
}

} // namespace qv
