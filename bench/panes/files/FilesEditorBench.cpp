// The code editor on the path a user types on: a key press in a 2 MiB file up to the window's
// next frame (the software renderer on the offscreen platform), at the tokenizer's 524,288-byte
// limit too, where the whole text is coloured again; and rebuilding the gutter's line index
// over 2 MiB. The text is source-like and colourful (strings, numbers, comments, non-ASCII).

#include "../../support/FrameWait.h"
#include "panes/files/FilesLineIndex.h"

#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Qv_FilesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)

using namespace qv;

namespace {

QString sourceText(qsizetype utf8Bytes)
{
    const QString line = QStringLiteral("    value = compute(index, \"quoted — é\", 0xFF, 3.14)  # note $x @y\n");
    return line.repeated(utf8Bytes / line.toUtf8().size());
}

void BM_KeyPressToFrame(benchmark::State& state)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Qv.Files\nFilesEditorView { width: 900; height: 700; language: \"python\" }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto* view = qobject_cast<QQuickItem*>(object.get());
    if (!view) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    QQuickWindow window;
    window.resize(900, 700);
    view->setParentItem(window.contentItem());
    window.show();
    view->setProperty("text", sourceText(state.range(0)));
    // A large text goes in slice by slice; typing starts once it is all in.
    QObject* controller = view->property("controller").value<QObject*>();
    while (controller->property("loading").toBool())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    auto* textArea = view->property("textArea").value<QQuickItem*>();
    textArea->forceActiveFocus();
    // Typing in the middle of the file.
    QObject* flick = view->property("flickable").value<QObject*>();
    flick->setProperty("contentY", flick->property("contentHeight").toDouble() / 2);
    QMetaObject::invokeMethod(textArea, "select", Q_ARG(int, int(state.range(0) / 2)), Q_ARG(int, int(state.range(0) / 2)));
    qvbench::waitForFrame(window);
    QCoreApplication::processEvents();

    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&window, &release);
        if (!qvbench::waitForFrame(window)) {
            state.SkipWithError("no frame");
            break;
        }
    }
    state.SetLabel(state.range(0) == 2 << 20 ? "2 MiB, uncoloured" : "524,288 bytes, coloured");
}
BENCHMARK(BM_KeyPressToFrame)->Arg(524'288)->Arg(2 << 20)->Unit(benchmark::kMillisecond)->Iterations(qEnvironmentVariableIntValue("QV_BENCH_KEYS") ? qEnvironmentVariableIntValue("QV_BENCH_KEYS") : 20);

void BM_LineIndexRebuild(benchmark::State& state)
{
    const QString text = sourceText(2 << 20);
    FilesLineIndex index;
    for (auto _ : state) {
        index.rebuild(text);
        benchmark::DoNotOptimize(index.starts().data());
    }
    state.counters["lines"] = double(index.lineCount());
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_LineIndexRebuild)->Unit(benchmark::kMillisecond);

} // namespace
