#pragma once

#include "agents/MemoryLedger.h"

#include <QString>
#include <QStringList>

namespace qv::bench {

// A memory file of `count` entries mixing what agents write: plain notes, dashes, accents,
// CJK, emoji joined with zero-width joiners and multi-line entries.
inline QString memoryFile(int count = 1000)
{
    static const QStringList pieces{
        QStringLiteral("Tools \u2014 uses pnpm, never npm, for every package in the monorepo"),
        QStringLiteral("User prefers tabs over spaces and short commit messages"),
        QStringLiteral("Deploy \u2014 run make release from a clean tree; ünïcødé paths are fine"),
        QStringLiteral("日本語のドキュメントは docs/ja にある"),
        QStringLiteral("Family emoji \U0001F468\u200D\U0001F469\u200D\U0001F467 in fixtures break the old parser"),
        QStringLiteral("Multi-line note:\n- first step\n- second step"),
    };
    QStringList entries;
    for (int i = 0; i < count; ++i)
        entries.append(pieces.at(i % pieces.size()) + QStringLiteral(" #") + QString::number(i));
    return entries.join(MemoryLedger::kSeparator);
}

} // namespace qv::bench
