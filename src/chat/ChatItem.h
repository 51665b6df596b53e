#pragma once

#include "chat/LocalFileAttachment.h"

#include "app/store/JSONDecodeError.h"
#include "base/Expected.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace qv {

// Progress of a tool or command item.
enum class ChatItemStatus { inProgress, completed, failed };

QString rawValue(ChatItemStatus status);
std::optional<ChatItemStatus> chatItemStatusFromRawValue(const QString& raw);

// One transcript entry. An item delivered again with the same id replaces the earlier one;
// the parsers make ids that stay unique within a thread.
struct ChatItem {
    // The user's message; the agent's reply text; its visible reasoning; a tool call; a shell
    // command it ran; an error; an informational note from the application.
    enum class Kind { user, assistant, reasoning, tool, command, error, note };

    QString id;
    Kind kind = Kind::note;
    // The prompt, the reply, the reasoning, a tool's result, a command's output, an error
    // message or a note.
    QString text;
    // The tool or action of a tool item, the command line of a command item.
    std::optional<QString> title;
    // A secondary line, such as a summary of a tool call's input.
    std::optional<QString> detail;
    std::optional<QString> toolName;
    // Absent on plain text items.
    std::optional<ChatItemStatus> status;
    // The text is still arriving in deltas.
    bool streaming = false;
    std::optional<int64_t> exitCode;
    QDateTime createdAt;
    // Files and folders attached to a user entry; empty elsewhere.
    QList<LocalFileAttachment> attachments;

    bool operator==(const ChatItem&) const = default;

    // The stored form. "id" and "kind" are required and a kind or status this version does
    // not know fails the item; a missing date reads as 1970-01-01T00:00:00Z, so reading
    // the same file twice gives the same item; an attachment that cannot be read is dropped
    // alone.
    QJsonValue toJSON() const;
    static Expected<ChatItem, JSONDecodeError> fromJSON(const QJsonValue& value);
};

QString rawValue(ChatItem::Kind kind);
std::optional<ChatItem::Kind> chatItemKindFromRawValue(const QString& raw);

size_t qHash(ChatItemStatus status, size_t seed = 0);
size_t qHash(ChatItem::Kind kind, size_t seed = 0);
// Every field in declaration order; an optional hashes whether it is present first.
size_t qHash(const ChatItem& item, size_t seed = 0);

} // namespace qv
