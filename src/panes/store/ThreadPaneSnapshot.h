#pragma once

#include "app/store/JSONCodec.h"
#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"
#include "chat/ChatThread.h"
#include "panes/store/ThreadSession.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace qv {

// A thread pane as the session snapshot keeps it: its conversation and the unsent draft.
struct ThreadPaneSnapshot {
    QUuid id;
    QString workspaceID;
    ThreadSession::Thread thread;
    QString draft;
    // The payload object as it was read, keys this build does not know included, so that a
    // pane whose own session cannot use everything in it writes it back as it was. Its
    // "thread" object holds the whole conversation (mode, model, cursor, usage...), which
    // `thread` above only partly reads.
    QJsonObject storedPayload;

    bool operator==(const ThreadPaneSnapshot&) const = default;
};

// A thread in the stored form the session files carry: "id" (a UUID, required), and when
// present "provider", "title", "status", "createdAt", "updatedAt" and "items", each valid.
// Other keys stay in `stored` and are written back.
Expected<ThreadSession::Thread, JSONDecodeError> decodeStoredThread(const QJsonValue& value, QJsonObject* stored = nullptr);
QJsonObject encodeStoredThread(const ThreadSession::Thread& thread, const QJsonObject& stored = {});

template <>
struct JSONCodec<ThreadSession::Thread> {
    static Expected<ThreadSession::Thread, JSONDecodeError> decode(const QJsonValue& value) { return decodeStoredThread(value); }
    static QJsonValue encode(const ThreadSession::Thread& thread) { return encodeStoredThread(thread); }
};

// The conversation a restored pane starts from: the stored thread object with the
// record's own fields written over it. Items that cannot be read are left out; a thread
// object that cannot be read at all keeps what the record holds.
ChatThread restoredChatThread(const ThreadPaneSnapshot& pane);

} // namespace qv
