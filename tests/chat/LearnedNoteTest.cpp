// Notes an agent's changes leave in its chat: the note texts and items, and skill use read
// from the agent's own tool items against real skill folders in a temporary home.
#include "agents/mind/AgentMindStore.h"
#include "chat/ChatStore.h"
#include "chat/LearnedNote.h"

#include "ChatEventPrinters.h"
#include "ChatStoreFakes.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ChatEngineEvents;
using namespace qv::test;

namespace {

// Decodes as UTF-8 because some expected texts hold "·" and "…". Note that q("") is a present but
// empty string, which the cases below keep apart from an absent detail.
QString q(const char* text) { return QString::fromUtf8(text); }

// A fixed time, given both to the note builder and to the store, so that createdAt can be compared
// exactly.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
const QUuid kAgent = QUuid::fromString(q("{00000000-0000-4000-8000-00000000000a}"));
const QUuid kOther = QUuid::fromString(q("{00000000-0000-4000-8000-00000000000b}"));

TEST(LearnedNoteTextTest, EachKindReadsAsItsNote)
{
    using K = AgentMindChange::Kind;
    // Longer than a note shows: of 90 characters the first 79 are kept and "…" is added, 80 in
    // all.
    const QString longText = QString(90, QLatin1Char('m'));
    // The detail is treated differently by kind. A remembered note drops it; a skill or schedule
    // note leaves out its brackets or dot when the detail is empty or absent; a message note trims
    // it and keeps the colon even with nothing after it.
    struct Case {
        AgentMindChange change;
        QString text;
    } cases[] = {
        {{K::remembered, q("prefers tabs"), q("ignored")}, q("Remembered: prefers tabs")},
        {{K::updated, q("build notes"), q("with a detail")}, q("Updated memory: build notes")},
        {{K::forgot, q("old port"), {}}, q("Forgot: old port")},
        {{K::skillUsed, q("review"), q("read")}, q("Used skill review (read)")},
        {{K::skillUsed, q("review"), q("")}, q("Used skill review")},
        {{K::skillUsed, q("review"), {}}, q("Used skill review")},
        {{K::scheduled, q("nightly"), q("02:00")}, q("Scheduled: nightly · 02:00")},
        {{K::scheduled, q("nightly"), q("")}, q("Scheduled: nightly")},
        {{K::messaged, q("Scout"), q("  look at the build  ")}, q("Messaged Scout: look at the build")},
        {{K::messaged, q("Scout"), {}}, q("Messaged Scout: ")},
        {{K::messaged, q("Scout"), longText}, q("Messaged Scout: ") + longText.left(79) + q("…")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(learnedNoteText(c.change), c.text);
        // The id maker is passed in so that the id can be foretold: "learn-" and the first eight
        // hex digits of the UUID in upper case, so abcdef01 gives learn-ABCDEF01.
        const ChatItem note = learnedNoteItem(c.change, {}, [] { return QUuid::fromString(q("{abcdef01-0000-4000-8000-000000000000}")); }, kNow);
        EXPECT_EQ(note.id, q("learn-ABCDEF01"));
        EXPECT_EQ(note.kind, ChatItem::Kind::note);
        EXPECT_EQ(note.text, c.text);
        // Only a skill's note is titled, with the skill's name.
        EXPECT_EQ(note.title, c.change.kind == K::skillUsed ? std::optional(c.change.text) : std::nullopt);
        // The item keeps the detail as it was given. Trimming and cutting affect only the text, so
        // the message with spaces around it still has them here.
        EXPECT_EQ(note.detail, c.change.detail);
        EXPECT_EQ(note.toolName, std::nullopt);
        EXPECT_EQ(note.status, std::nullopt);
        EXPECT_FALSE(note.streaming);
        EXPECT_EQ(note.createdAt, kNow);
    }
}

// Runs a real store and a real mind store in a temporary folder. Members are destroyed in reverse
// order, so the chat store goes before the mind store it points to and before the timers, and the
// folder is removed last.
class SkillUseTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        minds = std::make_unique<AgentMindStore>(m_dir.filePath(q("Agents")));
        ChatStore::Options o;
        o.now = [] { return kNow; };
        // The fake timers hold scheduled work until a test fires them, so nothing is saved or
        // flushed behind a test's back.
        o.scheduleSaveWork = timers.work();
        o.scheduleDeltaWork = timers.work();
        o.minds = minds.get();
        store = std::make_unique<ChatStore>(QUrl::fromLocalFile(m_dir.filePath(q("chats.json"))), o);
        ChatThread agentThread(CodingAgent::claude, QUuid::createUuid(), kNow);
        // The profile id is what ties a chat to an agent and so to that agent's skills. The
        // general thread is left without one on purpose.
        agentThread.setProfileID(kAgent);
        ChatThread general(CodingAgent::claude, QUuid::createUuid(), kNow);
        store->insertThread(agentThread);
        store->insertThread(general);
        agentChat = agentThread.id();
        generalChat = general.id();
    }

