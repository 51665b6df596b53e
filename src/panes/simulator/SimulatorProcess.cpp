/*
 * Runs child processes through BoundedChildRun, reducing each outcome to a small result, and
 * settles which xcrun and login shell are used.
 */
#include "SimulatorProcess.h"

#include "terminal/agents/BoundedChildRun.h"
#include "terminal/agents/LoginShell.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace qv {

SimulatorRunResult runWithStatus(const QString& executable, const QStringList& arguments,
                                 const std::optional<QStringList>& environment, std::chrono::milliseconds bound,
                                 const QString& argv0)
{
    const BoundedChildRun run = BoundedChildRun::run(
        executable, arguments, environment ? *environment : QProcessEnvironment::systemEnvironment().toStringList(), bound, argv0);
    SimulatorRunResult result;
    result.timedOut = run.timedOut;
    // Both values come only from a finished run. Otherwise output stays absent, and that, not the
    // status of 0, tells the caller of the failure.
    if (run.finished()) {
        result.output = run.output;
        result.status = *run.status;
    }
    return result;
}

namespace SimulatorTools {

QString xcrunPath()
{
    static const QString path = [] {
        const QString named = qEnvironmentVariable("QVONE_XCRUN");
        const QFileInfo info(named);
        // A relative path, a directory or a file that cannot be executed is passed over silently
        // in favour of the default.
        if (!named.isEmpty() && info.isAbsolute() && info.isFile() && info.isExecutable())
            return named;
        return QStringLiteral("/usr/bin/xcrun");
    }();
    return path;
}

QString loginShell()
{
    return loginShellPath();
}

} // namespace SimulatorTools

} // namespace qv
