#include "TerminalPtyBench.h"

#include "terminal/TerminalView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QQuickWindow>
#include <QTimer>

namespace qv::bench {

PtyRun measureEndToEnd(const QString& file, int columns, int rows)
{
    PtyRun run;
    QQuickWindow window;
    auto* view = new TerminalView(TerminalOptions{columns, rows, QStringLiteral("xterm-256color"), 5000}, window.contentItem());
    const TerminalFontMetrics& m = view->fontMetrics();
    view->setSize(QSizeF(columns * m.cellWidth(), rows * m.cellHeight()));
    window.resize(view->size().toSize());
    window.show();
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec(); // the first frame is up
    QObject::disconnect(&window, &QQuickWindow::frameSwapped, &loop, nullptr);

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
    LocalProcessTerminal terminal;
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