    // Writes skills/<id>/SKILL.md in the agent's home; the mind store does not know yet.
    QString writeSkill(const QUuid& agent, const QString& id, const QString& name)
    {
        // The folder's name is the skill's id, while the name in the file's header is what notes
        // show. The tests keep the two different, as in "review" and "Code review", to tell which
        // one was used.
        const QString folder = minds->home(agent).skillsFolder() + QLatin1Char('/') + id;
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString file = folder + q("/SKILL.md");
        writeFile(file, (q("---\nname: ") + name + q("\ndescription: d\n---\nBody\n")).toUtf8());
        return file;
    }
    // Gives -1 for a skill the mind does not list, so that a missing skill is not mistaken for one
    // with no uses.
    qint64 uses(const QString& id)
    {
        for (const LearnedSkill& skill : minds->loadMind(kAgent).skills) {
            if (skill.id == id)
                return skill.uses;
        }
        return -1;
    }
    // Notes appear as their text and other items as their id in brackets, so a single comparison
    // checks both content and order. The thread must exist, as the pointer is not tested.
    QStringList notes(const QUuid& thread) const
    {
        QStringList out;
        for (const ChatItem& i : store->threadWithID(thread)->items())
            out << (i.kind == ChatItem::Kind::note ? i.text : q("[") + i.id + q("]"));
        return out;
    }

    // An item is a tool item unless a kind is given; the table below passes another kind to show
    // that the same text in a command item counts for nothing.
    static ChatItem tool(const QString& id, const QString& text, std::optional<QString> detail = {},
                         std::optional<QString> title = {}, ChatItem::Kind kind = ChatItem::Kind::tool)
    {
        ChatItem i;
        i.id = id;
        i.kind = kind;
        i.text = text;
        i.detail = std::move(detail);
        i.title = std::move(title);
        i.createdAt = kNow;
        return i;
    }

    QTemporaryDir m_dir;
    FakeTimers timers;
    std::unique_ptr<AgentMindStore> minds;
    std::unique_ptr<ChatStore> store;
    QUuid agentChat;
    QUuid generalChat;
};

