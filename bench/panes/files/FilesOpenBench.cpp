// Opening a large file in the code editor, on the path a user takes: the text lands in the
// editor the pane shows (the software renderer on the offscreen platform) and is timed up to
// the first frame that shows it; alongside, the longest single step the GUI thread took
// between two waits for events, which is how long a click could go unanswered while the file
// opens, and the time until the whole text is in the editor (it goes in slice by slice).
// The texts are real-looking source and log lines.

#include "../../support/FrameWait.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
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

namespace {

QString textOf(qsizetype utf8Bytes, bool log)
{
    QString out;
    out.reserve(utf8Bytes);
    qsizetype bytes = 0;
    for (int i = 0; bytes < utf8Bytes; ++i) {
        const QString line = log
            ? QStringLiteral("2026-12-19T08:%1:%2.%3Z INFO  worker[%4] request id=%5 path=/api/v1/items/%6 status=200 took=%7ms\n")
                  .arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')).arg(i % 1000, 3, 10, QLatin1Char('0'))
                  .arg(i % 8).arg(i * 7919).arg(i % 997).arg(i % 250)
            : (i % 5 == 0 ? QStringLiteral("    // Keeps the index in step with the text — é, %1\n").arg(i)
                          : QStringLiteral("    value_%1 = compute(index + %1, \"quoted\", 0xFF, 3.14);\n").arg(i));
        out += line;
        bytes += line.toUtf8().size();
    }
    return out;
}

// The longest busy stretch of the GUI thread between two waits, while it is being watched.
class BusyWatch {
public:
    BusyWatch()
    {
        auto* dispatcher = QAbstractEventDispatcher::instance();
        m_awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { m_since.start(); });
        m_block = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (m_since.isValid())
                m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
            m_since.invalidate();
        });
        m_since.start();
    }
    ~BusyWatch()
    {
        QObject::disconnect(m_awake);
        QObject::disconnect(m_block);
    }
    double longestMs() const { return m_longest; }

private:
    QElapsedTimer m_since;
    double m_longest = 0;
    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_block;
};

struct EditorWindow {
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow window;
    QQuickItem* view = nullptr;

    explicit EditorWindow(const char* language)
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Qv.Files\nFilesEditorView { width: 900; height: 700; language: \"")
                              + language + "\" }",
                          QUrl());
        object.reset(component.create());
        view = qobject_cast<QQuickItem*>(object.get());
        window.resize(900, 700);
        if (view)
            view->setParentItem(window.contentItem());
        window.show();
        qvbench::waitForFrame(window);
    }
};

void BM_OpenToFirstFrame(benchmark::State& state)
{
    const bool log = state.range(1) != 0;
    const QString text = textOf(state.range(0), log);
    double longest = 0;
    double whole = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EditorWindow editor(log ? "plain" : "cpp");
        if (!editor.view) {
            state.SkipWithError("no editor");
            return;
        }
        state.ResumeTiming();
        BusyWatch watch;
        QElapsedTimer allIn;
        allIn.start();
        editor.view->setProperty("text", text);
        if (!qvbench::waitForFrame(editor.window)) {
            state.SkipWithError("no frame");
            return;
        }
        state.PauseTiming();
        // The rest of the text goes in slice by slice: the time until it is all in, and
        // whatever those slices and later turns cost, count towards the longest step.
        QObject* controller = editor.view->property("controller").value<QObject*>();
        while (controller->property("loading").toBool() && allIn.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        whole = std::max(whole, allIn.nsecsElapsed() / 1e6);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        longest = std::max(longest, watch.longestMs());
        state.ResumeTiming();
    }
    state.counters["all_in_ms"] = whole;
    state.counters["longest_gui_step_ms"] = longest;
    state.SetLabel(log ? "log" : "source");
}
BENCHMARK(BM_OpenToFirstFrame)
    ->ArgsProduct({{100'000, 1'000'000, 2'090'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
