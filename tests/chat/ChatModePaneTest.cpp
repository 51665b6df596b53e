// The chat work mode's pane over the real chat store (fake engines, a recording archive):
// which chat it shows, when it asks for a fresh one, the composer's actions reaching the
// store, and a plugin approval answered from the transcript. Pictures of the headline and
// of a docked transcript, dark and light, go to <build>/view-shots/ (run again with
// QT_SCALE_FACTOR=2).
#include "base/Preferences.h"
#include "chat/ArchivedChatsModel.h"
#include "chat/ChatModePaneModel.h"
#include "chat/ChatStore.h"
#include "chat/ComposerDraftStore.h"
#include "chat/LocalFileAttachment.h"
#include "terminal/agents/AgentAvailability.h"

#include "ChatApprovalFixtures.h"
#include "ChatStoreFakes.h"
#include "support/EventLoopWait.h"
#include "support/ViewHarness.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

using namespace qv;
using namespace qv::test;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

const QDateTime kEpoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

ChatItem item(ChatItem::Kind kind, const char* text)
{
    ChatItem made;
    made.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    made.kind = kind;
    made.text = q(text);
    return made;
}

class ChatModePaneTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = dir.filePath(q("data"));
        QDir().mkpath(data);
        preferences = std::make_unique<Preferences>(dir.filePath(q("preferences.json")));
        availability = std::make_unique<AgentAvailability>(AgentAvailability::Options{.shell = q("/bin/false")});
    }

    // A store whose load waits until `hydrate` answers it.
    void makeStore(QList<ChatThread> threads = {}, bool hydrated = true)
    {
        archive = std::make_shared<FakeArchive>();
        ChatStore::Options o;
        o.sqliteArchive = archive;
        o.engineFactory = engines.factory();
        o.now = [] { return kEpoch; };
        o.scheduleSaveWork = timers.work();
        o.scheduleDeltaWork = timers.work();
        o.dataFolder = data;
        store = std::make_unique<ChatStore>(QUrl::fromLocalFile(data + q("/chats.json")), std::move(o));
        loaded = std::move(threads);
        if (hydrated)
            hydrate();
    }

    void hydrate()
    {
        ChatThreadArchive::Load load;
        load.threads = loaded;
        archive->answerLoad(load);
        ASSERT_TRUE(waitFor([&] { return store->isHydrated(); }));
        archive->saves.clear();
    }

    void makePane()
    {
        pane = std::make_unique<ChatModePaneModel>();
        pane->setDrafts(&drafts);
        pane->setAvailability(availability.get());
        pane->setPreferences(preferences.get());
        pane->setChatStore(store.get());
    }

    static ChatThread thread(std::optional<QUuid> owner, int minutes, CodingAgent provider = CodingAgent::claude)
    {
        ChatThread t(provider, QUuid::createUuid(), kEpoch.addSecs(60 * minutes));
        t.setProfileID(owner);
        t.setUpdatedAt(kEpoch.addSecs(60 * minutes));
        return t;
    }

    QUuid shown() const { return QUuid(pane->shownThreadText()); }

    QTemporaryDir dir;
    QString data;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AgentAvailability> availability;
    std::shared_ptr<FakeArchive> archive;
    FakeEngineFactory engines;
    FakeTimers timers;
    ComposerDraftStore drafts;
    QList<ChatThread> loaded;
    std::unique_ptr<ChatStore> store;
    std::unique_ptr<ChatModePaneModel> pane;
};

