// Memory files from arbitrary bytes: what parses, written back and parsed again, gives the
// same entries; counting agrees with the joined text; a refused edit changes nothing.
#include "agents/MemoryLedger.h"
#include "base/GraphemeText.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList entries = qv::MemoryLedger::parse(text);
    qv::MemoryLedger ledger{entries};
    if (qv::MemoryLedger::parse(ledger.text()) != entries)
        std::abort();
    if (ledger.characterCount() != qv::GraphemeText::count(entries.join(qv::MemoryLedger::kSeparator)))
        std::abort();

    // The text's halves as an edit: add the second, replace by the first, remove it again.
    const QString first = text.left(text.size() / 2);
    const QString second = text.mid(text.size() / 2);
    const qsizetype cap = qsizetype(size % 512);
    const qv::MemoryLedger before = ledger;
    if (!ledger.add(second, cap) && ledger != before)
        std::abort();
    const qv::MemoryLedger beforeReplace = ledger;
    if (!ledger.replace(first, second, cap) && ledger != beforeReplace)
        std::abort();
    const qv::MemoryLedger beforeRemove = ledger;
    if (!ledger.remove(first) && ledger != beforeRemove)
        std::abort();

    const auto budgeted = qv::MemoryLedger::entriesWithinBudget(entries, cap);
    if (budgeted.kept.size() + budgeted.leftOut != entries.size() || qv::MemoryLedger::characterCount(budgeted.kept) > cap)
        std::abort();
    for (const qv::MemoryLedger::Cluster& cluster : ledger.clusters())
        if (cluster.entries.isEmpty())
            std::abort();
    (void)ledger.locate(qsizetype(size % 7) - 2, second);
    return 0;
}
