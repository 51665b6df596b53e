// The window's profile saves and new chats over the real agent profile and chat stores.
#include "agents/profiles/AgentProfileStore.h"
#include "chat/ChatStore.h"
#include "ui/window/content/AgentProfileStoreSummaries.h"
#include "ui/window/content/ChatStoreSummaries.h"

#include "ContentRig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The constructor stands first, but the members below it are initialized before its body runs. The
// paths, the agent store and the profile summaries are therefore ready when the body builds the
// chat store, its summaries and the view, each needing the one before.
class ChatStoreSummariesTest : public ::testing::Test {
protected:
    ChatStoreSummariesTest()
    {
        QDir().mkpath(data);
        ChatStore::Options options;
        options.dataFolder = data;
        chats = std::make_unique<ChatStore>(QUrl::fromLocalFile(data + QStringLiteral("/chats.json")), std::move(options));
        summaries = std::make_unique<ChatStoreSummaries>(*chats, &profiles);
        ContentView::Environment env = rig.environment();
        env.profiles = &profiles;
        env.chats = summaries.get();
        view = std::make_unique<ContentView>(std::move(env));
    }

    // The ID must belong to a thread in the store, as the lookup is dereferenced unchecked. Tests
    // call this again after each step instead of keeping the reference, so they read the current
    // state.
    const ChatThread& thread(const QUuid& id) const { return *chats->threadWithID(id); }

    QTemporaryDir dir;
    test::ContentRig rig{dir.path()};
    QString data = dir.filePath(QStringLiteral("store"));
    QString agentsFile = data + QStringLiteral("/agents.json");
    AgentProfileStore agents{agentsFile};
    AgentProfileStoreSummaries profiles{agents};
    std::unique_ptr<ChatStore> chats;
    std::unique_ptr<ChatStoreSummaries> summaries;
    std::unique_ptr<ContentView> view;
};

TEST_F(ChatStoreSummariesTest, AProfileSaveMovesTheAgentsThreadsOnlyOnceItIsStored)
{
    AgentProfile scout = *agents.createProfile(QStringLiteral("Scout"), CodingAgent::claude, QStringLiteral("Look."));
    scout.defaultModel = QStringLiteral("opus");
    ASSERT_TRUE(agents.updateProfile(scout));
    // A summary has no model field, so the chat made from it can get "opus" only by looking up the
    // stored profile.
    const AgentProfileSummary summary = AgentProfileStoreSummaries::summaryOf(scout);

    ChatThread busy(CodingAgent::claude);
    busy.setProfileID(scout.id);
    ChatItem asked;
    asked.id = QStringLiteral("user-1");
    asked.kind = ChatItem::Kind::user;
    asked.text = QStringLiteral("Look around");
    busy.setItems({asked});
    // The state is set by hand and no process runs, which gives the engine change a turn to end.
    busy.setStatus(ChatThreadStatus::running);
    chats->insertThread(busy);
    const ChatThreadSummary draft = summaries->newAgentChat(summary);
    EXPECT_EQ(thread(draft.id).model(), QStringLiteral("opus")) << "the whole stored profile seeds the chat";
    // A second request gives back the same chat, since the first is still unused.
    EXPECT_EQ(summaries->newAgentChat(summary).id, draft.id);

    // A folder where the file goes fails the save, even for root.
    AgentProfileSummary edited = summary;
    edited.engine = CodingAgent::codex;
    ASSERT_TRUE(QFile::remove(agentsFile));
    ASSERT_TRUE(QDir().mkpath(agentsFile));
    // The save is refused, so both threads must stay on claude and the running one must not be
    // stopped.
    ASSERT_FALSE(view->saveAgentProfile(edited));
    EXPECT_EQ(thread(busy.id()).status(), ChatThreadStatus::running);
    EXPECT_EQ(thread(busy.id()).provider(), CodingAgent::claude);
    EXPECT_EQ(thread(draft.id).provider(), CodingAgent::claude);

    // rmdir removes only an empty folder, so this also shows that the failed save left nothing
    // inside it.
    ASSERT_TRUE(QDir().rmdir(agentsFile));
    ASSERT_TRUE(view->saveAgentProfile(edited));
    // Once the profile is stored the running turn cannot go on with the old engine: the thread
    // ends in error, the reason is its last item, and its provider is the new one.
    EXPECT_EQ(thread(busy.id()).status(), ChatThreadStatus::error);
    EXPECT_EQ(thread(busy.id()).items().constLast().text, ChatStore::kEngineChangedText);
    EXPECT_EQ(thread(busy.id()).provider(), CodingAgent::codex);
    EXPECT_EQ(thread(draft.id).provider(), CodingAgent::codex);
    EXPECT_FALSE(thread(draft.id).model()) << "the new tool does not list the old model";
}

} // namespace
