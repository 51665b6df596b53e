#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// Why a memory write was refused, in words an agent or the user reads.
class MemoryLedgerError {
public:
    enum class Kind { ambiguous, overBudget, writeFailed, empty };

    // `count` entries matched the needle (0 when none did).
    static MemoryLedgerError ambiguous(QString needle, qsizetype count);
    // The write would take the file from `current` to `attempted` characters, past `limit`;
    // `entries` are those before the write.
    static MemoryLedgerError overBudget(qsizetype current, qsizetype limit, qsizetype attempted, QStringList entries);
    // `detail` is the mind store's failure text.
    static MemoryLedgerError writeFailed(QString detail);
    static MemoryLedgerError empty();

    Kind kind() const { return m_kind; }
    const QString& needle() const { return m_text; }
    const QString& detail() const { return m_text; }
    qsizetype count() const { return m_count; }
    qsizetype current() const { return m_current; }
    qsizetype limit() const { return m_limit; }
    qsizetype attempted() const { return m_attempted; }
    const QStringList& entries() const { return m_entries; }

    QString errorDescription() const;

    bool operator==(const MemoryLedgerError&) const = default;

private:
    explicit MemoryLedgerError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_text;
    qsizetype m_count = 0;
    qsizetype m_current = 0;
    qsizetype m_limit = 0;
    qsizetype m_attempted = 0;
    QStringList m_entries;
};

} // namespace qv
