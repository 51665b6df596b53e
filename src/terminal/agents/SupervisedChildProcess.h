#pragma once

#include "base/Expected.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QRegularExpression;

namespace qv {

// One child process on pipes (no terminal) whose standard output is a stream of protocol
// lines: each line feed ends a frame, and frames reach the owner in batches. Standard error
// is kept as a short cleaned, redacted tail for the exit report. The chat engine runs one
// per turn of an agent tool that prints one JSON object per line.
//
//   SupervisedChildProcess child(path, args, env, folder, input, 16 * 1024 * 1024,
//                                [](const QStringList& lines) { ... },
//                                [](const SupervisedChildProcess::Exit& exit) { ... });
//   if (auto started = child.start(); !started) report(started.error());
//
// Everything the owner sees arrives on the object's own serial queue, in order: batches of
// lines, then exactly one exit report. The child leads a process group of its own, and
// stopping it (SIGTERM, then SIGKILL after a grace period) reaches everything it started.
// Releasing the object stops the child the same way and calls nothing any more.
class SupervisedChildProcess {
public:
    struct Exit {
        int32_t code = 0; // the exit status, or 128 + the signal number
        QString stderrTail;
        // The lines of standard error that hold a marker given to markStderrLines.
        QStringList markedStderrLines;
    };
    using LinesHandler = std::function<void(const QStringList& lines)>;
    using ExitHandler = std::function<void(const Exit& exit)>;

    static constexpr qsizetype kDefaultMaximumFrameBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kKillGrace{1500};
    static constexpr const char* kOversizedFrameMessage = "Provider emitted an oversized protocol frame.";

    // The environment is the child's whole environment. Without initial input the child
    // reads the null device. Launches nothing.
    SupervisedChildProcess(const QString& executable, const QStringList& arguments,
                           const QMap<QString, QString>& environment, const QString& workingDirectory,
                           std::optional<QByteArray> initialInput, qsizetype maximumFrameBytes,
                           LinesHandler onLines, ExitHandler onExit,
                           std::chrono::milliseconds killGrace = kKillGrace);
    ~SupervisedChildProcess();
    SupervisedChildProcess(const SupervisedChildProcess&) = delete;
    SupervisedChildProcess& operator=(const SupervisedChildProcess&) = delete;

    // Keeps every line of standard error that holds one of `markers` for the exit report,
    // however much follows it. Before start only.
    void markStderrLines(QStringList markers);

    // Launches the child, once. A failed launch leaves the object inert.
    Expected<Ok, QString> start();
    // SIGTERM to the child's group, then SIGKILL after the grace period (at once when
    // `immediately`). Any thread, any number of times; nothing before the launch or after
    // the exit. A new request restarts the grace period.
    void terminate(bool immediately);

    // A terminal control sequence (CSI): what is removed from a tool's text before people read it.
    static const QRegularExpression& controlSequencePattern();

    // The values whose appearance in standard error is hidden: those of the variables named
    // like secrets, at least 8 characters long.
    static QStringList redactionsFor(const QMap<QString, QString>& environment);

private:
    struct Core;
    std::shared_ptr<Core> m_core;
};

} // namespace qv
