#pragma once

#include "support/FileFixtures.h"

#include <QString>

#include <sys/types.h>

namespace qv::test {

// Whether the process still runs: a zombie has ended, even while its parent holds it.
inline bool alive(pid_t pid)
{
    if (pid <= 0)
        return false;
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

} // namespace qv::test
