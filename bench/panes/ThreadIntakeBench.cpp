// The cost of a streamed reply reaching a thread pane: one frame's deltas taken in and
// applied as one batch, the way a tool streams, on threads of growing length. Deltas are
// 8 to 40 bytes of mixed text (accents, CJK, emoji and markup), as the tools print them.
#include "panes/store/ThreadSession.h"

#include <benchmark/benchmark.h>


using namespace qv;

namespace {

std::shared_ptr<ThreadSessionServices> benchServices(std::function<void()>& pendingFlush)
{
    auto s = std::make_shared<ThreadSessionServices>();
    s->now = [] { return QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC); };
    s->newID = [] { return QUuid::createUuid(); };
    s->singleShot = [&pendingFlush](std::chrono::microseconds, std::function<void()> fire) {
        pendingFlush = std::move(fire);
    };
    s->makeEngine = [](CodingAgent) -> std::unique_ptr<ThreadPaneEngine> { return nullptr; };
    return s;
}

ChatThread threadOf(qsizetype items)
{
    ChatThread thread(CodingAgent::claude);
    QList<ChatItem> list;
    list.reserve(items);
    for (qsizetype i = 0; i < items; ++i) {
        ChatItem item;
        item.id = QStringLiteral("item-%1").arg(i);
        item.kind = i % 2 ? ChatItem::Kind::assistant : ChatItem::Kind::user;
        item.text = QString(400, QLatin1Char('x'));
        list.append(std::move(item));
    }
    thread.setItems(std::move(list));
    return thread;
}

// One frame: `deltas` deltas of the streaming reply, then the flush.
void BM_StreamedFrame(benchmark::State& state)
{
    const qsizetype items = state.range(0);
    const int deltas = int(state.range(1));
    const QStringList pieces{QStringLiteral("Hello "), QStringLiteral("caf\u00e9 na\u00efve "),
                             QStringLiteral("\u6f22\u5b57\u304b\u306a "), QStringLiteral("\U0001F680 ship it "),
                             QStringLiteral("`code` **bold** [link](https://example.com) ")};
    std::function<void()> flush;
    Workspace workspace;
    workspace.path = QStringLiteral("/tmp/bench-workspace");
    ThreadSession session(workspace, QUuid::createUuid(), threadOf(items), CodingAgent::claude, QString(),
                          benchServices(flush));
    qsizetype applied = 0;
    int replies = 0;
    QString replyID = QStringLiteral("reply-0");
    for (auto _ : state) {
        for (int i = 0; i < deltas; ++i)
            session.receive(ChatEngineEvents::Delta{replyID, pieces[i % pieces.size()]});
        std::exchange(flush, {})();
        applied += deltas;
        // A long reply starts the next one, so every round appends to a reply of real size.
        if (session.thread().items().last().text.size() > 200'000)
            replyID = QStringLiteral("reply-%1").arg(++replies);
    }
    state.counters["deltas/s"] = benchmark::Counter(double(applied), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamedFrame)->ArgsProduct({{0, 2'000, 20'000}, {1, 50}})->Unit(benchmark::kMicrosecond);

} // namespace
