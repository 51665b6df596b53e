#include "panes/store/HandoffDraft.h"

#include "app/workspaces/Workspace.h"
#include "chat/ChatItem.h"
#include "panes/store/LiveTerminal.h"
#include "panes/store/ThreadSession.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace qv {

namespace {

HandoffDraft makeDraft(const QUuid& paneID, const Workspace& workspace, CodingAgent source, const QString& title,
                       QString transcript)
{
    HandoffDraft draft;
    draft.id = QUuid::createUuid();
    draft.sourcePaneID = paneID;
    draft.workspaceID = workspace.id();
    draft.source = source;
    draft.sourceTitle = title;
    draft.transcript = std::move(transcript);
    return draft;
}

QString labelled(const char* label, const QString& trimmed)
{
    return QLatin1String("**") + QLatin1String(label) + QLatin1String(":** ") + trimmed;
}

bool present(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// Where the last `budget` grapheme clusters start; 0 when the whole text fits.
qsizetype graphemeTailStart(const QString& text, int budget)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    for (int kept = 0; kept < budget && position > 0; ++kept)
        position = finder.toPreviousBoundary();
    return std::max<qsizetype>(position, 0);
}

// The UTF-8 length of the text, as QString::toUtf8 spells it (a lone surrogate becomes the
// three-byte replacement character).
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// The end of `text` whose UTF-8 stays under `limit` bytes, starting at a line start where
// one is left (else at a grapheme boundary), trimmed.
QString tailUnderBytes(const QString& text, qsizetype limit)
{
    qsizetype start = text.size();
    qsizetype bytes = 0;
    while (start > 0) {
        qsizetype unit = start - 1;
        if (QChar::isLowSurrogate(text[unit].unicode()) && unit > 0 && QChar::isHighSurrogate(text[unit - 1].unicode()))
            --unit;
        const qsizetype more = utf8Length(QStringView(text).sliced(unit, start - unit));
        if (bytes + more >= limit)
            break;
        bytes += more;
        start = unit;
    }
    if (start > 0 && text[start - 1] != u'\n') {
        const qsizetype lineEnd = text.indexOf(u'\n', start);
        if (lineEnd >= 0) {
            start = lineEnd + 1;
        } else {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
            finder.setPosition(start);
            if (!finder.isAtBoundary())
                start = finder.toNextBoundary();
        }
    }
    return QStringView(text).sliced(start).trimmed().toString();
}

} // namespace

HandoffDraft HandoffDraft::fromThread(const ThreadSession& thread, const Workspace& workspace)
{
    return makeDraft(thread.id(), workspace, thread.thread().provider(), thread.displayTitle(),
                     trimToBudget(renderTranscript(thread.thread().items())));
}

HandoffDraft HandoffDraft::fromTerminal(const LiveTerminal& terminal, const Workspace& workspace)
{
    return fromTerminalText(terminal.activeBufferText(), terminal.id(), terminal.agent(), terminal.dragGhost().title,
                            workspace);
}

HandoffDraft HandoffDraft::fromTerminalText(const QByteArray& utf8, const QUuid& paneID, CodingAgent agent,
                                            const QString& title, const Workspace& workspace)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(utf8);
    if (decoder.hasError())
        text.clear();
    return makeDraft(paneID, workspace, agent, title, trimToBudget(cleanTerminalText(text)));
}

std::optional<QString> HandoffDraft::renderItem(const ChatItem& item)
{
    const QString text = item.text.trimmed();
    auto unlessEmpty = [&](const char* label) -> std::optional<QString> {
        if (text.isEmpty())
            return std::nullopt;
        return labelled(label, text);
    };
    switch (item.kind) {
    case ChatItem::Kind::user: return unlessEmpty("Builder");
    case ChatItem::Kind::assistant: return unlessEmpty("Assistant");
    case ChatItem::Kind::reasoning: return unlessEmpty("Thinking");
    case ChatItem::Kind::error: return unlessEmpty("Error");
    case ChatItem::Kind::note:
        if (text.isEmpty())
            return std::nullopt;
        return QLatin1Char('(') + text + QLatin1Char(')');
    case ChatItem::Kind::tool:
    case ChatItem::Kind::command: {
        const QString label = present(item.title)      ? *item.title
                              : present(item.toolName) ? *item.toolName
                                                       : QStringLiteral("work");
        const QString detail = item.detail ? item.detail->trimmed() : QString();
        const QString body = !detail.isEmpty() ? detail : text;
        if (body.isEmpty())
            return QLatin1Char('[') + label + QLatin1Char(']');
        return QLatin1Char('[') + label + QLatin1String("] ") + body;
    }
    }
    return std::nullopt;
}

QString HandoffDraft::renderTranscript(const QList<ChatItem>& items)
{
    QStringList entries;
    for (const ChatItem& item : items)
        if (std::optional<QString> entry = renderItem(item))
            entries << *entry;
    return entries.join(QLatin1String("\n\n"));
}

QString HandoffDraft::cleanTerminalText(const QString& raw)
{
    QString text = raw;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    QStringList kept;
    int blankRun = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        qsizetype first = 0, end = line.size();
        while (first < end && (line[first] == u' ' || line[first] == u'\t'))
            ++first;
        while (end > first && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
            --end;
        if (end > first) {
            kept << line.sliced(first, end - first).toString();
            blankRun = 0;
        } else if (blankRun++ == 0) {
            kept << QString();
        }
    }
    return kept.join(u'\n').trimmed();
}

QString HandoffDraft::trimToBudget(const QString& text, int budget, qsizetype maxBytes)
{
    const QString trimmed = text.trimmed();
    const qsizetype start = graphemeTailStart(trimmed, budget);
    bool cut = start > 0;
    QString body = trimmed;
    if (cut) {
        QStringView tail = QStringView(trimmed).sliced(start);
        const qsizetype lineEnd = tail.indexOf(u'\n');
        if (lineEnd >= 0)
            tail = tail.sliced(lineEnd + 1);
        body = tail.trimmed().toString();
    }
    const qsizetype noticeBytes = utf8Length(trimNotice());
    if (utf8Length(body) + (cut ? noticeBytes : 0) >= maxBytes) {
        body = tailUnderBytes(body, maxBytes - noticeBytes);
        cut = true;
    }
    return cut ? trimNotice() + body : body;
}

QString HandoffDraft::askOrDefault(const QString& ask)
{
    const QString trimmed = ask.trimmed();
    return trimmed.isEmpty() ? defaultAsk() : trimmed;
}

QList<CodingAgent> HandoffDraft::eligibleDestinations(CodingAgent source, const QList<CodingAgent>& agents)
{
    QList<CodingAgent> eligible;
    for (CodingAgent agent : agents)
        if (agent != CodingAgent::shell && agent != source)
            eligible << agent;
    return eligible;
}

} // namespace qv
