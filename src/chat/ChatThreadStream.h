#pragma once

#include <QObject>

#include <cstdint>

namespace qv {

// The change signal of one chat thread. Streamed text changes a thread many times a
// second without the chat store's list-wide change signal; views that follow one thread
// observe its stream instead, so text arriving in one thread wakes no view of another.
// The value means nothing beyond having moved. Made and owned by the chat store, one per
// thread id, and kept for the store's lifetime. Main thread only.
class ChatThreadStream : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint64 version READ version NOTIFY versionChanged)
public:
    explicit ChatThreadStream(QObject* parent = nullptr, quint64 version = 0) : QObject(parent), m_version(version) {}

    quint64 version() const { return m_version; }
    // One more change; the largest value moves on to 0.
    void advance()
    {
        ++m_version;
        emit versionChanged();
    }

signals:
    void versionChanged();

private:
    quint64 m_version;
};

} // namespace qv
