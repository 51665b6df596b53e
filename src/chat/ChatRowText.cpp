#include "chat/ChatRowText.h"

#include "chat/TranscriptRowText.h"

namespace qv {

QVariantMap ChatRowText::workEntry(const ChatItem& item)
{
    return {
        {QStringLiteral("id"), item.id},
        {QStringLiteral("text"), item.text},
        {QStringLiteral("hasOutput"), !item.text.isEmpty()},
        {QStringLiteral("isCommand"), item.kind == ChatItem::Kind::command},
        {QStringLiteral("symbol"), WorkEntryText::symbolName(item)},
        {QStringLiteral("label"), WorkEntryText::label(item)},
        {QStringLiteral("argument"), WorkEntryText::argument(item).value_or(QString())},
        {QStringLiteral("tooltip"), WorkEntryText::statusTooltip(item)},
        {QStringLiteral("failed"), item.status == ChatItemStatus::failed},
        {QStringLiteral("markRunning"), WorkEntryText::statusMark(item, true)},
        {QStringLiteral("markIdle"), WorkEntryText::statusMark(item, false)},
    };
}

QVariantList ChatRowText::workEntries(const QList<ChatItem>& items)
{
    QVariantList out;
    out.reserve(items.size());
    for (const ChatItem& item : items)
        out.append(workEntry(item));
    return out;
}

QString ChatRowText::elapsedText(double seconds) { return qv::elapsedText(seconds); }

QString ChatRowText::workingCaption(const QDateTime& startedAt, const QDateTime& now)
{
    return qv::workingCaption(startedAt.isValid() ? std::optional(startedAt) : std::nullopt, now);
}

double ChatRowText::pulseOpacity(const QDateTime& now, double delay) { return SteppedPulse::opacity(now, delay); }

QString ChatRowText::groupCaption(int count, bool showingAll) { return workGroupCaption(count, showingAll); }

QString ChatRowText::middleCut(const QString& text, int columns, int lines) { return qv::middleCut(text, columns, lines); }

} // namespace qv
