#include "chat/TranscriptRowText.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace qv {

QString toolSymbolName(const std::optional<QString>& toolName)
{
    const QString name = toolName.value_or(QString());
    const QString lower = name.toLower();
    static const struct {
        const char16_t* names[4];
        QLatin1String symbol;
    } kTable[] = {
        {{u"read", u"glob", u"grep", u"ls"}, QLatin1String("eye")},
        {{u"edit", u"write", u"multiedit", u"notebookedit"}, QLatin1String("square.and.pencil")},
        {{u"websearch", u"webfetch", u"web_search", nullptr}, QLatin1String("globe")},
        {{u"task", u"agent", nullptr, nullptr}, QLatin1String("hammer")},
        {{u"bash", nullptr, nullptr, nullptr}, QLatin1String("terminal")},
    };
    for (const auto& row : kTable)
        for (const char16_t* candidate : row.names)
            if (candidate && lower == QStringView(candidate))
                return row.symbol;
    if (name.contains(QLatin1String("mcp")))
        return QStringLiteral("wrench");
    return QStringLiteral("bolt");
}

QString WorkEntryText::symbolName(const ChatItem& item)
{
    return item.kind == ChatItem::Kind::command ? QStringLiteral("terminal") : toolSymbolName(item.title);
}

QString readableToolName(const QString& name)
{
    QString rest = name;
    // "mcp__<server>__<tool>": the server is the tools' transport, not the user's business.
    if (rest.startsWith(QLatin1String("mcp__"))) {
        const qsizetype tool = rest.indexOf(QLatin1String("__"), 5);
        if (tool > 0)
            rest = rest.sliced(tool + 2);
    }
    QString plugin;
    if (const qsizetype split = rest.indexOf(QLatin1String("__")); split > 0) {
        plugin = rest.first(split);
        rest = rest.sliced(split + 2);
    }
    QStringList words = rest.split(QRegularExpression(QStringLiteral("[_\\s]+")), Qt::SkipEmptyParts);
    // A plugin's tools often repeat its name ("execute_blender_code"), which the prefix says.
    if (!plugin.isEmpty() && words.size() > 1)
        words.removeIf([&](const QString& word) { return word.compare(plugin, Qt::CaseInsensitive) == 0; });
    // Our own tools are named thing-first ("memory_add"); read aloud, the action comes first.
    static const QSet<QString> actions{
        QStringLiteral("add"),    QStringLiteral("update"), QStringLiteral("forget"), QStringLiteral("remove"),
        QStringLiteral("delete"), QStringLiteral("create"), QStringLiteral("list"),   QStringLiteral("get"),
        QStringLiteral("set"),    QStringLiteral("send"),   QStringLiteral("schedule"), QStringLiteral("cancel"),
        QStringLiteral("read"),   QStringLiteral("write"),
    };
    if (words.size() > 1 && actions.contains(words.constLast().toLower()) && !actions.contains(words.constFirst().toLower()))
        words.prepend(words.takeLast().toLower());
    const QString readable = words.isEmpty() ? rest : words.join(QLatin1Char(' '));
    return plugin.isEmpty() ? readable : plugin + QStringLiteral(": ") + readable;
}

QString WorkEntryText::label(const ChatItem& item)
{
    if (item.kind == ChatItem::Kind::command)
        return QStringLiteral("Run");
    QString title = readableToolName(item.title.value_or(QStringLiteral("Tool")));
    if (title.isEmpty())
        return title;
    // Upper-casing may lengthen the character (ß becomes SS); the rest stays as written.
    const qsizetype first = title.front().isHighSurrogate() && title.size() > 1 ? 2 : 1;
    return title.first(first).toUpper() + title.sliced(first);
}

std::optional<QString> WorkEntryText::argument(const ChatItem& item)
{
    const std::optional<QString>& argument = item.kind == ChatItem::Kind::command ? item.title : item.detail;
    if (!argument || *argument == label(item))
        return std::nullopt;
    return argument;
}