TEST_F(ChatModePaneTest, ShowsTheSelectedGeneralChatElseTheNewestOne)
{
    const ChatThread older = thread(std::nullopt, 1);
    const ChatThread newer = thread(std::nullopt, 5);
    const ChatThread agents = thread(QUuid::createUuid(), 9);
    makeStore({older, newer, agents});
    makePane();

    struct Case {
        const char* name;
        std::optional<QUuid> selection;
        QUuid expected;
    };
    const Case cases[] = {
        {"a general chat", older.id(), older.id()},
        {"nothing", std::nullopt, newer.id()},
        {"an agent's chat", agents.id(), newer.id()},
        {"an unknown chat", QUuid::createUuid(), newer.id()},
    };
    for (const Case& c : cases) {
        pane->setSelectedThreadID(c.selection);
        EXPECT_EQ(shown(), c.expected) << c.name;
        // The pane reads the selection and never rewrites it.
        EXPECT_EQ(pane->selectedThreadID(), c.selection) << c.name;
    }
}

TEST_F(ChatModePaneTest, AsksForOneChatOnlyOnceLoadedAndOnlyWhenNoGeneralChatExists)
{
    makeStore({thread(QUuid::createUuid(), 1)}, false);
    makePane();
    QSignalSpy requests(pane.get(), &ChatModePaneModel::newChatRequested);
    pane->appear();
    EXPECT_EQ(requests.count(), 0) << "nothing before the store has loaded";
    EXPECT_FALSE(pane->hasChat());
    hydrate();
    EXPECT_EQ(requests.count(), 1);
    pane->appear();
    EXPECT_EQ(requests.count(), 2) << "still none to show on the next appearance";

    // The owner's fresh chat ends the asking.
    pane->setSelectedThreadID(store->newGeneralChat(CodingAgent::claude, std::nullopt).id());
    pane->appear();
    EXPECT_EQ(requests.count(), 2);
    EXPECT_TRUE(pane->isDraft());

    makeStore({thread(std::nullopt, 1)});
    makePane();
    QSignalSpy none(pane.get(), &ChatModePaneModel::newChatRequested);
    pane->appear();
    EXPECT_EQ(none.count(), 0);
}

TEST_F(ChatModePaneTest, PlanAndModelRulesSaveOnlyWhatTheyApply)
{
    const ChatThread claude = thread(std::nullopt, 5);
    const ChatThread codex = thread(std::nullopt, 1, CodingAgent::codex);
    makeStore({claude, codex});
    makePane();

    struct Case {
        const char* name;
        QUuid chat;
        std::function<void()> act;
        std::function<bool(const ChatThread&)> holds;
        int saves;
    };
    const Case cases[] = {
        {"plan on where planning exists", claude.id(), [&] { pane->setPlan(true); },
         [](const ChatThread& t) { return t.plan(); }, 1},
        {"plan on where it does not", codex.id(), [&] { pane->setPlan(true); },
         [](const ChatThread& t) { return !t.plan(); }, 0},
        {"plan off is always applied", codex.id(), [&] { pane->setPlan(false); },
         [](const ChatThread& t) { return !t.plan(); }, 1},
        {"a listed model", claude.id(), [&] { pane->setModel(q("opus")); },
         [](const ChatThread& t) { return t.model() == q("opus"); }, 1},
        {"an unlisted model changes nothing", claude.id(), [&] { pane->setModel(q("gpt-5.6-sol")); },
         [](const ChatThread& t) { return t.model() == q("opus"); }, 0},
        {"no model is the default", claude.id(), [&] { pane->setModel(std::nullopt); },
         [](const ChatThread& t) { return !t.model(); }, 1},
    };
    for (const Case& c : cases) {
        pane->setSelectedThreadID(c.chat);
        archive->saves.clear();
        c.act();
        EXPECT_TRUE(c.holds(*store->threadWithID(c.chat))) << c.name;
        EXPECT_EQ(archive->saves.size(), c.saves) << c.name;
    }
}

TEST_F(ChatModePaneTest, TheChosenProviderBecomesTheDefaultEvenWhenTheChatKeepsItsOwn)
{
    ChatThread begun = thread(std::nullopt, 1);
    begun.appendItem(item(ChatItem::Kind::user, "hello"));
    makeStore({begun});
    makePane();
    pane->setProvider(CodingAgent::codex);
    EXPECT_EQ(store->threadWithID(begun.id())->provider(), CodingAgent::claude);
    EXPECT_EQ(preferences->textValue(ChatModePaneModel::kProviderKey), q("codex"));
}

