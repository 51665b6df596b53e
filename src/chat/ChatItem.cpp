#include "ChatItem.h"

#include "base/RawValueEnum.h"
#include "chat/ChatHashing.h"

#include <QHashFunctions>

namespace qv {

namespace {

constexpr RawValueEnum<ChatItemStatus, 3> kStatuses{
    {QLatin1String("inProgress"), QLatin1String("completed"), QLatin1String("failed")}};
constexpr RawValueEnum<ChatItem::Kind, 7> kKinds{{QLatin1String("user"), QLatin1String("assistant"),
                                                  QLatin1String("reasoning"), QLatin1String("tool"),
                                                  QLatin1String("command"), QLatin1String("error"),
                                                  QLatin1String("note")}};

} // namespace

QString rawValue(ChatItemStatus status) { return kStatuses.rawValue(status); }
std::optional<ChatItemStatus> chatItemStatusFromRawValue(const QString& raw) { return kStatuses.fromRawValue(raw); }
QString rawValue(ChatItem::Kind kind) { return kKinds.rawValue(kind); }
std::optional<ChatItem::Kind> chatItemKindFromRawValue(const QString& raw) { return kKinds.fromRawValue(raw); }

size_t qHash(ChatItemStatus status, size_t seed) { return ::qHash(rawValue(status), seed); }
size_t qHash(ChatItem::Kind kind, size_t seed) { return ::qHash(rawValue(kind), seed); }

size_t qHash(const ChatItem& item, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.id);
    seed = combine(seed, item.kind);
    seed = combine(seed, item.text);
    seed = ChatHashing::combineOptional(seed, item.title);
    seed = ChatHashing::combineOptional(seed, item.detail);
    seed = ChatHashing::combineOptional(seed, item.toolName);
    seed = ChatHashing::combineOptional(seed, item.status);
    seed = combine(seed, item.streaming);
    seed = ChatHashing::combineOptional(seed, item.exitCode ? std::optional<qint64>(*item.exitCode) : std::nullopt);
    seed = combine(seed, item.createdAt);
    return ChatHashing::combineList(seed, item.attachments);
}

} // namespace qv
