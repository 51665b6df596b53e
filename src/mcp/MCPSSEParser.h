#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// One dispatched server-sent event.
struct MCPSSEEvent {
    QString type; // "message" unless an event field named one
    QString data; // the data lines joined with line feeds
    QString lastEventID; // the stream's last event id when the event was dispatched
};

// Reads a text/event-stream incrementally by the SSE rules: lines end at CR, LF or CR LF
// (also when the pair is split between reads), a leading byte order mark is dropped, lines
// starting with a colon are comments, one blank after a field's colon is removed, data lines
// join with line feeds, an event without data is not dispatched (but its id still counts)
// and an unterminated event at the end of the stream is lost.
//
// The whole stream is bounded: once more than `maximumBytes` have been fed the parser
// fails and takes nothing more, so a server cannot make us hold an endless stream.
class MCPSSEParser {
public:
    explicit MCPSSEParser(qsizetype maximumBytes);

    // Appends the events completed by `bytes` to `events`; false once the bound is passed.
    bool feed(QByteArrayView bytes, QList<MCPSSEEvent>& events);

    bool hasFailed() const { return m_failed; }
    // Whether any event of the stream carried an id field (so the stream can be resumed).
    bool sawEventID() const { return m_sawID; }
    const QString& lastEventID() const { return m_lastEventID; }
    // The reconnection time the server asked for, in milliseconds.
    std::optional<qint64> retryMilliseconds() const { return m_retry; }
    // Whether any event or comment has completed yet.
    bool sawAnything() const { return m_sawAnything; }

private:
    void scan(QByteArrayView bytes, QList<MCPSSEEvent>& events);
    void processLine(QByteArrayView line, QList<MCPSSEEvent>& events);

    qsizetype m_maximum;
    qsizetype m_fed = 0;
    QByteArray m_line;
    QByteArray m_data;
    QByteArray m_type;
    QString m_lastEventID;
    std::optional<qint64> m_retry;
    bool m_hasData = false;
    bool m_afterCR = false; // the previous byte ended a line with CR: an LF next is its pair
    bool m_atStart = true;
    bool m_sawID = false;
    bool m_sawAnything = false;
    bool m_failed = false;
};

} // namespace qv