TEST_F(ChatModePaneTest, RemovesOnlyItsOwnStagedCopies)
{
    const ChatThread chat = thread(std::nullopt, 1);
    makeStore({chat});
    makePane();
    const QString staging = LocalFileAttachment::stagingFolder(chat.id(), data);
    QDir().mkpath(staging);
    const QString inside = staging + q("/notes.txt");
    const QString outside = dir.filePath(q("notes.txt"));
    for (const QString& path : {inside, outside}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    LocalFileAttachment staged;
    staged.path = inside;
    LocalFileAttachment users;
    users.path = outside;
    pane->removeAttachment(staged);
    pane->removeAttachment(users);
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(ChatModePaneTest, SendingTakesTheDraftAndDocksTheComposerWhileTheTurnRuns)
{
    const ChatThread chat = thread(std::nullopt, 1);
    makeStore({chat});
    makePane();
    EXPECT_TRUE(pane->isDraft());
    EXPECT_TRUE(pane->composer()->usageLabel().isEmpty()) << "no label below one token";
    pane->composer()->setDraft(q("Summarise the week"));
    EXPECT_EQ(drafts.drafts().value(chat.id()).text, q("Summarise the week"));

    pane->send();
    EXPECT_EQ(engines.log->starts, QStringList{q("Summarise the week")});
    EXPECT_FALSE(drafts.drafts().contains(chat.id()));
    EXPECT_FALSE(pane->isDraft());
    EXPECT_TRUE(pane->composer()->busy());
    EXPECT_GT(pane->transcript()->rowCount(), 0);
}

TEST_F(ChatModePaneTest, AWaitingApprovalShowsItsCardAndTheDecisionReachesTheStore)
{
    const ChatThread chat = thread(std::nullopt, 1);
    makeStore({chat});
    makePane();
    // Only a running turn can wait on a plugin's approval.
    pane->composer()->setDraft(q("Email the team"));
    pane->send();
    std::optional<ToolApprovalDecision> decided;
    PendingToolApproval waiting = approval("call-1");
    waiting.arguments = q(R"({"to":"team@example.com","body":"Ship it"})");
    store->waitForGatewayApproval(chat.id(), waiting, [&](ToolApprovalDecision d) { decided = d; });
    ASSERT_TRUE(pane->transcript()->hasApproval());
    EXPECT_EQ(pane->transcript()->approvalMaps().value(0).toMap().value(q("fullCall")).toString(), *waiting.arguments)
        << "the card shows the whole call";
    pane->transcript()->decide(q("call-1"), rawValue(ToolApprovalDecision::allowOnce));
    EXPECT_EQ(decided, ToolApprovalDecision::allowOnce);
    EXPECT_FALSE(pane->transcript()->hasApproval());
}

// --- On screen

struct Shot {
    const char* name;
    bool withItems;
};

TEST_F(ChatModePaneTest, DrawsTheHeadlineOrTheDockedTranscript)
{
    ChatThread empty = thread(std::nullopt, 5);
    ChatThread begun = thread(std::nullopt, 1);
    begun.appendItem(item(ChatItem::Kind::user, "What changed in the release notes?"));
    begun.appendItem(item(ChatItem::Kind::assistant,
                          "Three things:\n\n- **Faster** start-up\n- A new *archive* view\n- Fixes to `split panes`"));
    makeStore({empty, begun});
    makePane();
    for (const char* theme : {"dark", "light"}) {
        for (const Shot& shot : {Shot{"headline", false}, Shot{"docked", true}}) {
            pane->setSelectedThreadID(shot.withItems ? begun.id() : empty.id());
            ViewHarness harness(QSize(900, 600));
            const QByteArray qml = QByteArray(R"(
import QtQuick
import Qv.Kit
import Qv.Chat
Rectangle {
    required property ChatModePaneModel paneModel
    color: Theme.)") + theme + R"(.background
    ChatModePane { anchors.fill: parent; model: paneModel; theme: Theme.)" + theme + R"( }
}
)";
            ASSERT_TRUE(harness.load(qml, {{q("paneModel"), QVariant::fromValue(pane.get())}}, true));
            harness.settle(300);
            QQuickItem* headline = harness.findInWindow(q("chatDraftHeadline"));
            EXPECT_EQ(headline && headline->isVisible() && headline->opacity() > 0.5, !shot.withItems) << shot.name;
            harness.saveShot(q("chat-mode-%1-%2%3").arg(q(shot.name), q(theme), scaleSuffix()));
        }
    }
}

} // namespace

namespace {

TEST_F(ChatModePaneTest, TheArchivedSectionFoldsShowsRestoreOnHoverAndAsksBeforeDeleting)
{
    QList<ChatThread> threads;
    for (const char* title : {"Trip planning", "Quarterly numbers, the long version with every footnote spelled out",
                              "Birthday ideas"}) {
        ChatThread t = thread(std::nullopt, int(threads.size()));
        t.setTitle(q(title));
        t.appendItem(item(ChatItem::Kind::user, "hi"));
        threads << t;
    }
    const ChatThread current = thread(std::nullopt, 9);
    makeStore(threads + QList<ChatThread>{current});
    makePane();
    for (const ChatThread& t : threads)
        store->archiveThread(t.id());
    pane->setSelectedThreadID(current.id());
    // The section as the sidebar's chats list holds it, at the sidebar's width.
    ArchivedChatsModel archived(&store->archive(), {});

    for (const char* theme : {"dark", "light"}) {
        archived.setExpanded(false);
        ViewHarness harness(QSize(900, 560));
        const QByteArray qml = QByteArray(R"(
import QtQuick
import Qv.Kit
import Qv.Chat
Rectangle {
    required property var archivedModel
    color: Theme.)") + theme + R"(.background
    ArchivedChatsSection { x: 12; y: 4; width: 232; model: archivedModel; theme: Theme.)" + theme + R"( }
}
)";
        ASSERT_TRUE(harness.load(qml, {{q("archivedModel"), QVariant::fromValue(static_cast<QObject*>(&archived))}}, true));
        harness.settle(200);
        const QString suffix = q(theme) + scaleSuffix();
        QQuickItem* badge = harness.findInWindow(q("archivedBadge"));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->property("count").toInt(), 3);
        EXPECT_EQ(harness.findInWindow(q("archivedRow")), nullptr) << "collapsed at first";
        harness.saveShot(q("chat-archived-collapsed-") + suffix);

        harness.click(centre(harness.findInWindow(q("archivedHeader"))));
        harness.settle(300);
        QQuickItem* firstRow = harness.findInWindow(q("archivedRow"));
        ASSERT_NE(firstRow, nullptr);
        QQuickItem* title = harness.findInWindow(q("archivedTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->property("text").toString(), q("Birthday ideas")) << "newest archived first";
        QQuickItem* restore = harness.findInWindow(q("archivedRestore"));
        ASSERT_NE(restore, nullptr);
        EXPECT_FALSE(restore->isVisible());
        harness.saveShot(q("chat-archived-expanded-") + suffix);

        harness.moveMouse(centre(firstRow));
        harness.settle(100);
        EXPECT_TRUE(restore->isVisible());
        EXPECT_EQ(restore->property("help").toString(), q("Restore Birthday ideas"));
        harness.saveShot(q("chat-archived-hovered-") + suffix);

        // The menu's "Delete Permanently" asks; Cancel keeps the chat.
        archived.requestDelete(threads.last().id().toString(QUuid::WithoutBraces));
        harness.settle(100);
        QQuickItem* confirmation = harness.findInWindow(q("archivedDeleteConfirmation"));
        ASSERT_NE(confirmation, nullptr);
        EXPECT_TRUE(confirmation->isVisible());
        harness.saveShot(q("chat-archived-confirm-") + suffix);
        harness.click(centre(harness.findInWindow(q("archivedDeleteCancel"))));
        harness.settle(50);
        EXPECT_FALSE(confirmation->isVisible());
        EXPECT_EQ(archived.count(), 3);
    }
}

} // namespace

namespace {

// The general chat over a store whose archive refuses saves: the notice names the reason and
// goes with the next good save.
TEST_F(ChatModePaneTest, AFailedSaveShowsItsReasonOverThePaneUntilTheNextGoodSave)
{
    ChatThread begun = thread(std::nullopt, 1);
    begun.appendItem(item(ChatItem::Kind::user, "Keep this"));
    makeStore({begun});
    makePane();
    ViewHarness harness(QSize(900, 600));
    const QByteArray qml = R"(
import QtQuick
import Qv.Kit
import Qv.Chat
Rectangle {
    required property ChatModePaneModel paneModel
    color: Theme.dark.background
    ChatModePane { anchors.fill: parent; model: paneModel; theme: Theme.dark }
}
)";
    ASSERT_TRUE(harness.load(qml, {{q("paneModel"), QVariant::fromValue(pane.get())}}, true));
    harness.settle(100);
    QQuickItem* notice = harness.findInWindow(q("chatSaveNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());

    archive->saveError = q("SQLite: database is locked");
    store->saveNow(false);
    ASSERT_TRUE(waitFor([&] { return notice->isVisible(); }));
    EXPECT_EQ(harness.findInWindow(q("chatSaveNoticeText"))->property("text").toString(),
              q("Couldn't save your chats: SQLite: database is locked"));
    EXPECT_EQ(store->threads().size(), 1) << "the live thread stays";
    harness.saveShot(q("chat-mode-save-failed") + scaleSuffix());

    archive->saveError.reset();
    store->saveNow(false);
    EXPECT_TRUE(waitFor([&] { return !notice->isVisible(); }));
}

} // namespace

namespace {

// A title is the user's or the model's text, never markup: one holding an image tag is
// drawn as written in the archived list and its delete question, and nothing is fetched.
TEST_F(ChatModePaneTest, ATitleHoldingMarkupFetchesNothing)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int requests = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++requests;
            socket->close();
        }
    });
    const QString title = QStringLiteral("<img src=\"http://127.0.0.1:%1/x\"> Trip").arg(server.serverPort());
    ChatThread archivedChat = thread(std::nullopt, 1);
    archivedChat.setTitle(title);
    archivedChat.appendItem(item(ChatItem::Kind::user, "hi"));
    makeStore({archivedChat, thread(std::nullopt, 2)});
    makePane();
    store->archiveThread(archivedChat.id());
    ArchivedChatsModel archived(&store->archive(), {});
    archived.setExpanded(true);
    archived.requestDelete(archivedChat.id().toString(QUuid::WithoutBraces));

    ViewHarness harness(QSize(400, 400));
    const QByteArray qml = R"(
import QtQuick
import Qv.Kit
import Qv.Chat
Rectangle {
    required property var archivedModel
    color: Theme.dark.background
    ArchivedChatsSection { x: 12; y: 4; width: 300; model: archivedModel; theme: Theme.dark }
}
)";
    ASSERT_TRUE(harness.load(qml, {{q("archivedModel"), QVariant::fromValue(static_cast<QObject*>(&archived))}}, true));
    harness.settle(800);
    QQuickItem* shown = harness.findInWindow(q("archivedTitle"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->property("text").toString(), title);
    EXPECT_EQ(requests, 0) << "a title made the view fetch an address";
    harness.saveShot(q("chat-archived-markup-title") + scaleSuffix());
}

} // namespace
