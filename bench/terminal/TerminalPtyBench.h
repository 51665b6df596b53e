#pragma once

#include <QString>
#include <QStringList>

namespace qv::bench {

struct PtyRun {
    double seconds = 0;
    double megabytesPerSecond = 0;
    int frames = 0; // frames the window drew meanwhile
    bool ok = false;
};

// `cat file` in a real pseudo-terminal into a shown terminal pane (the view a session uses,
// with the app's font) of `columns` x `rows`, until the process has exited and its last
// output is on screen.
PtyRun measureEndToEnd(const QString& file, int columns, int rows);

// `cat file` in a pseudo-terminal that is only read: the floor for any terminal.
PtyRun measurePtyAlone(const QString& file);

// Another program given the same file: timed from its start to its exit.
PtyRun measureCommand(const QString& program, const QStringList& arguments, qint64 bytes);

} // namespace qv::bench