QString WorkEntryText::statusTooltip(const ChatItem& item)
{
    if (item.status == ChatItemStatus::completed)
        return QStringLiteral("Completed");
    if (item.status == ChatItemStatus::failed)
        return QStringLiteral("Failed");
    return QStringLiteral("Running");
}

QString WorkEntryText::statusMark(const ChatItem& item, bool turnRunning)
{
    if (item.status == ChatItemStatus::completed)
        return QStringLiteral("checkmark");
    if (item.status == ChatItemStatus::failed)
        return QStringLiteral("xmark");
    return turnRunning ? QStringLiteral("pulse") : QStringLiteral("minus");
}

QString workGroupCaption(qsizetype count, bool showingAll)
{
    if (count < 2)
        return {};
    if (showingAll)
        return QStringLiteral("Show fewer tool calls");
    const qsizetype earlier = count - 1;
    return QStringLiteral("+%1 previous tool %2").arg(earlier).arg(earlier == 1 ? u"call" : u"calls");
}

QString elapsedText(double seconds)
{
    // Cut towards zero; NaN, infinities and anything below a second are 0s. Past what a
    // 64-bit count holds nothing meaningful is left to show, so the count is capped there.
    const int64_t n = std::isfinite(seconds) && seconds >= 1
                          ? (seconds >= 9.2e18 ? INT64_MAX : int64_t(std::trunc(seconds)))
                          : 0;
    if (n < 60)
        return QStringLiteral("%1s").arg(n);
    if (n < 3600) {
        const int64_t rest = n % 60;
        return rest ? QStringLiteral("%1m %2s").arg(n / 60).arg(rest) : QStringLiteral("%1m").arg(n / 60);
    }
    const int64_t minutes = n % 3600 / 60;
    return minutes ? QStringLiteral("%1h %2m").arg(n / 3600).arg(minutes) : QStringLiteral("%1h").arg(n / 3600);
}

QString workingCaption(const std::optional<QDateTime>& startedAt, const QDateTime& now)
{
    if (!startedAt || !startedAt->isValid())
        return QStringLiteral("Working\u2026");
    return QStringLiteral("Working for ") + elapsedText(double(startedAt->msecsTo(now)) / 1000.0);
}

double SteppedPulse::opacity(const QDateTime& now, double delay)
{
    const double t = delay + double(now.toMSecsSinceEpoch()) / 1000.0 - kReferenceOffset;
    double phase = std::fmod(t, 2.0);
    // Before 2001 the remainder takes the sign of t; fold it into the cycle all the same.
    if (phase < 0)
        phase += 2.0;
    const double step = std::min(std::floor(phase * 3.0), 5.0) / 6.0;
    return step < 0.5 ? 1.0 - step : step;
}

} // namespace qv

#include "chat/ToolApproval.h"

namespace qv {

QString toolApprovalRiskCaption(ToolApprovalRisk risk)
{
    switch (risk) {
    case ToolApprovalRisk::creditUse: return QStringLiteral("MAY USE CREDITS");
    case ToolApprovalRisk::externalWrite: return QStringLiteral("EXTERNAL ACTION");
    case ToolApprovalRisk::unknown: return QStringLiteral("APPROVAL NEEDED");
    case ToolApprovalRisk::command: return QStringLiteral("COMMAND");
    case ToolApprovalRisk::fileChange: return QStringLiteral("FILE CHANGE");
    }
    return QStringLiteral("APPROVAL NEEDED");
}

QString middleCut(const QString& text, int columns, int lines)
{
    const QString flat = text.simplified();
    const qsizetype room = qsizetype(std::max(columns, 0)) * std::max(lines, 0);
    if (flat.size() <= room)
        return flat;
    if (room <= 0)
        return {};
    const qsizetype head = (room - 1) / 2 + (room - 1) % 2;
    const qsizetype tail = room - 1 - head;
    QString out = flat.left(head);
    // A surrogate pair is never split: the cut moves to the character's start.
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    out += QChar(0x2026);
    qsizetype from = flat.size() - tail;
    if (tail > 0 && flat.at(from).isLowSurrogate())
        ++from;
    out += QStringView(flat).mid(from);
    return out;
}

} // namespace qv