TEST_F(SkillUseTest, AToolItemNamingOneOfTheAgentsSkillsNotesAndRecordsItsUse)
{
    const QString review = writeSkill(kAgent, q("review"), q("Code review"));
    // "rev" is there as a trap: it begins both "review" and "revert-all", so matching on a bare
    // prefix would wrongly count a use of it.
    writeSkill(kAgent, q("rev"), q("Revert"));
    const QString othersDeploy = writeSkill(kOther, q("deploy"), q("Deploy"));
    minds->loadMind(kAgent);

    // Text, detail and title are each searched. A match needs the skill file's path or a whole
    // /skills/<id>/ component, and the latter need not lie in the agent's own home, as the ~/x
    // case shows.
    struct Case {
        const char* name;
        ChatItem item;
        bool noted;
    } cases[] = {
        {"the skill file's path in the text", tool(q("t1"), q("cat ") + review), true},
        {"/skills/<id>/ in the detail", tool(q("t2"), q("ok"), q("Read ~/x/skills/review/notes.md")), true},
        {"the path in the title", tool(q("t3"), q(""), {}, q("Read ") + review), true},
        {"another agent's skill", tool(q("t4"), q("cat ") + othersDeploy), false},
        {"a longer id that starts with a skill's id", tool(q("t5"), q("ls /a/skills/revert-all/")), false},
        {"a skills folder alone", tool(q("t6"), q("ls /a/skills/")), false},
        {"a command item is not a tool item", tool(q("t7"), q("cat ") + review, {}, {}, ChatItem::Kind::command), false},
    };
    int noted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the event because items pile up from case to case. A noted case adds two,
        // the note and the tool item, and the others add one.
        const qsizetype before = store->threadWithID(agentChat)->items().size();
        store->receiveEngineEvents({Upsert{c.item}}, agentChat);
        const QList<ChatItem>& items = store->threadWithID(agentChat)->items();
        ASSERT_EQ(items.size(), before + (c.noted ? 2 : 1));
        EXPECT_EQ(items.last().id, c.item.id); // the note comes before its tool item
        if (c.noted) {
            ++noted;
            const ChatItem& note = items[items.size() - 2];
            EXPECT_EQ(note.text, q("Used skill Code review (read)"));
            EXPECT_EQ(note.title, q("Code review"));
            EXPECT_TRUE(note.id.startsWith(q("learn-")));
        }
    }
    // Three of the cases are noted, so three uses are expected, all of them for "review".
    EXPECT_EQ(uses(q("review")), noted);
    EXPECT_EQ(uses(q("rev")), 0);
    // A note is put in ahead of its tool item, which shifts positions. The store's index must
    // equal one built afresh from the list, or later lookups by id would hit the wrong item.
    EXPECT_EQ(ChatStoreProbe::itemIndex(*store, agentChat), makeItemIndex(store->threadWithID(agentChat)->items()));

    // A general chat's tools are nobody's skills.
    store->receiveEngineEvents({Upsert{tool(q("g"), q("cat ") + review)}}, generalChat);
    EXPECT_EQ(notes(generalChat), QStringList{q("[g]")});
    // Still three: the path does name a real skill, but this chat belongs to no agent, so the use
    // is not recorded.
    EXPECT_EQ(uses(q("review")), noted);
}

TEST_F(SkillUseTest, ASkillWrittenDuringTheTurnIsFoundThroughTheReload)
{
    // Loading before the skill is written matters. The mind store has by then read a home without
    // it, so the note below can come only from a second look at the folder.
    minds->loadMind(kAgent);
    const QString fresh = writeSkill(kAgent, q("fresh"), q("Fresh"));
    store->receiveEngineEvents({Upsert{tool(q("t1"), q("cat ") + fresh)}}, agentChat);
    EXPECT_EQ(notes(agentChat), (QStringList{q("Used skill Fresh (read)"), q("[t1]")}));
    EXPECT_EQ(uses(q("fresh")), 1);
}

// Nothing is merged or remembered between tool items: two items that read the same file give two
// notes and two uses.
TEST_F(SkillUseTest, EveryUpsertNamingASkillCountsAnotherUse)
{
    const QString review = writeSkill(kAgent, q("review"), q("Code review"));
    store->receiveEngineEvents({Upsert{tool(q("t1"), q("cat ") + review)}}, agentChat);
    store->receiveEngineEvents({Upsert{tool(q("t2"), q("cat ") + review)}}, agentChat);
    EXPECT_EQ(notes(agentChat), (QStringList{q("Used skill Code review (read)"), q("[t1]"),
                                            q("Used skill Code review (read)"), q("[t2]")}));
    EXPECT_EQ(uses(q("review")), 2);
    // Looks at the file itself, since the count has to be written into the skill's header and not
    // just held in memory. It is stored as a quoted string.
    EXPECT_TRUE(readAll(review).contains("uses: \"2\"")) << readAll(review).toStdString();
}

TEST_F(SkillUseTest, ChangesFromTheAgentsToolsAreNotedInTurn)
{
    // This text is only queued, and the test fires no timer. The store has to flush it when the
    // first change arrives, or [r] would come after the notes.
    store->receiveEngineEvents({Delta{q("r"), q("Working")}}, agentChat);
    store->deliverLearnedChange({AgentMindChange::Kind::remembered, q("prefers tabs"), {}}, agentChat);
    store->deliverLearnedChange({AgentMindChange::Kind::messaged, q("Scout"), q("done")}, agentChat);
    // The queued text came first, so the notes follow the answer they belong to.
    EXPECT_EQ(notes(agentChat), (QStringList{q("[r]"), q("Remembered: prefers tabs"), q("Messaged Scout: done")}));
    EXPECT_EQ(store->threadWithID(agentChat)->items()[0].text, q("Working"));
}

} // namespace
