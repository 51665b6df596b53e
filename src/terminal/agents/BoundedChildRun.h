#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace qv {

// One short-lived child on a pipe: started in a session of its own with no input and its
// standard error on the null device, its output read while it runs, and its whole group
// killed once `bound` has passed. Reading stops as soon as the child has exited, taking
// only what the pipe already holds: a daemon the child left behind may keep the pipe open
// for good, and must stall nobody.
struct BoundedChildRun {
    bool started = false;       // the child could be spawned at all
    QByteArray output;          // empty unless the child exited within the bound
    std::optional<int> status;  // the exit status, present only when the child exited in time
    bool timedOut = false;      // the bound passed first; the group was killed
    bool overflowed = false;    // it printed more than `maximumOutput`; the group was killed

    bool finished() const { return status.has_value() && !overflowed; }

    // `environment` is the child's whole environment; `argv0` empty keeps the path.
    static BoundedChildRun run(const QString& executable, const QStringList& arguments, const QStringList& environment,
                               std::chrono::milliseconds bound, const QString& argv0 = {},
                               qsizetype maximumOutput = 32 * 1024 * 1024);
};

} // namespace qv
