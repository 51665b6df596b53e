// What one applied batch of a streaming turn costs the main thread in the transcript: the
// thread pane's reducer applying a delta, the list model diffing the rows by key, and (for
// the view) the next frame of the transcript laid out and drawn by the software renderer on
// the offscreen platform. Threads of 1,000 and 5,000 items end in a streaming answer; the
// growing answers of 100 KB and 1 MB are agent-like Markdown (code, lists, links, images,
// emoji with joiners) with raw <img> and <script> text in them.
#include "../support/FrameWait.h"
#include "ChatAnswerText.h"
#include "chat/ThreadEventReducer.h"
#include "chat/TranscriptClock.h"
#include "chat/TranscriptListModel.h"

#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

namespace {

using K = qv::ChatItem::Kind;
namespace E = qv::ChatEngineEvents;

struct Conversation {
    qv::ChatThread thread{qv::CodingAgent::claude};
    qv::ChatItemIndex index;
    qint64 ms = 1'772'359'000'000;

    // `items` items of every kind, the last an answer of `answerBytes` still streaming.
    Conversation(int items, qsizetype answerBytes)
    {
        const K cycle[] = {K::user, K::reasoning, K::tool, K::command, K::tool, K::assistant, K::tool, K::note};
        for (int i = 0; i < items - 1; ++i) {
            qv::ChatItem item;
            item.id = QStringLiteral("item-%1").arg(i);
            item.kind = cycle[i % 8];
            item.text = QStringLiteral("output with ünïcødé 👨‍👩‍👧 <script>alert(1)</script> %1\n").repeated(1 + i % 4);
            item.title = QStringLiteral("Read");
            item.status = qv::ChatItemStatus::completed;
            apply(E::Upsert{item});
        }
        qv::ChatItem answer;
        answer.id = QStringLiteral("answer");
        answer.kind = K::assistant;
        answer.streaming = true;
        answer.text = qvbench::answerOf(answerBytes, 10)
                      + QStringLiteral("\n\n<img src=\"http://127.0.0.1:9/x.png\"> <script>fetch('/')</script>\n");
        apply(E::Upsert{answer});
        thread.setStatus(qv::ChatThreadStatus::running);
    }
    void apply(const qv::ChatEngineEvent& event)
    {
        qv::reduceEngineEvent(thread, index, event, false, QDateTime::fromMSecsSinceEpoch(++ms, Qt::UTC));
    }
};

const QString kDelta = QStringLiteral(" a streamed word with `code` and **bold** 👍");

void BM_ApplyBatchToModel(benchmark::State& state)
{
    Conversation chat(int(state.range(0)), state.range(1));
    qv::TranscriptListModel model;
    model.setThread(chat.thread);
    for (auto _ : state) {
        chat.apply(E::Delta{QStringLiteral("answer"), kDelta});
        model.setThread(chat.thread);
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_ApplyBatchToModel)
    ->Args({1000, 2000})
    ->Args({5000, 2000})
    ->Args({100, 100 * 1024})
    ->Args({100, 1024 * 1024})
    ->Unit(benchmark::kMicrosecond);

// The main thread's time from a batch arriving to its frame on screen, with the transcript
// pinned to the end as while a turn streams.
void BM_ApplyBatchToFrame(benchmark::State& state)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    Conversation chat(int(state.range(0)), state.range(1));
    qv::TranscriptListModel model;
    qv::TranscriptClock clock;
    clock.setNow(QDateTime::fromMSecsSinceEpoch(1'772'359'200'000, Qt::UTC));
    model.setThread(chat.thread);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Qv.Chat\nChatTranscriptView { width: 900; height: 800 }", QUrl());
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("transcript"), QVariant::fromValue(&model)}, {QStringLiteral("clock"), QVariant::fromValue(&clock)}}));
    auto* view = qobject_cast<QQuickItem*>(object.get());
    if (!view) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    QQuickWindow window;
    window.resize(900, 800);
    view->setParentItem(window.contentItem());
    window.show();
    qvbench::waitForFrame(window);
    QCoreApplication::processEvents();

    for (auto _ : state) {
        chat.apply(E::Delta{QStringLiteral("answer"), kDelta});
        model.setThread(chat.thread);
        if (!qvbench::waitForFrame(window)) {
            state.SkipWithError("no frame");
            break;
        }
    }
    state.counters["pinned"] = model.pinned();
}
BENCHMARK(BM_ApplyBatchToFrame)
    ->Args({1000, 2000})
    ->Args({5000, 2000})
    ->Args({100, 100 * 1024})
    ->Args({100, 1024 * 1024})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
