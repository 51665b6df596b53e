// A view follows one chat thread through the reader it declares in QML: its bindings move
// with streamed text and fall back to the copy the view holds when the store lacks it.
#include "chat/ChatStore.h"
#include "chat/ChatStreamReader.h"

#include "support/ViewHarness.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ChatEngineEvents;
using qv::test::ViewHarness;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

TEST(ChatStreamReaderViewTest, BindingsFollowTheThreadAndItsFallback)
{
    QTemporaryDir dir;
    ChatStore store(QUrl::fromLocalFile(dir.filePath(q("chats.json"))));
    ChatThread thread(CodingAgent::codex);
    thread.setTitle(q("Fix the build"));
    store.insertThread(thread);

    ViewHarness harness(QSize(200, 40));
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Qv.Chat
Text {
    id: view
    required property ChatStore chatStore
    required property string threadID
    text: reader.title + "|" + reader.status + "|" + reader.itemCount + "|" + reader.showsFallback
    ChatStreamReader { id: reader; objectName: "reader"; store: chatStore; threadID: view.threadID }
}
)",
                             {{q("chatStore"), QVariant::fromValue(&store)},
                              {q("threadID"), thread.id().toString(QUuid::WithoutBraces)}}))
        << harness.errors().toStdString();
    QObject* root = harness.root();
    EXPECT_EQ(root->property("text").toString(), q("Fix the build|idle|0|false"));

    store.applyEvent({Delta{q("r"), q("Looking")}}, thread.id());
    EXPECT_EQ(root->property("text").toString(), q("Fix the build|idle|1|false"));

    // Another thread id: the store does not hold it, so the view's own copy shows.
    auto* reader = qobject_cast<ChatStreamReader*>(harness.find(q("reader")));
    ASSERT_TRUE(reader);
    ChatThread copy(CodingAgent::claude);
    copy.setTitle(q("Archived"));
    reader->setFallback(copy);
    reader->setThreadID(copy.id());
    EXPECT_EQ(root->property("text").toString(), q("Archived|idle|0|true"));
}

} // namespace
