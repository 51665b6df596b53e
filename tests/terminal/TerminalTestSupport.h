#pragma once

#include "support/EventLoopWait.h"
#include "terminal/LocalProcessTerminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <string>

namespace qv::test {

inline int findLine(const TerminalScreen& s, const std::function<bool(const QString&)>& match)
{
    for (int r = -s.grid().scrollbackCount(); r < s.rows(); ++r)
        if (match(s.lineText(r)))
            return r;
    return INT32_MIN;
}

inline std::string dump(const TerminalScreen& s)
{
    std::string out = "\nscreen:\n";
    for (int r = -s.grid().scrollbackCount(); r < s.rows(); ++r)
        if (!s.lineText(r).isEmpty())
            out += "|" + s.lineText(r).toStdString() + "|\n";
    return out;
}

} // namespace qv::test
