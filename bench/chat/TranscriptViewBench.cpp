// What one applied batch of a streaming turn costs the main thread in the transcript: the
// thread pane's reducer applying a delta, the list model diffing the rows by key, and (for
// the view) the next frame of the transcript laid out and drawn: by the software renderer on
// the offscreen platform, or with QT_QPA_PLATFORM=xcb under Xvfb by the renderer the app uses
// there (OpenGL through Mesa's llvmpipe). Threads of 1,000 and 5,000 items end in a streaming answer; the
// growing answers of 100 KB and 1 MB are agent-like Markdown (code, lists, links, images,
// emoji with joiners) with raw <img> and <script> text in them.
#include "../support/FrameWait.h"
#include "ChatAnswerText.h"
#include "chat/ThreadEventReducer.h"
#include "chat/TranscriptClock.h"
#include "chat/TranscriptListModel.h"

#include <QElapsedTimer>
#include <ctime>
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

// The transcript view in a window of the app's size, shown and drawn once.
struct ShownTranscript {
    qv::TranscriptListModel model;
    qv::TranscriptClock clock;
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow window;
    QString error;

    explicit ShownTranscript(const qv::ChatThread& thread)
    {
        clock.setNow(QDateTime::fromMSecsSinceEpoch(1'772'359'200'000, Qt::UTC));
        model.setThread(thread);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Qv.Chat\nChatTranscriptView { width: 900; height: 800 }", QUrl());
        object.reset(component.createWithInitialProperties(
            {{QStringLiteral("transcript"), QVariant::fromValue(&model)}, {QStringLiteral("clock"), QVariant::fromValue(&clock)}}));
        auto* view = qobject_cast<QQuickItem*>(object.get());
        if (!view) {
            error = component.errorString();
            return;
        }
        window.resize(900, 800);
        view->setParentItem(window.contentItem());
        window.show();
        qvbench::waitForFrame(window);
        QCoreApplication::processEvents();
    }
};

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// The main thread's own CPU time: on a machine shared with other work, what a batch costs
// apart from the time it waited for a core.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The main thread's time from a batch arriving to its frame on screen, with the transcript
// pinned to the end as while a turn streams.
void BM_ApplyBatchToFrame(benchmark::State& state)
{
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

// A 1 MB answer streamed from nothing in 2 KB deltas into a thread of 100 items, as a turn
// delivers it: each batch timed from its arrival to its frame on screen. The counters are
// the slowest batch over the whole stream (which bounds the longest main-thread step, as a
// batch is all the main thread does before that frame) and the mean batch while the answer
// was near 100 KB and near 1 MB, so a cost that grows with the answer shows.
void BM_StreamAnswerToFrames(benchmark::State& state)
{
    Conversation chat(100, 0);
    chat.apply(E::Upsert{[] {
        qv::ChatItem answer;
        answer.id = QStringLiteral("answer");
        answer.kind = K::assistant;
        answer.streaming = true;
        return answer;
    }()});
    const QString full = qvbench::answerOf(1024 * 1024, 10);
    const qsizetype delta = 2048;
    double slowest = 0, slowestCpu = 0;
    double near100 = 0, near1M = 0, cpu100 = 0, cpu1M = 0;
    int count100 = 0, count1M = 0;
    for (auto _ : state) {
        ShownTranscript shown(chat.thread);
        if (!shown.error.isEmpty()) {
            state.SkipWithError(shown.error.toStdString().c_str());
            return;
        }
        for (qsizetype at = 0; at < full.size(); at += delta) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = threadCpuMs();
            chat.apply(E::Delta{QStringLiteral("answer"), full.sliced(at, std::min(delta, full.size() - at))});
            shown.model.setThread(chat.thread);
            if (!qvbench::waitForFrame(shown.window)) {
                state.SkipWithError("no frame");
                return;
            }
            const double ms = msSince(timer);
            const double cpu = threadCpuMs() - cpuStart;
            slowest = std::max(slowest, ms);
            slowestCpu = std::max(slowestCpu, cpu);
            if (std::abs(double(at) - 100 * 1024) < 16 * 1024)
                near100 += ms, cpu100 += cpu, ++count100;
            if (at > full.size() - 32 * 1024)
                near1M += ms, cpu1M += cpu, ++count1M;
        }
    }
    state.counters["slowest_batch_ms"] = slowest;
    state.counters["batch_ms_at_100KB"] = count100 ? near100 / count100 : 0;
    state.counters["batch_ms_at_1MB"] = count1M ? near1M / count1M : 0;
    state.counters["slowest_batch_cpu_ms"] = slowestCpu;
    state.counters["batch_cpu_ms_at_100KB"] = count100 ? cpu100 / count100 : 0;
    state.counters["batch_cpu_ms_at_1MB"] = count1M ? cpu1M / count1M : 0;
}
BENCHMARK(BM_StreamAnswerToFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening a thread whose last answer holds a 5 MB code block (a whole generated file): from
// the thread arriving in a new transcript view to its first frame, pinned to the end.
void BM_OpenThreadWithHugeCodeBlock(benchmark::State& state)
{
    Conversation chat(20, 0);
    qv::ChatItem answer;
    answer.id = QStringLiteral("answer");
    answer.kind = K::assistant;
    QString code = QStringLiteral("Here is the file:\n\n```cpp\n");
    for (int line = 0; code.size() < 5 * 1000 * 1000; ++line)
        code += QStringLiteral("    table[%1] = lookup(\"key-%1\", 0x%2); // 🙂 generated\n").arg(line).arg(line * 2654435761u, 8, 16, QLatin1Char('0'));
    answer.text = code + QStringLiteral("```\n\nThat is all of it.\n");
    chat.apply(E::Upsert{answer});
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ShownTranscript shown(chat.thread);
        // The view moves to the end on the turn after it appears: that frame counts too.
        qvbench::waitForFrame(shown.window);
        state.SetIterationTime(msSince(timer) / 1000);
        if (!shown.error.isEmpty()) {
            state.SkipWithError(shown.error.toStdString().c_str());
            return;
        }
    }
    state.counters["answer_MB"] = double(answer.text.toUtf8().size()) / 1e6;
}
BENCHMARK(BM_OpenThreadWithHugeCodeBlock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
