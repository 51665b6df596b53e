// The chat the window chose, over the signed-in body the app builds: whatever opens a chat
// ("+" on an agent's row, a notification, the Routines page) is the chat the agent screen
// shows and the one its composer sends to, and a pick on the screen is the window's choice.
#include "../../panes/store/StoreTestSupport.h"
#include "agents/chats/AgentChatModel.h"
#include "agents/pane/AgentPaneModel.h"
#include "agents/profiles/AgentProfileStore.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "chat/ChatStore.h"
#include "chat/ComposerViewModel.h"
#include "ui/window/AppSession.h"
#include "ui/window/content/AgentProfileStoreSummaries.h"
#include "ui/window/content/ContentView.h"
#include "ui/window/layout/ContentBody.h"
#include "ui/window/layout/SignedInContent.h"

#include "support/EventLoopWait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

TEST(SelectedAgentChat, TheWindowsChoiceIsTheChatShownAndTheOneTheComposerSendsTo)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(q("data"));
    Preferences defaults(dir.filePath(q("preferences.json")));
    WorkspaceStore workspaces(data);
    AgentProfileStore agents(data + q("/agents.json"));
    AgentProfileStoreSummaries profiles(agents);
    const AgentProfileSummary scout = *profiles.createProfile(q("Scout"), CodingAgent::claude, q("Look."));
    const AgentProfileSummary pilot = *profiles.createProfile(q("Pilot"), CodingAgent::claude, q("Fly."));

    AppSession::Stores stores;
    stores.workspaceStore = &workspaces;
    stores.profileStore = &profiles;
    stores.terminals = std::make_shared<test::FakeTerminalFactory>();
    stores.sessionSnapshotPath = data + q("/session.json");
    stores.defaults = &defaults;
    AppSession session(stores);
    ContentView::Environment environment = ContentView::environmentOf(session);
    environment.defaults = &defaults;
    ContentView content(environment);
    ChatStore* chats = session.ownChats();
    ASSERT_NE(chats, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return chats->isHydrated(); }));
    const auto window = std::make_unique<SignedInContent>(session, content);
    auto* pane = qobject_cast<AgentPaneModel*>(window->body().agentPane());
    ASSERT_NE(pane, nullptr);
    auto* shown = qobject_cast<AgentChatModel*>(pane->chatModel());
    ASSERT_NE(shown, nullptr);

    // Chats the builder has written in, so none is an empty draft that a new one replaces.
    const auto writtenChat = [&](const AgentProfileSummary& agent, const char* said) {
        ChatThread thread = chats->createAgentThread(*agents.lookUpProfile(agent.id));
        ChatItem item;
        item.id = q("user-1");
        item.kind = ChatItem::Kind::user;
        item.text = q(said);
        thread.setItems({item});
        chats->replaceThread(thread);
        return thread.id();
    };
    const QUuid scoutsOlder = writtenChat(scout, "Look at the logs.");
    const QUuid pilotsOlder = writtenChat(pilot, "Fly to main.");
    const QUuid pilotsOldest = writtenChat(pilot, "Check the tests.");

    // Both sides hold the same chat, and it is a stored chat of the agent shown.
    const auto expectShown = [&](const AgentProfileSummary& agent, const QUuid& thread) {
        EXPECT_EQ(content.selectedAgentThreadID(), std::optional(thread));
        EXPECT_EQ(shown->selectedThreadID(), std::optional(thread));
        ASSERT_NE(shown->selectedThread(), nullptr);
        EXPECT_EQ(shown->selectedThread()->id(), thread);
        ASSERT_TRUE(shown->profile().has_value());
        EXPECT_EQ(shown->profile()->id, agent.id);
    };

    {
        SCOPED_TRACE("\"+\" on Scout's row");
        content.newAgentChat(scout);
        ASSERT_TRUE(content.selectedAgentThreadID().has_value());
        const QUuid made = *content.selectedAgentThreadID();
        EXPECT_NE(made, scoutsOlder);
        EXPECT_TRUE(chats->threadWithID(made)->items().isEmpty()) << "a new chat, not the newest one";
        expectShown(scout, made);
    }
    {
        SCOPED_TRACE("a notification opens an older chat of another agent");
        content.openAgentChat(pilot.id, pilotsOldest);
        expectShown(pilot, pilotsOldest);
    }
    {
        SCOPED_TRACE("the Routines page opens a chat of the agent already shown");
        content.openAgentChat(pilot.id, pilotsOlder);
        expectShown(pilot, pilotsOlder);
    }
    {
        SCOPED_TRACE("a pick in the screen's own list");
        shown->selectThread(pilotsOldest.toString(QUuid::WithoutBraces));
        expectShown(pilot, pilotsOldest);
    }

    // The composer sends to the chat on screen and nowhere else.
    shown->composer()->setDraft(q("Ship it"));
    shown->composer()->submit();
    const auto saidIn = [&](const QUuid& id) {
        QStringList out;
        for (const ChatItem& item : chats->threadWithID(id)->items())
            if (item.kind == ChatItem::Kind::user)
                out << item.text;
        return out;
    };
    EXPECT_EQ(saidIn(pilotsOldest), (QStringList{q("Check the tests."), q("Ship it")}));
    EXPECT_EQ(saidIn(pilotsOlder), QStringList{q("Fly to main.")});
    EXPECT_EQ(saidIn(scoutsOlder), QStringList{q("Look at the logs.")});
    chats->stopTurn(pilotsOldest);
}

} // namespace
} // namespace qv
