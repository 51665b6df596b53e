#include "TerminalPtyBench.h"

#include "terminal/PerformanceTerminalView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QQuickWindow>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace qv::bench {

QFont appTerminalFont()
{
    // As a terminal session sets it up at the default size.
    QFont font = TerminalFontMetrics::defaultFont();
    font.setWeight(QFont::Normal);
    font.setPointSizeF(13);
    return font;
}

PtyRun measureEndToEnd(const QString& file, int columns, int rows)
{
    PtyRun run;
    QQuickWindow window;
    // The pane a session shows: its options, the app's font, the grid's margin around it.
    TerminalOptions options;
    options.columns = columns;
    options.rows = rows;
    options.scrollback = 5000;
    options.cursorShape = TerminalCursorShape::Bar;
    auto* view = new PerformanceTerminalView(options, window.contentItem());
    view->setFont(appTerminalFont());
    const TerminalFontMetrics& m = view->fontMetrics();
    const QPointF margin = view->gridOrigin();
    view->setSize(QSizeF(std::ceil(columns * m.cellWidth() + 2 * margin.x()), std::ceil(rows * m.cellHeight() + 2 * margin.y())));
    window.resize(view->size().toSize());
    view->setPresentationRequested(true);
    window.show();
    QEventLoop loop;
    {
        // Stopped once the first frame is up: it must not end a later run that lasts longer.
        QTimer firstFrame;
        firstFrame.setSingleShot(true);
        QObject::connect(&firstFrame, &QTimer::timeout, &loop, &QEventLoop::quit);
        firstFrame.start(5000);
        const auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        loop.exec();
        QObject::disconnect(c);
    }
    if (view->columns() != columns || view->rows() != rows) {
        std::fprintf(stderr, "bench_terminal: the pane holds %dx%d, not %dx%d\n", view->columns(), view->rows(), columns, rows);
        return run;
    }

    bool exited = false;
    bool done = false;
    QObject::connect(view->terminal(), &LocalProcessTerminal::processExited, &loop, [&] {
        exited = true;
        view->update(); // the frame after this one shows the last output
    });
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        ++run.frames;
        if (exited && !done) {
            done = true;
            loop.quit();
        }
    }, Qt::QueuedConnection);

    QElapsedTimer timer;
    timer.start();
    if (!view->startProcess(QStringLiteral("/bin/cat"), {file}, {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("LANG=C.UTF-8")}))
        return run;
    loop.exec();
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.megabytesPerSecond = double(QFileInfo(file).size()) / (1 << 20) / run.seconds;
    run.ok = done;
    return run;
}

PtyRun measurePtyAlone(const QString& file)
{
    PtyRun run;
    TerminalOptions options;
    options.parseOffThread = false; // read on the reader's thread, handed over and dropped
    LocalProcessTerminal terminal(options);
    terminal.setOutputReceiver([](const char*, size_t) {});
    QEventLoop loop;
    QObject::connect(&terminal, &LocalProcessTerminal::processExited, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    if (!terminal.startProcess(QStringLiteral("/bin/cat"), {file}, {QStringLiteral("PATH=/usr/bin:/bin")}))
        return run;
    loop.exec();
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.megabytesPerSecond = double(QFileInfo(file).size()) / (1 << 20) / run.seconds;
    run.ok = true;
    return run;
}

PtyRun measureCommand(const QString& program, const QStringList& arguments, qint64 bytes)
{
    PtyRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return run;
    process.waitForFinished(600000);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.megabytesPerSecond = double(bytes) / (1 << 20) / run.seconds;
    run.ok = process.exitStatus() == QProcess::NormalExit;
    return run;
}

} // namespace qv::bench
