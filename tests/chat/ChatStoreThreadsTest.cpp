// Making, reusing and discarding chats, the user's changes to a thread's settings, and an
// agent's threads following its saved profile, over fake engines and a recording archive.
#include "agents/profiles/AgentProfile.h"
#include "chat/ChatEngineProfile.h"
#include "chat/ChatStore.h"
#include "chat/ChatTurnRequest.h"
#include "chat/ComposerDraftStore.h"
#include "chat/LocalFileAttachment.h"

#include "ChatApprovalFixtures.h"
#include "ChatStoreFakes.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ChatEngineEvents;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Creation time of the threads that addThread builds. The fixture's clock starts one day later, so
// a time the store stamps from its clock cannot be mistaken for this one.
const QDateTime kEpoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

ChatProviderOptionSelection option(const char* id, const char* value)
{
    return {q(id), ChatProviderOptionValue::string(q(value))};
}

// One item is what separates a started conversation from an empty draft, so tests put this into a
// thread to take it out of reach of reuse, discarding and provider switches. The id is fixed,
// which suits threads that hold a single such item.
ChatItem userItem(const char* text)
{
    ChatItem item;
    item.id = q("user-1");
    item.kind = ChatItem::Kind::user;
    item.text = q(text);
    return item;
}

// Gives each test a hydrated store whose surroundings it can steer and read back. Tests act
// through `store`, look at the result with thread(), and read `archive->saves` to learn whether a
// change was written at once. Engines, timers and composer drafts belong to the fixture, so they
// carry on when makeStore() replaces the store in the middle of a test.
class ChatStoreThreadsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // makeStore() builds its paths from `data`, so the folder has to be set and created before
        // the store is.
        data = dir.filePath(q("data"));
        QDir().mkpath(data);
        profile = AgentProfile(QUuid::createUuid(), q("Scout"));
        profile.setPlaces({dir.filePath(q("repo"))});
        store = makeStore();
    }

    // Builds a store over a new empty archive and returns it ready for use. The `archive` member
    // is replaced as well, so after a second call it refers to the newest store's archive, and
    // counts of saves start again from zero.
    std::unique_ptr<ChatStore> makeStore()
    {
        archive = std::make_shared<FakeArchive>();
        ChatStore::Options o;
        o.sqliteArchive = archive;
        o.engineFactory = engines.factory();
        // The lambda reads the member on each call, so a test moves the store's time just by
        // assigning `clock`.
        o.now = [this] { return clock; };
        // Delayed saves and delta work both go to the fake timers, which no test in this fixture
        // fires. The saves found in the archive are therefore ones the store made without waiting
        // for a delay.
        o.scheduleSaveWork = timers.work();
        o.scheduleDeltaWork = timers.work();
        o.dataFolder = data;
        // Through these two callbacks the store learns whether a thread has unsent composer
        // content and drops that content with the thread. Both look into the fixture's `drafts`,
        // so a test sets up unsent text by writing there directly.
        o.holdsComposerDraft = [this](const QUuid& id) { return drafts.drafts().contains(id); };
        o.removeComposerDraft = [this](const QUuid& id) { drafts.removeDraft(id); };
        auto made = std::make_unique<ChatStore>(QUrl::fromLocalFile(data + q("/chats.json")), std::move(o));
        // The load has to be answered before the wait, since the store becomes hydrated only after
        // its archive has replied. Saves recorded up to that point are then cleared, so tests
        // count just their own.
        archive->answerLoad({});
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns one.
        EXPECT_TRUE(waitFor([&] { return made->isHydrated(); }));
        archive->saves.clear();
        return made;
    }

    // Puts a thread straight into the store with the given status; no engine is started, so a
    // "running" thread made here has no child behind it. The defaults give an idle thread without
    // items, which counts as an empty draft. Later insertions stand nearer the front of the list,
    // and inserting saves nothing at once; several tests depend on both.
    QUuid addThread(std::optional<QUuid> owner, CodingAgent provider = CodingAgent::claude,
                    ChatThreadStatus status = ChatThreadStatus::idle, bool withItem = false)
    {
        ChatThread t(provider, QUuid::createUuid(), kEpoch);
        t.setProfileID(owner);
        t.setStatus(status);
        if (withItem)
            t.setItems({userItem("hello")});
        store->insertThread(t);
        return t.id();
    }
    // The id must be known, since threadWithID() gives null for an unknown one and the result is
    // dereferenced unchecked. The reference shows the store's own thread, so take a copy when the
    // old state is to be compared after a change.
    const ChatThread& thread(const QUuid& id) const { return *store->threadWithID(id); }
    QString stagedFolder(const QUuid& id) const { return LocalFileAttachment::stagingFolder(id, data); }
    // Leaves an empty notes.txt in the thread's staging folder, enough to tell whether the folder
    // survived. A failed ASSERT here ends this helper but not the test that called it.
    void stageFile(const QUuid& id)
    {
        QDir().mkpath(stagedFolder(id));
        QFile file(stagedFolder(id) + q("/notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dir;
    QString data;
    FakeEngineFactory engines;
    FakeTimers timers;
    ComposerDraftStore drafts;
    std::shared_ptr<FakeArchive> archive;
    AgentProfile profile;
    QDateTime clock = kEpoch.addDays(1);
    // Declared last and so destroyed first: the store's callbacks capture the fixture and use
    // `clock` and `drafts`, which must still exist while the store shuts down.
    std::unique_ptr<ChatStore> store;
};

// ---- The user's changes

TEST_F(ChatStoreThreadsTest, ChangesFitTheEngineProfileOrAreIgnoredAndKeepTheThreadsPlace)
{
    using Thread = ChatThread;
    // One user action with its expected outcome. `prepare` edits a copy of the new thread that is
    // written back before anything is measured, and may be empty; `change` is the action under
    // test.
    struct Row {
        const char* name;
        CodingAgent provider;
        std::function<void(Thread&)> prepare;
        std::function<void(ChatStore&, const QUuid&)> change;
        // Checks the result; absent for a change that must leave the thread as it was.
        std::function<void(const Thread&)> expect;
    } rows[] = {
        {"a rename is trimmed", CodingAgent::claude, {},
         [](ChatStore& s, const QUuid& id) { s.renameThread(id, q(" \n Release notes\t\n")); },
         [](const Thread& t) { EXPECT_EQ(t.title(), q("Release notes")); }},
        {"a blank rename is ignored", CodingAgent::claude, {},
         [](ChatStore& s, const QUuid& id) { s.renameThread(id, q("  \n\t ")); }, {}},
        {"an offered mode", CodingAgent::claude, {},
         [](ChatStore& s, const QUuid& id) { s.changeMode(ChatRunMode::fullAccess, id); },
         [](const Thread& t) { EXPECT_EQ(t.mode(), ChatRunMode::fullAccess); }},
        {"a mode the tool does not offer", CodingAgent::codex, {},
         [](ChatStore& s, const QUuid& id) { s.changeMode(ChatRunMode::fullAccess, id); }, {}},
        {"a mode on a tool without an engine profile", CodingAgent::gemini, {},
         [](ChatStore& s, const QUuid& id) { s.changeMode(ChatRunMode::readOnly, id); }, {}},
        {"a model on a tool without an engine profile", CodingAgent::gemini, {},
         [](ChatStore& s, const QUuid& id) { s.changeModel(q("opus"), id); }, {}},
        {"an unlisted model", CodingAgent::claude, {},
         [](ChatStore& s, const QUuid& id) { s.changeModel(q("gpt-5.6-sol"), id); }, {}},
        {"a model without options drops the others", CodingAgent::claude,
         [](Thread& t) { t.setModel(q("opus")); t.setProviderOptions({option("effort", "low")}); },
         [](ChatStore& s, const QUuid& id) { s.changeModel(q("haiku"), id); },
         [](const Thread& t) {
             // The prepared effort "low" belongs to opus. haiku takes no such option, so the
             // choice has to vanish with the model that offered it and not linger as a setting the
             // engine would be given.
             EXPECT_EQ(t.model(), q("haiku"));
             EXPECT_TRUE(t.providerOptions().isEmpty());
         }},
        {"model none re-resolves for the default model", CodingAgent::claude,
         [](Thread& t) { t.setModel(q("haiku")); t.setProviderOptions({}); },
         [](ChatStore& s, const QUuid& id) { s.changeModel(std::nullopt, id); },
         [](const Thread& t) {
             // Clearing the model does not mean clearing the options. With no model named they are
             // resolved as for the tool's default model, so the prepared empty list becomes effort
             // "high".
             EXPECT_FALSE(t.model());
             EXPECT_EQ(t.providerOptions(), QList{option("effort", "high")});
         }},
        {"a boolean for a select option", CodingAgent::claude, {},
         [](ChatStore& s, const QUuid& id) { s.changeProviderOption(q("effort"), ChatProviderOptionValue::boolean(true), id); },
         {}},
        {"a choice the option does not have", CodingAgent::claude, {},
         [](ChatStore& s, const QUuid& id) { s.changeProviderOption(q("effort"), ChatProviderOptionValue::string(q("huge")), id); },
         {}},
        {"an option the model does not take", CodingAgent::claude, [](Thread& t) { t.setModel(q("haiku")); },
         [](ChatStore& s, const QUuid& id) { s.changeProviderOption(q("effort"), ChatProviderOptionValue::string(q("low")), id); },
         {}},
        {"two changes of one option leave one selection", CodingAgent::claude, {},
         [](ChatStore& s, const QUuid& id) {
             // The second value has to replace the first. If selections were appended, the list
             // would hold "low" and "max" for the same option and the comparison with a single
             // "max" would fail.
             s.changeProviderOption(q("effort"), ChatProviderOptionValue::string(q("low")), id);
             s.changeProviderOption(q("effort"), ChatProviderOptionValue::string(q("max")), id);
         },
         [](const Thread& t) { EXPECT_EQ(t.providerOptions(), QList{option("effort", "max")}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new store for each row keeps the archive's saves and snapshots down to what this row
        // caused. The prepare step does not disturb that, because replaceThread() saves nothing at
        // once.
        store = makeStore();
        const QUuid id = store->createGeneralThread(row.provider, std::nullopt).id();
        if (row.prepare) {
            ChatThread prepared = thread(id);
            row.prepare(prepared);
            store->replaceThread(prepared);
        }
        // Everything is measured from here: the old thread is copied, the clock moves on 60
        // seconds so that a stamped updatedAt would differ from the old one, and the spy is
        // attached after the prepare step so it counts just the signals of the change.
        const ChatThread before = thread(id);
        clock = clock.addSecs(60);
        QSignalSpy published(store.get(), &ChatStore::threadsChanged);

        row.change(*store, id);
        EXPECT_EQ(thread(id).updatedAt(), before.updatedAt()) << "settings never reorder the lists";
        // An ignored change is checked in three more places, since a thread with the same contents
        // could still have gained a revision, been announced to the views or been written to the
        // archive.
        if (!row.expect) {
            EXPECT_EQ(thread(id).revision(), before.revision());
            EXPECT_EQ(published.count(), 0);
            EXPECT_TRUE(archive->saves.isEmpty());
            continue;
        }
        row.expect(thread(id));
        EXPECT_FALSE(archive->saves.isEmpty()) << "a change the user made is saved at once";
        // The store holds one thread in this test, so the first thread of the newest snapshot is
        // the changed one. Comparing it whole shows that the save was taken after the change and
        // not before it.
        EXPECT_EQ(archive->snapshots.constLast().constFirst(), thread(id));
    }
}

TEST_F(ChatStoreThreadsTest, AProviderChangesOnlyBeforeTheFirstItemAndTakesTheNewToolsDefaults)
{
    // The draft is given a model, a mode and a plan flag that Codex does not support, so each of
    // them has to move visibly when the switch succeeds.
    ChatThread draft = store->createGeneralThread(CodingAgent::claude, q("opus"));
    draft.setMode(ChatRunMode::fullAccess);
    draft.setPlan(true);
    store->replaceThread(draft);
    const QUuid started = addThread(std::nullopt, CodingAgent::claude, ChatThreadStatus::idle, true);

    store->switchProvider(CodingAgent::codex, started);
    EXPECT_EQ(thread(started).provider(), CodingAgent::claude) << "a conversation stays with its tool";
    store->switchProvider(CodingAgent::gemini, draft.id());
    // Comparing the whole thread shows that a refused switch is refused entirely: model, mode and
    // plan are still the Claude ones, not half reset.
    EXPECT_EQ(thread(draft.id()), draft) << "a tool without an engine profile is refused";

    // The switch that is allowed starts from the new tool's defaults: opus becomes no model, full
    // access becomes acceptEdits, the plan flag goes off, and the options become reasoningEffort
    // "low".
    store->switchProvider(CodingAgent::codex, draft.id());
    const ChatThread& moved = thread(draft.id());
    EXPECT_EQ(moved.provider(), CodingAgent::codex);
    EXPECT_FALSE(moved.model());
    EXPECT_EQ(moved.providerOptions(), QList{option("reasoningEffort", "low")});
    EXPECT_EQ(moved.mode(), ChatRunMode::acceptEdits);
    EXPECT_FALSE(moved.plan());
    EXPECT_TRUE(archive->saves.isEmpty()) << "the switch reaches the archive with the next save";

    // Provider and model together keep mode and plan, even where the tool lacks them.
    ChatThread placed = thread(draft.id());
    // Provider, mode, plan and places are overwritten by hand, but the options are left alone.
    // They still hold reasoningEffort "low" from the switch above, and that is the current choice
    // which the next call has to carry over to gpt-5.6-terra.
    placed.setProvider(CodingAgent::claude);
    placed.setMode(ChatRunMode::fullAccess);
    placed.setPlan(true);
    placed.setPlaces({dir.path()});
    store->replaceThread(placed);
    store->setProviderAndModel(draft.id(), CodingAgent::codex, q("gpt-5.6-terra"), ChatEngineProfile::forAgent(CodingAgent::codex));
    EXPECT_TRUE(thread(draft.id()).places().isEmpty());
    EXPECT_EQ(thread(draft.id()).mode(), ChatRunMode::fullAccess);
    EXPECT_TRUE(thread(draft.id()).plan());
    EXPECT_EQ(thread(draft.id()).providerOptions(), QList{option("reasoningEffort", "low")}) << "the current choice carries over";
    // Without an engine profile there is nothing to check the options against, so the list is
    // emptied and Codex's choice does not travel to a tool that may not know it.
    store->setProviderAndModel(draft.id(), CodingAgent::gemini, std::nullopt, std::nullopt);
    EXPECT_TRUE(thread(draft.id()).providerOptions().isEmpty());
}

TEST_F(ChatStoreThreadsTest, AnUnknownThreadIsNeitherChangedNorPublishedNorSaved)
{
    // One known thread is present so that a call falling back to some other thread, or adding a
    // new one, would show up in the comparison with `before`.
    addThread(std::nullopt);
    const QList<ChatThread> before = store->threads();
    QSignalSpy published(store.get(), &ChatStore::threadsChanged);
    const QUuid unknown = QUuid::createUuid();
    store->setMode(unknown, ChatRunMode::readOnly);
    store->setPlan(unknown, true);
    store->setTitle(unknown, q("x"));
    store->setPlaces(unknown, {dir.path()});
    store->setProvider(unknown, CodingAgent::codex, std::nullopt);
    store->setProviderAndModel(unknown, CodingAgent::codex, std::nullopt, std::nullopt);
    // Replacing must not turn into inserting: a thread with an unknown id is dropped, and the list
    // keeps its single entry.
    store->replaceThread(ChatThread(CodingAgent::codex, unknown, kEpoch));
    store->renameThread(unknown, q("Named"));
    store->changeMode(ChatRunMode::readOnly, unknown);
    store->changeModel(q("opus"), unknown);
    store->changeProviderOption(q("effort"), ChatProviderOptionValue::string(q("low")), unknown);
    store->switchProvider(CodingAgent::codex, unknown);
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(store->threads(), before);
    EXPECT_TRUE(archive->saves.isEmpty());
}

// ---- New chats and empty drafts

TEST_F(ChatStoreThreadsTest, ANewAgentChatReusesTheNearestEmptyDraftAndDiscardsTheOthers)
{
    // Because later insertions stand in front, the list reads running, waiting, failed, general,
    // otherAgent, farDraft. Going from the front, the first idle or failed empty thread of this
    // agent is `failed`, and `farDraft` is the surplus one.
    const QUuid farDraft = addThread(profile.id);
    const QUuid otherAgent = addThread(QUuid::createUuid());
    const QUuid general = addThread(std::nullopt);
    const QUuid failed = addThread(profile.id, CodingAgent::claude, ChatThreadStatus::error);
    const QUuid waiting = addThread(profile.id, CodingAgent::claude, ChatThreadStatus::waiting);
    const QUuid running = addThread(profile.id, CodingAgent::claude, ChatThreadStatus::running);
    // Both candidates get a staged file, so the test can see one folder go with its discarded
    // draft and the other stay with the reused one.
    stageFile(farDraft);
    stageFile(failed);
    ChatThread renamed = thread(failed);
    renamed.setTitle(q("Kept title"));
    store->replaceThread(renamed);

    const ChatThread reused = store->newAgentChat(profile);
    EXPECT_EQ(reused.id(), failed) << "running and waiting threads are skipped, a failed empty one is reused";
    EXPECT_EQ(reused.title(), q("Kept title"));
    // addThread() set no places, so equal places here mean that reuse wrote the profile's current
    // ones into the draft.
    EXPECT_EQ(reused.places(), profile.places()) << "a reused draft's places follow the profile";
    EXPECT_EQ(thread(failed), reused);
    EXPECT_EQ(store->threadWithID(farDraft), nullptr);
    EXPECT_FALSE(QFileInfo::exists(stagedFolder(farDraft)));
    EXPECT_TRUE(QFileInfo::exists(stagedFolder(failed)));
    for (const QUuid& kept : {otherAgent, general, waiting, running})
        EXPECT_NE(store->threadWithID(kept), nullptr);
    EXPECT_EQ(store->newAgentChat(profile).id(), failed) << "asking again piles up nothing";
    // Six threads were added and farDraft was discarded, which leaves five. The second request
    // reused the same draft and so neither added nor removed one.
    EXPECT_EQ(store->threads().size(), 5);
    EXPECT_TRUE(archive->saves.isEmpty());

    // Without a draft: a thread at the front with the agent's settings.
    profile.engine = CodingAgent::claude;
    profile.defaultModel = q("opus");
    profile.defaultPlan = true;
    profile.defaultMode = ChatRunMode::readOnly;
    profile.defaultProviderOptions = {option("effort", "max")};
    // With an item the reused thread is a conversation and no longer a draft. The agent's other
    // two threads are waiting and running, so nothing is left to reuse and the next call has to
    // make a thread.
    ChatThread withItem = thread(failed);
    withItem.setItems({userItem("started")});
    store->replaceThread(withItem);
    const ChatThread made = store->newAgentChat(profile);
    EXPECT_EQ(store->threads().constFirst().id(), made.id());
    EXPECT_EQ(store->threadsForProfile(profile.id).constFirst().id(), made.id());
    EXPECT_EQ(made.profileID(), profile.id);
    EXPECT_EQ(made.title(), ChatThread::kUntitled);
    EXPECT_EQ(made.mode(), ChatRunMode::readOnly);
    EXPECT_TRUE(made.plan());
    EXPECT_EQ(made.model(), q("opus"));
    EXPECT_EQ(made.providerOptions(), QList{option("effort", "max")});
    EXPECT_EQ(made.places(), profile.places());
    // The creation time comes from the injected clock, not from the system time.
    EXPECT_EQ(made.createdAt(), clock);
}

TEST_F(ChatStoreThreadsTest, ANewGeneralChatReusesAGeneralDraftForAnyProviderAndModel)
{
    const QUuid agentDraft = addThread(profile.id);
    addThread(std::nullopt); // a second general draft, behind the first
    // This draft is created after the other general one and therefore stands in front of it. Its
    // Claude model and its places must give way on reuse, while its mode and plan must not.
    ChatThread draft = store->createGeneralThread(CodingAgent::claude, q("opus"));
    draft.setMode(ChatRunMode::fullAccess);
    draft.setPlan(true);
    draft.setPlaces({dir.path()});
    store->replaceThread(draft);

    const ChatThread reused = store->newGeneralChat(CodingAgent::codex, q("gpt-5.6-terra"));
    EXPECT_EQ(reused.id(), draft.id());
    EXPECT_EQ(reused.provider(), CodingAgent::codex);
    EXPECT_EQ(reused.model(), q("gpt-5.6-terra"));
    EXPECT_TRUE(reused.places().isEmpty());
    EXPECT_EQ(reused.mode(), ChatRunMode::fullAccess) << "mode and plan stay as they were";
    EXPECT_TRUE(reused.plan());
    // Of the two general drafts the one behind was discarded, so asking for a new general chat
    // leaves a single one, as it does for an agent.
    EXPECT_EQ(store->generalThreads().size(), 1);
    EXPECT_NE(store->threadWithID(agentDraft), nullptr) << "agent drafts are another owner's";

    // opus is a Claude model. The request for it on Codex still reuses the draft, but leaves it
    // with no model and not with one the tool cannot run.
    EXPECT_FALSE(store->newGeneralChat(CodingAgent::codex, q("opus")).model()) << "an unlisted model is dropped";

    // No draft left: a fresh thread, with no model or options where the tool has no profile.
    ChatThread started = thread(draft.id());
    started.setItems({userItem("hello")});
    store->replaceThread(started);
    // Gemini has no engine profile here, so the requested opus cannot be matched against a list
    // and is left out. The mode is the default acceptEdits, which shows that the earlier draft's
    // full access was not taken along.
    const ChatThread made = store->newGeneralChat(CodingAgent::gemini, q("opus"));
    EXPECT_NE(made.id(), draft.id());
    EXPECT_EQ(made.provider(), CodingAgent::gemini);
    EXPECT_FALSE(made.model());
    EXPECT_TRUE(made.providerOptions().isEmpty());
    EXPECT_EQ(made.mode(), ChatRunMode::acceptEdits);
    EXPECT_FALSE(made.profileID());
}

// Unsent content makes an empty thread worth keeping. Two kinds of content are crossed with four
// actions that would otherwise reuse or discard the thread, giving eight runs, each on its own
// store.
TEST_F(ChatStoreThreadsTest, ADraftHoldingUnsentTextOrFilesIsNeitherReusedNorDiscarded)
{
    struct Row {
        const char* name;
        std::function<void(ComposerDraftStore&, const QUuid&)> write;
    } drafted[] = {
        {"text", [](ComposerDraftStore& d, const QUuid& id) { d.setText(id, q("half a thought")); }},
        {"an attachment only",
         [](ComposerDraftStore& d, const QUuid& id) {
             LocalFileAttachment file;
             file.path = q("/tmp/notes.txt");
             file.displayName = q("notes.txt");
             d.setAttachments(id, {file});
         }},
    };
    // `general` selects the owner of the prepared thread so that it is one the action would
    // normally pick. `makesAChat` decides the expected size: 2 when a new chat has to appear
    // beside the kept draft, 1 for a plain discard.
    struct Action {
        const char* name;
        bool general;
        bool makesAChat;
        std::function<void(ChatStore&, const AgentProfile&)> run;
    } actions[] = {
        {"newAgentChat", false, true, [](ChatStore& s, const AgentProfile& p) { s.newAgentChat(p); }},
        {"newGeneralChat", true, true, [](ChatStore& s, const AgentProfile&) { s.newGeneralChat(CodingAgent::claude, {}); }},
        {"discard agent drafts", false, false, [](ChatStore& s, const AgentProfile& p) { s.discardEmptyDrafts(p.id, {}); }},
        {"discard general drafts", true, false, [](ChatStore& s, const AgentProfile&) { s.discardEmptyDrafts({}, {}); }},
    };
    for (const Row& row : drafted) {
        for (const Action& action : actions) {
            SCOPED_TRACE(std::string(row.name) + " / " + action.name);
            store = makeStore();
            const QUuid id = addThread(action.general ? std::nullopt : std::optional(profile.id));
            stageFile(id);
            row.write(drafts, id);
            // Copied before the action so that the composer's content can be compared afterwards;
            // a thread that survived with its unsent text or file list emptied would fail as well.
            const ComposerDraft before = drafts.drafts().value(id);

            action.run(*store, profile);
            ASSERT_NE(store->threadWithID(id), nullptr);
            EXPECT_EQ(drafts.drafts().value(id), before);
            EXPECT_TRUE(QFileInfo::exists(stagedFolder(id) + q("/notes.txt")));
            EXPECT_EQ(store->threads().size(), action.makesAChat ? 2 : 1) << "a new chat is made beside it";
            // `drafts` belongs to the fixture and outlives the store, so the entry is taken out by
            // hand before the next combination.
            drafts.removeDraft(id);
        }
    }
}

// Here the thread's staging folder is a symbolic link to a folder elsewhere. Discarding the draft
// has to delete the link itself; a recursive delete that went through it would take the user's
// files on the other side.
TEST_F(ChatStoreThreadsTest, DiscardingRemovesALinkedStagingFolderWithoutFollowingIt)
{
    const QString outside = dir.filePath(q("outside"));
    QDir().mkpath(outside);
    QFile precious(outside + q("/precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    const QUuid id = addThread(std::nullopt);
    // Linking does not create missing parent folders, so the one that holds the staging folders is
    // made first.
    QDir().mkpath(data + q("/chat-attachments"));
    ASSERT_TRUE(QFile::link(outside, stagedFolder(id)));

    store->discardEmptyDrafts(std::nullopt, std::nullopt);
    EXPECT_EQ(store->threadWithID(id), nullptr);
    // Both checks are needed. QFileInfo::exists() follows links and would also say false for a
    // link whose target has been deleted, so isSymLink() is what shows that the link is gone.
    EXPECT_FALSE(QFileInfo(stagedFolder(id)).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(stagedFolder(id)));
    EXPECT_TRUE(QFileInfo::exists(outside + q("/precious.txt")));
}

// ---- Following a saved profile

TEST_F(ChatStoreThreadsTest, AnEngineChangeStopsTheAgentsTurnAndMovesItsThreads)
{
    QList<AgentRunEvent> runEvents;
    const AgentRunEventSubscription subscription
        = store->agentRunEvents().subscribe([&](const AgentRunEvent& e) { runEvents.append(e); });

    // A running turn with a pending approval.
    const QUuid live = addThread(profile.id, CodingAgent::claude, ChatThreadStatus::idle, true);
    ChatTurnRequest request;
    request.prompt = q("hello");
    // The engine is started directly, without sendTurn(), so the turn needs no gateway lease.
    // Recording a run next ties the turn to the agent, which gives the later check for a missing
    // settled event something to look for.
    ASSERT_TRUE(store->startTurnEngine(live, request));
    store->recordTurnRun(live, QUuid::createUuid(), q("Scout"));
    store->applyEvent({ApprovalOpened{approval("call-1")}}, live);
    ASSERT_EQ(thread(live).status(), ChatThreadStatus::waiting);
    FakeEngine* oldEngine = engines.made.constLast();
    // The fake is marked as running by hand, so the store faces a child that is still alive. Its
    // event handler is copied now because the test later plays words from this child after another
    // engine has taken its place.
    oldEngine->running = true;
    const ChatEngineEventHandler oldChild = oldEngine->onEventHandler;

    // An idle conversation with a cursor, a model and settings the new tool lacks.
    ChatThread idle(CodingAgent::claude, QUuid::createUuid(), kEpoch);
    idle.setProfileID(profile.id);
    idle.setItems({userItem("earlier")});
    idle.setResumeCursor(q("session-1"));
    idle.setModel(q("opus"));
    idle.setMode(ChatRunMode::fullAccess);
    idle.setPlan(true);
    idle.setEngineUsageTotal(ChatUsage{10, 5, 0.5});
    store->insertThread(idle);
    // On the new tool already, and running: an engine change must neither stop nor rewrite it. The
    // two threads after it have other owners and must be left alone for that reason.
    const QUuid already = addThread(profile.id, CodingAgent::codex, ChatThreadStatus::running, true);
    const QUuid general = addThread(std::nullopt);
    const QUuid otherAgent = addThread(QUuid::createUuid(), CodingAgent::claude, ChatThreadStatus::idle, true);
    const ChatThread alreadyBefore = thread(already);
    const ChatThread generalBefore = thread(general);
    const ChatThread otherBefore = thread(otherAgent);
    // Drops the saves made while the scene was set up, so the count of 2 further down covers the
    // engine change alone.
    archive->saves.clear();

    store->stopTurnsOnEngineChange(profile.id, CodingAgent::codex);

    const ChatThread& stopped = thread(live);
    EXPECT_EQ(stopped.status(), ChatThreadStatus::error);
    EXPECT_EQ(stopped.items().constLast().kind, ChatItem::Kind::error);
    EXPECT_EQ(stopped.items().constLast().text, ChatStore::kEngineChangedText);
    EXPECT_EQ(stopped.provider(), CodingAgent::codex);
    EXPECT_EQ(engines.log->terminations, QList<bool>{false}) << "the old child is asked to end, not killed";
    EXPECT_FALSE(store->pendingApprovals().contains(live));
    EXPECT_FALSE(store->isTurnActive(live));
    EXPECT_TRUE(std::none_of(runEvents.cbegin(), runEvents.cend(), [](const AgentRunEvent& e) {
        return e.kind.which() == AgentRunEventKind::Case::settled;
    })) << "a turn ended by an engine change settles nothing";

    const ChatThread& moved = thread(idle.id());
    EXPECT_EQ(moved.provider(), CodingAgent::codex);
    EXPECT_FALSE(moved.resumeCursor());
    EXPECT_EQ(moved.engineUsageTotal(), ChatUsage{});
    EXPECT_FALSE(moved.model()) << "a model the new tool does not list is cleared";
    EXPECT_EQ(moved.mode(), ChatRunMode::acceptEdits);
    EXPECT_FALSE(moved.plan());
    EXPECT_EQ(moved.providerOptions(), QList{option("reasoningEffort", "low")});
    EXPECT_EQ(thread(already), alreadyBefore);
    // The revision is compared as well as the contents, so rewriting the thread with the same
    // values would also be noticed.
    EXPECT_EQ(thread(already).revision(), alreadyBefore.revision());
    EXPECT_EQ(thread(general), generalBefore);
    EXPECT_EQ(thread(otherAgent), otherBefore);
    EXPECT_EQ(archive->saves.size(), 2) << "the finished turn saves, and the move once";

    // A turn sent at once on the new tool runs to its own end, whatever the old child says.
    ASSERT_TRUE(store->startTurnEngine(live, request));
    ASSERT_EQ(engines.made.constLast()->agent(), CodingAgent::codex);
    const qsizetype items = thread(live).items().size();
    // These events come through the old child's handler after a new turn has begun on the same
    // thread. If they were matched by thread alone, the error would be added to the new turn and
    // Finished would end it.
    deliverChatEngineEvents({Error{q("killed by signal 15")}, Finished{false}}, oldChild);
    EXPECT_EQ(thread(live).status(), ChatThreadStatus::running);
    EXPECT_EQ(thread(live).items().size(), items);
    // The same kind of event from the current engine does end the turn, so the store tells the two
    // children apart and does not simply ignore endings.
    engines.made.constLast()->report({Finished{true}});
    EXPECT_EQ(thread(live).status(), ChatThreadStatus::idle);

    // Saving the same engine again touches nothing.
    archive->saves.clear();
    store->stopTurnsOnEngineChange(profile.id, CodingAgent::codex);
    EXPECT_TRUE(archive->saves.isEmpty());
}

// A stop asks the child to end but does not free the thread; that takes the child's own Finished
// event. Starting a second turn earlier would put two children on one conversation.
TEST_F(ChatStoreThreadsTest, AUserStopKeepsTheThreadBusyUntilTheOldTurnEnds)
{
    const QUuid id = addThread(std::nullopt, CodingAgent::claude, ChatThreadStatus::idle, true);
    store->sendTurn(q("first"), {}, id, std::nullopt);
    ASSERT_EQ(engines.log->starts.size(), 1);
    engines.made.constLast()->running = true;
    store->stopTurn(id);
    store->sendTurn(q("too soon"), {}, id, std::nullopt);
    EXPECT_EQ(engines.log->starts.size(), 1) << "the stopped child has not ended yet";

    engines.made.constLast()->running = false;
    engines.made.constLast()->report({Finished{false}});
    ASSERT_FALSE(store->isTurnActive(id));
    store->sendTurn(q("second"), {}, id, std::nullopt);
    // The list holds exactly the first and the last prompt: the one sent too soon was dropped, not
    // queued for when the thread became free.
    EXPECT_EQ(engines.log->starts, (QStringList{q("first"), q("second")}));
    EXPECT_EQ(thread(id).status(), ChatThreadStatus::running);
}

TEST_F(ChatStoreThreadsTest, EmptyDraftsFollowEverySaveOfTheirProfile)
{
    const QUuid idle = addThread(profile.id);
    const QUuid failed = addThread(profile.id, CodingAgent::claude, ChatThreadStatus::error);
    const QUuid started = addThread(profile.id, CodingAgent::claude, ChatThreadStatus::idle, true);
    const QUuid general = addThread(std::nullopt);
    // Unsent text protects a draft from being reused or discarded, but not from following its
    // profile: this one must take the new settings like the failed one.
    drafts.setText(idle, q("unsent"));
    const ChatThread startedBefore = thread(started);
    const ChatThread generalBefore = thread(general);

    profile.engine = CodingAgent::codex;
    profile.defaultModel = q("gpt-5.6-terra");
    profile.defaultPlan = true;
    profile.defaultMode = ChatRunMode::readOnly;
    store->syncDraftsWithProfile(profile);
    for (const QUuid& id : {idle, failed}) {
        const ChatThread& draft = thread(id);
        EXPECT_EQ(draft.provider(), CodingAgent::codex);
        EXPECT_EQ(draft.model(), q("gpt-5.6-terra"));
        EXPECT_FALSE(draft.plan()) << "the tool does not plan";
        EXPECT_EQ(draft.mode(), ChatRunMode::readOnly);
        EXPECT_EQ(draft.providerOptions(), profile.effectiveProviderOptions());
        EXPECT_EQ(draft.title(), ChatThread::kUntitled);
    }
    EXPECT_EQ(thread(started), startedBefore);
    EXPECT_EQ(thread(general), generalBefore);
    // Two drafts changed and one save was made, so the store writes once after the whole pass and
    // not per draft.
    EXPECT_EQ(archive->saves.size(), 1);

    store->syncDraftsWithProfile(profile);
    EXPECT_EQ(archive->saves.size(), 1) << "drafts that already match save nothing";

    // The profile still names gpt-5.6-terra and asks for a plan. On a tool without an engine
    // profile neither can be honoured, so the draft ends with no model, no plan and no options.
    profile.engine = CodingAgent::gemini;
    store->syncDraftsWithProfile(profile);
    EXPECT_EQ(thread(idle).provider(), CodingAgent::gemini);
    EXPECT_FALSE(thread(idle).model());
    EXPECT_FALSE(thread(idle).plan());
    EXPECT_TRUE(thread(idle).providerOptions().isEmpty());
    EXPECT_EQ(archive->saves.size(), 2);
}

} // namespace
