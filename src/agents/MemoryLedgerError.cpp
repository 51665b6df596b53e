#include "MemoryLedgerError.h"

#include "base/GraphemeText.h"

namespace qv {

namespace {
// A listed entry shows its first line, cut past this many characters.
constexpr qsizetype kListedLineLimit = 160;
constexpr qsizetype kListedLineKept = 157;
} // namespace

MemoryLedgerError MemoryLedgerError::ambiguous(QString needle, qsizetype count)
{
    MemoryLedgerError e(Kind::ambiguous);
    e.m_text = std::move(needle);
    e.m_count = count;
    return e;
}

MemoryLedgerError MemoryLedgerError::overBudget(qsizetype current, qsizetype limit, qsizetype attempted, QStringList entries)
{
    MemoryLedgerError e(Kind::overBudget);
    e.m_current = current;
    e.m_limit = limit;
    e.m_attempted = attempted;
    e.m_entries = std::move(entries);
    return e;
}

MemoryLedgerError MemoryLedgerError::writeFailed(QString detail)
{
    MemoryLedgerError e(Kind::writeFailed);
    e.m_text = std::move(detail);
    return e;
}

MemoryLedgerError MemoryLedgerError::empty() { return MemoryLedgerError(Kind::empty); }

QString MemoryLedgerError::errorDescription() const
{
    switch (m_kind) {
    case Kind::ambiguous:
        if (m_count == 0)
            return QStringLiteral("No memory entry matched '") + m_text + QStringLiteral("'.");
        return QStringLiteral("Several memory entries matched '") + m_text + QStringLiteral("'. Be more specific.");
    case Kind::overBudget: {
        QStringList lines{
            QStringLiteral("Memory at %1/%2 chars. This write would be %3 chars and exceeds the cap.")
                .arg(m_current)
                .arg(m_limit)
                .arg(m_attempted),
            QStringLiteral("Consolidate now: use memory_update to merge overlapping entries or memory_forget stale "
                           "ones, then retry this add — all in this turn."),
            QString(),
            QStringLiteral("Current entries:"),
        };
        if (m_entries.isEmpty())
            lines.append(QStringLiteral("(none)"));
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const QString& entry = m_entries.at(i);
            QString first = entry.left(entry.indexOf(QLatin1Char('\n')));
            if (GraphemeText::prefixLength(first, kListedLineLimit) < first.size())
                first = GraphemeText::prefix(first, kListedLineKept) + QChar(0x2026);
            lines.append(QString::number(i + 1) + QStringLiteral(". ") + first);
        }
        return lines.join(QLatin1Char('\n'));
    }
    case Kind::writeFailed:
        return QStringLiteral("The memory file could not be written, so nothing was saved. ") + m_text;
    case Kind::empty:
        return QStringLiteral("Memory text is required.");
    }
    return {};
}

} // namespace qv
