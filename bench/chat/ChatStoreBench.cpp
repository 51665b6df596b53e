// What streamed text costs the chat store per applied batch, against the length of the
// thread it lands in: the item index finds the streaming item, and the batch edits the
// thread in place, so a long conversation should cost what a short one does.
//
// Threads are built like real ones: user prompts, answers of a few KB with mixed scripts
// and emoji, tool items with output, and one answer streaming at the end.
#include "chat/ChatStore.h"

#include <QTemporaryDir>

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

} // namespace
