// What streamed text costs the chat store per applied batch, against the length of the
// thread it lands in: the item index finds the streaming item, and the batch edits the
// thread in place, so a long conversation should cost what a short one does. Then the
// whole road of an engine's text: deltas queued per thread and applied by the frame flush,
// with the flush's timer driven by the benchmark so only the store's own work is timed.
//
// Threads are built like real ones: user prompts, answers of a few KB with mixed scripts
// and emoji, tool items with output, and one answer streaming at the end.
#include "chat/ChatStore.h"

#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

ChatThread conversation(qsizetype items)
{
    static const QString answer = QStringLiteral(
        "Die Änderung ist fertig: ünïcødé, 日本語のテキスト, مرحبا and 👨‍👩‍👧 stay whole. See src/chat/ChatStore.cpp. ")
                                      .repeated(24);
    ChatThread thread(CodingAgent::claude);
    QList<ChatItem> list;
    list.reserve(items);
    for (qsizetype i = 0; i < items; ++i) {
        ChatItem item;
        item.id = QStringLiteral("item-%1").arg(i);
        item.kind = i % 3 == 0 ? ChatItem::Kind::user : i % 3 == 1 ? ChatItem::Kind::assistant : ChatItem::Kind::tool;
        item.text = item.kind == ChatItem::Kind::user ? QStringLiteral("Please look at the build again") : answer;
        item.streaming = i == items - 1;
        item.createdAt = QDateTime::currentDateTimeUtc();
        list.append(item);
    }
    thread.setItems(std::move(list));
    return thread;
}

// One batch of 8 deltas into the streaming answer. range(0): items in the thread.
void BM_ApplyStreamedTextBatch(benchmark::State& state)
{
    QTemporaryDir dir;
    ChatStore store(QUrl::fromLocalFile(dir.filePath(QStringLiteral("chats.json"))));
    ChatThread thread = conversation(state.range(0));
    const QUuid id = thread.id();
    const QString streaming = thread.items().last().id;
    store.insertThread(std::move(thread));
    ChatEngineEventBatch batch;
    for (int i = 0; i < 8; ++i)
        batch.append(ChatEngineEvents::Delta{streaming, QStringLiteral("word%1 ünï 👍 ").arg(i)});
    for (auto _ : state)
        store.applyEvent(batch, id);
    state.SetItemsProcessed(state.iterations() * batch.size());
}
BENCHMARK(BM_ApplyStreamedTextBatch)->Arg(10)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// A store whose waits are the benchmark's to run: flushes queue up in `due`, and the
// debounced save never comes due.
struct DrivenStore {
    QTemporaryDir dir;
    std::vector<std::function<void()>> due;
    std::unique_ptr<ChatStore> store;

    DrivenStore()
    {
        ChatStore::Options options;
        options.scheduleDeltaWork = [this](std::chrono::milliseconds, std::function<void()> work) {
            due.push_back(std::move(work));
            return std::function<void()>([] {});
        };
        options.scheduleSaveWork = [](std::chrono::milliseconds, std::function<void()>) {
            return std::function<void()>([] {});
        };
        store = std::make_unique<ChatStore>(QUrl::fromLocalFile(dir.filePath(QStringLiteral("chats.json"))),
                                            std::move(options));
    }
    // Runs every flush that came due; how many there were.
    size_t runDue()
    {
        std::vector<std::function<void()>> now;
        now.swap(due);
        for (const auto& work : now)
            work();
        return now.size();
    }
};

// A frame's worth of text (8 deltas, as an agent tool prints them) queued and flushed into
// the streaming answer of a thread of range(0) items: the main-thread time of one flush.
void BM_FlushFrameOfText(benchmark::State& state)
{
    DrivenStore driven;
    ChatThread thread = conversation(state.range(0));
    const QUuid id = thread.id();
    const QString streaming = thread.items().last().id;
    driven.store->insertThread(std::move(thread));
    QList<ChatEngineEventBatch> deltas;
    for (int i = 0; i < 8; ++i)
        deltas.append({ChatEngineEvents::Delta{streaming, QStringLiteral("word%1 ünï 日本 👍 ").arg(i)}});
    for (auto _ : state) {
        for (const ChatEngineEventBatch& batch : deltas)
            driven.store->receiveEngineEvents(batch, id);
        driven.runDue();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlushFrameOfText)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// range(0) threads of 2,000 items streaming at once, each getting 4 deltas per round and
// one flush per frame: items processed are applied flushes.
void BM_SeveralThreadsStreaming(benchmark::State& state)
{
    DrivenStore driven;
    QList<QUuid> ids;
    QList<QString> streaming;
    for (int64_t t = 0; t < state.range(0); ++t) {
        ChatThread thread = conversation(2000);
        ids.append(thread.id());
        streaming.append(thread.items().last().id);
        driven.store->insertThread(std::move(thread));
    }
    size_t flushes = 0;
    for (auto _ : state) {
        for (qsizetype t = 0; t < ids.size(); ++t) {
            for (int i = 0; i < 4; ++i)
                driven.store->receiveEngineEvents({ChatEngineEvents::Delta{streaming[t], QStringLiteral("tok ünï 👍 ")}},
                                                  ids[t]);
        }
        flushes += driven.runDue();
    }
    state.SetItemsProcessed(int64_t(flushes));
}
BENCHMARK(BM_SeveralThreadsStreaming)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace
