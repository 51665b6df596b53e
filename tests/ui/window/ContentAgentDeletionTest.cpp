// Deleting an agent from the window over the real stores in a temp folder: the profile is
// saved away first, then its chats, home, routines and messages go, each failure named.
#include "agents/messaging/AgentMessageRouter.h"
#include "agents/messaging/AgentMessageStore.h"
#include "agents/mind/AgentMindStore.h"
#include "agents/profiles/AgentProfileStore.h"
#include "app/store/JSONCodec.h"
#include "automation/RoutineStore.h"
#include "chat/ArchivedChatStore.h"
#include "chat/ChatStore.h"
#include "ui/window/content/AgentMindStoreHomes.h"
#include "ui/window/content/AgentProfileStoreSummaries.h"
#include "ui/window/content/ChatStoreSummaries.h"

#include "ContentRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Makes the parent folders too, so callers can name a path in a folder that does not exist yet. A
// failed ASSERT here returns from this helper alone; the calling test goes on.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Runs deletions against real stores that all live under one temp folder. The view's environment
// holds plain pointers to these members, so the view is declared last and destroyed first.
class AgentDeletion : public ::testing::Test {
protected:
    // The old value is saved in the initializer list, before the body overwrites the variable. All
    // stores are already built by then, so the redirected trash depends on the variable being read
    // when something is trashed.
    AgentDeletion() : m_savedData(qgetenv("XDG_DATA_HOME"))
    {
        // The desktop trash of this test: beside the homes, on the same disk.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg")).toUtf8());
        QDir().mkpath(dir.filePath(QStringLiteral("xdg")));
        QDir().mkpath(dir.filePath(QStringLiteral("homes")));
        QDir().mkpath(data);
        ChatStore::Options options;
        options.dataFolder = data;
        chats = std::make_unique<ChatStore>(QUrl::fromLocalFile(data + QStringLiteral("/chats.json")), std::move(options));
        chatSummaries = std::make_unique<ChatStoreSummaries>(*chats, &profiles);

        // Two agents with different engines: one to delete and one whose data shows that a
        // deletion stays within its own agent.
        scout = *agents.createProfile(QStringLiteral("Scout"), CodingAgent::claude, QStringLiteral("Look."));
        pilot = *agents.createProfile(QStringLiteral("Pilot"), CodingAgent::codex, QStringLiteral("Fly."));

        ContentView::Environment env = rig.environment();
        env.profiles = &profiles;
        env.chats = chatSummaries.get();
        env.minds = &homes;
        env.routines = &routines;
        env.messageRouter = &router;
        view = std::make_unique<ContentView>(std::move(env));
    }
    // The environment belongs to the whole process, so the value is put back for later tests.
    ~AgentDeletion() override { qputenv("XDG_DATA_HOME", m_savedData); }

    // With no name this is the trash folder itself; with "files/x" it is xdg/Trash/files/x under
    // the temp folder.
    QString trash(const QString& name = {}) const
    {
        return dir.filePath(QStringLiteral("xdg/Trash")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }
    QString homeOf(const AgentProfile& agent) const { return minds.home(agent.id).root; }

    // A thread of the agent whose turn is running, as a stand-in tool would leave it.
    QUuid runningThread(const AgentProfile& agent)
    {
        ChatThread busy(CodingAgent::claude);
        busy.setProfileID(agent.id);
        ChatItem asked;
        asked.id = QStringLiteral("user-1");
        asked.kind = ChatItem::Kind::user;
        asked.text = QStringLiteral("Look around");
        busy.setItems({asked});
        busy.setStatus(ChatThreadStatus::running);
        chats->insertThread(busy);
        return busy.id();
    }
    void giveRoutine(const AgentProfile& agent)
    {
        Routine r;
        r.id = QUuid::createUuid();
        r.agentID = agent.id;
        r.name = agent.name + QStringLiteral(" digest");
        r.prompt = QStringLiteral("Sum up.");
        r.cadence = RoutineCadence::clock(9, 0);
        r.createdAt = QDateTime::currentDateTimeUtc();
        // The first run is a day away, so the routine does not come due during a test.
        r.nextRunAt = r.createdAt.addDays(1);
        ASSERT_TRUE(routines.create(r));
    }
    // Appends straight to the message store and does not go through the router, so the test
    // controls exactly which messages exist.
    void sendMessage(const AgentProfile& from, const AgentProfile& to)
    {
        AgentMessage m;
        m.id = QUuid::createUuid();
        m.from = AgentMessage::Party::agent(from.id);
        m.fromName = from.name;
        m.to = to.id;
        m.text = QStringLiteral("hello");
        m.createdAt = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(messageStore.append(m));
    }
    // One entry per routine in store order, so an agent with two routines would appear twice.
    // Comparing the whole list checks both who is left and how many.
    QList<QUuid> routineAgents() const
    {
        QList<QUuid> out;
        for (const Routine& r : routines.routines())
            out << r.agentID;
        return out;
    }
    void select(const AgentProfile& agent) { view->setSelectedAgentID(uuidText(agent.id)); }
    // Takes the two steps of the dialog: name the agent, then confirm. The outcome is left to the
    // caller, who reads the notice and the stores.
    void askToDelete(const AgentProfile& agent)
    {
        view->setDeletingAgent(AgentProfileStoreSummaries::summaryOf(agent));
        view->confirmAgentDeletion();
        EXPECT_FALSE(view->deletionPending()) << "the dialog is let go whatever the outcome";
    }

    // First, because the paths and stores below are made from it, and last to be destroyed, after
    // everything that uses files in it.
    QTemporaryDir dir;
    QByteArray m_savedData;
    test::ContentRig rig{dir.path()};
    QString data = dir.filePath(QStringLiteral("store"));
    QString agentsFile = data + QStringLiteral("/agents.json");
    AgentProfileStore agents{agentsFile};
    AgentProfileStoreSummaries profiles{agents};
    std::unique_ptr<ChatStore> chats;
    std::unique_ptr<ChatStoreSummaries> chatSummaries;
    AgentMindStore minds{dir.filePath(QStringLiteral("homes"))};
    AgentMindStoreHomes homes{minds};
    RoutineStore routines{data + QStringLiteral("/routines.json")};
    AgentMessageStore messageStore{data + QStringLiteral("/messages.json")};
    AgentMessageRouter router{messageStore, std::chrono::milliseconds(100)};
    AgentProfile scout;
    AgentProfile pilot;
    std::unique_ptr<ContentView> view;
};

TEST_F(AgentDeletion, TheProfileGoesFirstThenChatsHomeRoutinesAndMessages)
{
    const QUuid busy = runningThread(scout);
    // Pilot's thread, routine and own message are the controls: each has to survive Scout's
    // deletion.
    const QUuid other = runningThread(pilot);
    // Lays out the home, including the skills folder that the link below is put into.
    homes.prepareHome(homeOf(scout));
    writeText(homeOf(scout) + QStringLiteral("/MEMORY.md"), "- likes tea\n");
    // A skill linked in from elsewhere: the trash takes the link, never what it points at.
    const QString shared = dir.filePath(QStringLiteral("shared-skill"));
    writeText(shared + QStringLiteral("/SKILL.md"), "# Shared\n");
    ASSERT_TRUE(QFile::link(shared, homeOf(scout) + QStringLiteral("/skills/shared")));
    giveRoutine(scout);
    giveRoutine(pilot);
    sendMessage(pilot, scout);
    // From Pilot to Pilot, so it does not involve Scout and is the one message expected to remain.
    sendMessage(pilot, pilot);
    select(scout);

    QStringList order;
    // Makes a slot that notes its step, folding repeats in a row into one: signals profiles,
    // chats, chats, home give profiles, chats, home. A step that comes back later is noted again,
    // so work done out of turn would still show in the list.
    const auto note = [&order](const char* step) {
        return [&order, step] {
            if (order.isEmpty() || order.constLast() != QLatin1String(step))
                order << QLatin1String(step);
        };
    };
    QObject::connect(&agents, &AgentProfileStore::profilesChanged, note("profiles"));
    QObject::connect(chats.get(), &ChatStore::threadsChanged, note("chats"));
    QObject::connect(&minds, &AgentMindStore::mindsChanged, note("home"));
    QObject::connect(&routines, &RoutineStore::routinesChanged, note("routines"));
    QObject::connect(&messageStore, &AgentMessageStore::messagesChanged, note("messages"));
    minds.loadMind(scout.id);
    // Drops what the setup itself signalled, so the list holds the deletion's steps alone.
    order.clear();

    askToDelete(scout);
    // The profile save can be refused, so it has to come before the steps that remove things. This
    // compares the full sequence, so a missing or extra step fails as well.
    EXPECT_EQ(order, QStringList({"profiles", "chats", "home", "routines", "messages"}));
    EXPECT_EQ(view->deletionNotice(), QString());

    // A second store on the same file shows that the removal was saved and not just applied in
    // memory.
    AgentProfileStore reread(agentsFile);
    ASSERT_EQ(reread.profiles().size(), 1);
    EXPECT_EQ(reread.profiles().first().id, pilot.id);

    EXPECT_EQ(chats->threadWithID(busy), nullptr);
    EXPECT_FALSE(chats->isTurnActive(busy)) << "the running turn was stopped";
    // The chat is gone from the open threads but must turn up in the archive under the same ID.
    bool archived = false;
    for (const ArchivedChat& entry : chats->archive().entries())
        archived = archived || entry.id() == busy;
    EXPECT_TRUE(archived);
    EXPECT_NE(chats->threadWithID(other), nullptr) << "another agent's chat stays";

    // The trashed item is looked up by the home folder's own name.
    const QString name = QFileInfo(homeOf(scout)).fileName();
    EXPECT_FALSE(QFileInfo::exists(homeOf(scout)));
    EXPECT_TRUE(QFileInfo::exists(trash("files/" + name) + QStringLiteral("/MEMORY.md")));
    // A desktop trash keeps each item under files and a matching .trashinfo record under info.
    EXPECT_TRUE(QFileInfo::exists(trash("info/" + name + ".trashinfo")));
    // Still a link after the move, so the shared folder was not copied into the trash.
    EXPECT_TRUE(QFileInfo(trash("files/" + name) + QStringLiteral("/skills/shared")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/SKILL.md"))) << "the linked skill's target is intact";

    EXPECT_EQ(routineAgents(), QList<QUuid>({pilot.id}));
    // Looks at both ends of each message, since one sent by Scout would have to go as well as one
    // sent to it.
    for (const AgentMessage& m : messageStore.messages())
        EXPECT_TRUE(m.to != scout.id && !m.from.isAgent(scout.id));
    EXPECT_EQ(messageStore.messages().size(), 1);
    // The selected agent is gone, so the selection passes to the one that remains.
    EXPECT_EQ(view->selectedAgentID(), uuidText(pilot.id));
}

// A refused save of the profiles keeps the agent whole: nothing else was touched.
TEST_F(AgentDeletion, AFailedProfileSaveChangesNothingElse)
{
    const QUuid busy = runningThread(scout);
    homes.prepareHome(homeOf(scout));
    giveRoutine(scout);
    sendMessage(pilot, scout);
    select(scout);
    // A folder at the file's path makes the next save fail, while the store still holds both
    // agents in memory.
    ASSERT_TRUE(QFile::remove(agentsFile));
    ASSERT_TRUE(QDir().mkpath(agentsFile));

    askToDelete(scout);
    EXPECT_TRUE(view->deletionNotice().startsWith(QStringLiteral("Couldn't save your agents: ")))
        << view->deletionNotice().toStdString();
    // Both agents are still listed, so the removal was not kept in memory after the save failed.
    EXPECT_EQ(agents.profiles().size(), 2);
    ASSERT_NE(chats->threadWithID(busy), nullptr);
    EXPECT_EQ(chats->threadWithID(busy)->status(), ChatThreadStatus::running);
    // prepareHome made this file, as the test wrote none, and it is still in place.
    EXPECT_TRUE(QFileInfo::exists(homeOf(scout) + QStringLiteral("/MEMORY.md")));
    EXPECT_EQ(routineAgents(), QList<QUuid>({scout.id}));
    EXPECT_EQ(messageStore.messages().size(), 1);
    // Scout still exists, so the selection has no reason to move.
    EXPECT_EQ(view->selectedAgentID(), uuidText(scout.id));

    // The notice stays until it is dismissed, and dismissing it leaves an empty text.
    view->dismissDeletionNotice();
    EXPECT_EQ(view->deletionNotice(), QString());
}

// The trash cannot be made (a file stands where it goes): the home stays and the notice
// says where, while the rest of the deletion still happens.
TEST_F(AgentDeletion, AFailedTrashLeavesTheHomeAndNamesIt)
{
    homes.prepareHome(homeOf(scout));
    giveRoutine(scout);
    // The trash root is now a plain file, so no files or info folder can be made inside it.
    writeText(trash(), "not a folder");
    // Confirms the home was there beforehand, so finding it after the deletion means it was left
    // in place.
    ASSERT_TRUE(QFileInfo::exists(homeOf(scout) + QStringLiteral("/MEMORY.md")));

    askToDelete(scout);
    EXPECT_TRUE(QFileInfo::exists(homeOf(scout) + QStringLiteral("/MEMORY.md")));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("files"))))
        << "nothing was trashed into the working directory";
    // The whole sentence is compared, because the path in it is how the user finds the folder left
    // behind.
    EXPECT_EQ(view->deletionNotice(),
              QStringLiteral("\"Scout\" was deleted, but its memory and skills could not be moved to the trash and "
                             "stay in %1.")
                  .arg(homeOf(scout)));
    // Pilot is the one left: the failed trash does not bring Scout back, and the routines, which
    // come after the home, are still removed.
    EXPECT_EQ(agents.profiles().size(), 1);
    EXPECT_TRUE(routines.routines().isEmpty());
}

TEST_F(AgentDeletion, TheSelectionMovesOnlyOffTheDeletedAgent)
{
    select(scout);
    askToDelete(pilot);
    EXPECT_EQ(view->selectedAgentID(), uuidText(scout.id)) << "deleting another agent leaves the selection";
    askToDelete(scout);
    EXPECT_EQ(view->selectedAgentID(), QString()) << "the last agent gone leaves it empty";
    // The stored setting must be present and empty. The fallback "unset" would appear if the key
    // were missing, which an empty fallback would hide.
    EXPECT_EQ(rig.defaults.textValue(QStringLiteral("qvone.selectedAgentProfile")).value_or("unset"), QString());

    // Cancel deletes nothing.
    const AgentProfile third = *agents.createProfile(QStringLiteral("Third"), CodingAgent::claude, QString());
    // This only opens the question. The agent is named in the title until the dialog is confirmed
    // or cancelled.
    view->setDeletingAgent(AgentProfileStoreSummaries::summaryOf(third));
    EXPECT_EQ(view->deletionTitle(), QStringLiteral("Delete \"Third\"?"));
    view->cancelAgentDeletion();
    EXPECT_FALSE(view->deletionPending());
    // With no agent pending the title falls back to its general wording.
    EXPECT_EQ(view->deletionTitle(), QStringLiteral("Delete agent?"));
    // Scout and Pilot were deleted above, so the one profile is Third, still there after the
    // cancel.
    EXPECT_EQ(agents.profiles().size(), 1);
}

} // namespace
