#include "chat/TranscriptProjection.h"

#include "base/GraphemeText.h"
#include "base/RawValueEnum.h"

namespace qv {

namespace {

constexpr RawValueEnum<TranscriptRow::Kind, 6> kRowKinds{{QLatin1String("user"), QLatin1String("assistant"),
                                                         QLatin1String("reasoning"), QLatin1String("work"),
                                                         QLatin1String("error"), QLatin1String("note")}};

} // namespace

QString TranscriptRow::id() const
{
    if (kind != Kind::work)
        return items.isEmpty() ? QString() : items.front().id;
    return items.isEmpty() ? QStringLiteral("work-") : QStringLiteral("work-") + items.front().id;
}

QString rawValue(TranscriptRow::Kind kind) { return kRowKinds.rawValue(kind); }

namespace {

bool isBlank(const QString& text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

} // namespace

TranscriptProjection TranscriptProjection::build(const QList<ChatItem>& items)
{
    TranscriptProjection out;
    QList<ChatItem> group;
    auto closeGroup = [&] {
        if (group.isEmpty())
            return;
        out.rows.append(TranscriptRow{TranscriptRow::Kind::work, std::move(group)});
        group = {};
    };
    // One row per item at most; a list from braces would copy each item twice.
    out.rows.reserve(items.size());
    auto single = [&](TranscriptRow::Kind kind, const ChatItem& item) {
        closeGroup();
        QList<ChatItem> one;
        one.reserve(1);
        one.append(item);
        out.rows.append(TranscriptRow{kind, std::move(one)});
    };
    for (const ChatItem& item : items) {
        switch (item.kind) {
        case ChatItem::Kind::tool:
        case ChatItem::Kind::command: group.append(item); break;
        case ChatItem::Kind::assistant:
            if (!item.text.isEmpty())
                single(TranscriptRow::Kind::assistant, item);
            break;
        case ChatItem::Kind::reasoning:
            if (!isBlank(item.text))
                single(TranscriptRow::Kind::reasoning, item);
            break;
        case ChatItem::Kind::user: single(TranscriptRow::Kind::user, item); break;
        case ChatItem::Kind::error: single(TranscriptRow::Kind::error, item); break;
        case ChatItem::Kind::note: single(TranscriptRow::Kind::note, item); break;
        }
    }
    closeGroup();

    out.itemCount = items.size();
    for (const ChatItem& item : items)
        out.transcriptLength += GraphemeText::utf8Length(item.text);
    out.tailAttachments = items.isEmpty() ? 0 : items.back().attachments.size();
    return out;
}

const TranscriptProjection& TranscriptProjectionCache::projection(const ChatThread& thread)
{
    const bool same = m_threadID == thread.id() && m_updatedAt == thread.updatedAt() && m_revision == thread.revision();
    if (same && m_cached)
        return *m_cached;
    m_cached = TranscriptProjection::build(thread.items());
    m_threadID = thread.id();
    m_updatedAt = thread.updatedAt();
    m_revision = thread.revision();
    ++m_buildCount;
    return *m_cached;
}

TranscriptScrollSignal TranscriptScrollSignal::make(const TranscriptProjection& projection, ChatThreadStatus status,
                                                    std::optional<QString> approvalID)
{
    return {projection.itemCount, projection.transcriptLength, projection.tailAttachments, rawValue(status),
            std::move(approvalID)};
}

} // namespace qv
