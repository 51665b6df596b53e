#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace qv {

// What one simulator tool run gave: its standard output (absent when it could not be
// started or did not end within its bound) and its exit status (0 when it never ran).
struct SimulatorRunResult {
    std::optional<QByteArray> output;
    int status = 0;
    bool timedOut = false;
};

// Runs one child to its end on the calling thread, which must not be the GUI thread: its
// own session, standard input and error on the null device, the group killed past `bound`.
// Without an `environment` the child gets the application's own; `argv0` empty keeps the path.
SimulatorRunResult runWithStatus(const QString& executable, const QStringList& arguments,
                                 const std::optional<QStringList>& environment, std::chrono::milliseconds bound,
                                 const QString& argv0 = {});

// The outside programs of the simulator pane.
namespace SimulatorTools {

// "/usr/bin/xcrun", unless QVONE_XCRUN names an absolute executable file (read once; the
// stand-ins of tests and of machines without Xcode come in this way).
QString xcrunPath();
// The user's login shell, which runs POSIX sh scripts through AgentAvailability::loginInvocation.
QString loginShell();

} // namespace SimulatorTools

} // namespace qv
