#pragma once

#include "support/EventLoopWait.h"
#include "terminal/LocalProcessTerminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <functional>
#include <string>

namespace qv::test {

// A stand-in for a login shell of another syntax (fish): as a login shell it reads its own
// start-up file (here ~/.profile); given a command with "-c" it refuses anything in POSIX
// syntax that it would not parse either, and runs the rest; without one it is an
// interactive shell. Save it under a name that is no Bourne shell's, such as "fish".
inline constexpr const char* kNonBourneShellScript = R"(#!/bin/sh
login=; command=; given=
while [ $# -gt 0 ]; do
  case "$1" in
    -l|--login) login=1 ;;
    -c) shift; command=$1; given=1 ;;
  esac
  shift
done
[ -n "$login" ] && [ -f "$HOME/.profile" ] && . "$HOME/.profile"
if [ -n "$given" ]; then
  case "$command" in
    *'
'*|*';'*|*'&&'*|*'||'*|*'$('*|*'`'*|*'|'*)
      echo "fish: Unsupported use of POSIX syntax" >&2
      exit 127 ;;
  esac
  eval "exec $command"
fi
exec /bin/sh -i
)";

inline int findLine(const TerminalScreen& s, const std::function<bool(const QString&)>& match)
{
    TerminalScreen::Lock lock(s); // output may be arriving on the parse thread
    for (int r = -s.grid().scrollbackCount(); r < s.rows(); ++r)
        if (match(s.lineText(r)))
            return r;
    return INT32_MIN;
}

inline QString findLineStartingWith(const LocalProcessTerminal& t, const QString& prefix)
{
    TerminalScreen::Lock lock(t.screen());
    const int row = findLine(t.screen(), [&](const QString& line) { return line.startsWith(prefix); });
    return row == INT32_MIN ? QString() : t.screen().lineText(row);
}

// The state letter of /proc/<pid>/stat ('R', 'S', 'Z', ...), or 0 when there is no such process.
inline char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 ? line[close + 2] : 0;
}

inline bool processGone(pid_t pid)
{
    const char state = processState(pid);
    return state == 0 || state == 'Z'; // a zombie has ended
}

inline std::string dump(const TerminalScreen& s)
{
    TerminalScreen::Lock lock(s);
    std::string out = "\nscreen:\n";
    for (int r = -s.grid().scrollbackCount(); r < s.rows(); ++r)
        if (!s.lineText(r).isEmpty())
            out += "|" + s.lineText(r).toStdString() + "|\n";
    return out;
}

} // namespace qv::test
