// Following one thread: one stream per id, readers that wake only for their own thread,
// the fallback while the store does not hold the thread, and the stream's wrap.
#include "chat/ChatStore.h"
#include "chat/ChatStreamReader.h"
#include "chat/ChatThreadStream.h"

#include "ChatApprovalFixtures.h"
#include "ChatStoreFakes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace qv;
using namespace qv::ChatEngineEvents;
using qv::test::approval;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

ChatThread titled(const char* title)
{
    ChatThread thread(CodingAgent::claude);
    thread.setTitle(q(title));
    return thread;
}

class ChatThreadStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        store = std::make_unique<ChatStore>(QUrl::fromLocalFile(m_dir.filePath(q("chats.json"))));
        store->insertThread(titled("one"));
        store->insertThread(titled("two"));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ChatStore> store;
};

TEST_F(ChatThreadStreamTest, OneStreamPerIdForTheStoresLifetime)
{
    const QUuid id = store->threads()[0].id();
    ChatThreadStream* stream = store->threadStream(id);
    EXPECT_EQ(stream->version(), 0u);
    EXPECT_EQ(store->threadStream(id), stream);
    const QUuid unknown = QUuid::createUuid(); // any id is accepted
    EXPECT_NE(store->threadStream(unknown), stream);
    EXPECT_EQ(store->threadStream(unknown), store->threadStream(unknown));
}

TEST_F(ChatThreadStreamTest, TheLargestVersionMovesOnToZero)
{
    ChatThreadStream stream(nullptr, std::numeric_limits<quint64>::max());
    QSignalSpy moved(&stream, &ChatThreadStream::versionChanged);
    stream.advance();
    EXPECT_EQ(stream.version(), 0u);
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(ChatThreadStreamTest, ReadersWakeForTheirOwnThreadOnly)
{
    const QUuid one = store->threads()[1].id();
    const QUuid two = store->threads()[0].id();
    ChatStreamReader first;
    first.setStore(store.get());
    first.setThreadIDText(store->threads()[1].id().toString(QUuid::WithoutBraces).toUpper());
    ChatStreamReader second;
    second.setStore(store.get());
    second.setThreadID(two);
    EXPECT_EQ(first.threadID(), one);
    EXPECT_EQ(first.title(), q("one"));
    QSignalSpy firstWoke(&first, &ChatStreamReader::threadChanged);
    QSignalSpy secondWoke(&second, &ChatStreamReader::threadChanged);

    // Text alone: only the stream of its thread moves.
    store->applyEvent({Delta{q("r"), q("hi")}}, one);
    EXPECT_EQ(firstWoke.count(), 1);
    EXPECT_EQ(secondWoke.count(), 0);
    EXPECT_EQ(first.itemCount(), 1);
    EXPECT_EQ(first.thread()->items()[0].text, q("hi"));

    // Any other change also tells the store's observers; the other reader sees its own
    // thread unchanged and stays quiet.
    store->applyEvent({ApprovalOpened{approval("a")}}, one);
    EXPECT_EQ(secondWoke.count(), 0);
    EXPECT_EQ(first.status(), q("waiting"));
    store->insertThread(titled("three"));
    EXPECT_EQ(secondWoke.count(), 0);
    EXPECT_EQ(second.title(), q("two"));
}

TEST_F(ChatThreadStreamTest, AReaderShowsItsFallbackWhileTheStoreLacksTheThread)
{
    ChatThread gone = titled("archived copy");
    ChatStreamReader reader;
    reader.setFallback(gone);
    reader.setStore(store.get());
    reader.setThreadID(gone.id());
    EXPECT_TRUE(reader.showsFallback());
    EXPECT_EQ(reader.title(), q("archived copy"));

    QSignalSpy woke(&reader, &ChatStreamReader::threadChanged);
    gone.setTitle(q("restored"));
    store->insertThread(gone, 1);
    EXPECT_EQ(woke.count(), 1);
    EXPECT_FALSE(reader.showsFallback());
    EXPECT_EQ(reader.title(), q("restored"));

    ChatStreamReader nothing;
    EXPECT_EQ(nothing.thread(), nullptr);
    EXPECT_EQ(nothing.status(), QString());
}

} // namespace
