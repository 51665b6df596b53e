#include "ui/sidebar/SidebarAgentsModel.h"
#include "ui/sidebar/SidebarChatsModel.h"
#include "ui/sidebar/SidebarView.h"

#include "chat/ArchivedChatsModel.h"
#include "chat/ChatStore.h"
#include "ui/sidebar/ChatStoreSidebarChats.h"
#include "ui/sidebar/SidebarBindings.h"
#include "ui/sidebar/SidebarChatStore.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "MemoryProfiles.h"

using namespace qv;
using qv::test::MemoryProfiles;

namespace {

// The agents as a profile store lists them, nothing saved.
AgentProfileSummary agent(const char* name, CodingAgent engine)
{
    return {QUuid::createUuid(), QString::fromUtf8(name), engine, {}, true};
}

QString text(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

QVariant role(const KeyedRowsModel& model, int row, const char* name)
{
    return model.data(model.index(row), model.roleNames().key(name));
}

QStringList column(const KeyedRowsModel& model, const char* name)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << role(model, row, name).toString();
    return values;
}

// Every dataChanged as the role names it carried, and every reset or row change.
struct ChangeLog {
    explicit ChangeLog(const KeyedRowsModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this, &model](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             QStringList names;
                             for (int r : roles)
                                 names << QString::fromLatin1(model.roleNames().value(r));
                             names.sort();
                             for (int row = from.row(); row <= to.row(); ++row)
                                 changes << QStringLiteral("%1:%2").arg(row).arg(names.join(QLatin1Char(',')));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { ++resets; });
    }
    QStringList changes;
    int resets = 0;
};

} // namespace

TEST(SidebarAgentsList, FollowsTheStoreInItsOrderWithoutResets)
{
    MemoryProfiles profiles;
    SidebarView view;
    view.setAvailability(nullptr);
    view.setProfileStore(&profiles);
    SidebarAgentsModel& model = *view.agents();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ChangeLog log(model);
    EXPECT_EQ(model.rowCount(), 0); // the empty state shows

    const AgentProfileSummary ada = agent("Ada", CodingAgent::claude), bo = agent("Bo", CodingAgent::gemini),
                              cy = agent("Cy", CodingAgent::shell);
    profiles.set({ada});
    EXPECT_EQ(column(model, "name"), QStringList{"Ada"});
    profiles.set({ada, bo, cy});
    profiles.set({cy, ada, bo}); // reordered in the store
    EXPECT_EQ(column(model, "name"), (QStringList{"Cy", "Ada", "Bo"}));
    profiles.set({cy, bo}); // Ada deleted
    EXPECT_EQ(column(model, "name"), (QStringList{"Cy", "Bo"}));
    EXPECT_EQ(column(model, "key"), (QStringList{text(cy.id), text(bo.id)}));
    EXPECT_EQ(log.resets, 0);
}

// What each row tells about its agent: the wording by engine, and what a missing tool does
// to the colour, the tooltip and the add button.
TEST(SidebarAgentsList, RowsTellEngineAndInstallation)
{
    const struct {
        CodingAgent engine;
        bool found;
        bool installed;
        bool chat;
        const char* tooltip;
        const char* hover;
    } cases[] = {
        {CodingAgent::claude, true, true, true, "Powered by Claude Code", "New chat with Pat"},
        {CodingAgent::codex, true, true, true, "Powered by Codex", "New chat with Pat"},
        {CodingAgent::gemini, true, true, false, "Powered by Gemini CLI", "Launch Pat"},
        {CodingAgent::gemini, false, false, false, "Powered by Gemini CLI \u2014 not installed", "Launch Pat"},
        {CodingAgent::claude, false, false, true, "Powered by Claude Code \u2014 not installed", "New chat with Pat"},
        // A shell needs nothing installed.
        {CodingAgent::shell, false, true, false, "Powered by Terminal", "Launch Pat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine.rawValue().toStdString() + (c.found ? " found" : " missing"));
        SidebarAgentsModel model;
        model.setAvailability([&](CodingAgent) { return c.found; });
        model.setProfiles({agent("Pat", c.engine)});
        EXPECT_EQ(role(model, 0, "installed").toBool(), c.installed);
        EXPECT_EQ(role(model, 0, "hasChatMode").toBool(), c.chat);
        EXPECT_EQ(role(model, 0, "tooltip").toString(), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(role(model, 0, "hoverActionText").toString(), QString::fromUtf8(c.hover));
        EXPECT_EQ(role(model, 0, "engineName").toString(), c.engine.displayName());
    }
}

// Before the probe every row reads installed; its answer changes only the rows and roles it
// concerns. Counts, selection and route change their own roles too.
TEST(SidebarAgentsList, ProbeCountsSelectionAndRouteChangeOnlyTheirRoles)
{
    bool probed = false;
    SidebarAgentsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const AgentProfileSummary ada = agent("Ada", CodingAgent::claude), bo = agent("Bo", CodingAgent::gemini);
    model.setAvailability([&](CodingAgent engine) { return !probed || engine.value() == CodingAgent::claude; });
    model.setProfiles({ada, bo});
    EXPECT_EQ(column(model, "installed"), (QStringList{"true", "true"}));

    ChangeLog log(model);
    probed = true;
    model.availabilityChanged();
    EXPECT_EQ(log.changes, QStringList{"1:installed,tooltip"});

    log.changes.clear();
    model.setRunningCounts({{bo.id, 7}});
    model.setRunningCounts({{bo.id, 7}, {ada.id, 1}});
    model.setRunningCounts({{ada.id, 1}}); // Bo's work ended: back to 0
    EXPECT_EQ(log.changes, (QStringList{"1:runningCount", "0:runningCount", "1:runningCount"}));
    EXPECT_EQ(column(model, "runningCount"), (QStringList{"1", "0"}));

    log.changes.clear();
    model.setSelectedAgentID(text(bo.id));
    model.setDimmed(true);
    EXPECT_EQ(log.changes, (QStringList{"1:isSelected", "0:isDimmed", "1:isDimmed"}));
    // The window keeps the selected id in upper case: the same agent, the same row.
    log.changes.clear();
    model.setSelectedAgentID(text(bo.id).toUpper());
    EXPECT_EQ(column(model, "isSelected"), (QStringList{"false", "true"}));
    EXPECT_EQ(log.changes, QStringList{});
    EXPECT_EQ(log.resets, 0);
}

TEST(SidebarChatsList, GeneralChatsNewestFirstWithTheirStates)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    MemorySidebarChatStore store;
    SidebarView view;
    view.chats()->setClock([now] { return now; });
    view.setChatStore(&store);
    SidebarChatsModel& model = *view.chats();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ChangeLog log(model);

    const QUuid mine = QUuid::createUuid(), hers = QUuid::createUuid(), busy = QUuid::createUuid(),
                asks = QUuid::createUuid(), broke = QUuid::createUuid(), agents = QUuid::createUuid();
    using S = SidebarChatThread::Status;
    QList<SidebarChatThread> threads{
        {mine, "Old idea", std::nullopt, S::idle, false, now.addSecs(-3 * 3600), CodingAgent::codex},
        {busy, "Refactor", std::nullopt, S::running, false, now.addSecs(-50), CodingAgent::claude},
        {asks, "Deploy?", std::nullopt, S::waiting, false, now.addSecs(-100), CodingAgent::claude},
        {broke, "Flaky", std::nullopt, S::failed, false, now.addSecs(-200), CodingAgent::codex},
        {agents, "An agent's chat", QUuid::createUuid(), S::idle, false, now, CodingAgent::claude},
    };
    store.setThreads(threads);
    EXPECT_EQ(column(model, "title"), (QStringList{"Refactor", "Deploy?", "Flaky", "Old idea"}));
    EXPECT_EQ(column(model, "status"), (QStringList{"running", "waiting", "failed", "idle"}));
    EXPECT_EQ(column(model, "ageText"), (QStringList{"", "", "", "3h"}));
    EXPECT_EQ(column(model, "agentName"), (QStringList{"Claude Code", "Claude Code", "Codex", "Codex"}));
    EXPECT_EQ(role(model, 0, "archiveHelp").toString(), QStringLiteral("Archive Refactor \u2014 kept for 30 days"));

    // A new chat arrives at the top as one insertion; the rows below keep their cells.
    threads.append({hers, "Fresh", std::nullopt, S::idle, false, now, CodingAgent::claude});
    store.setThreads(threads);
    EXPECT_EQ(column(model, "title").first(), QStringLiteral("Fresh"));
    EXPECT_EQ(role(model, 0, "ageText").toString(), QStringLiteral("now"));

    // Only agent chats: the list is empty (the view shows its empty text).
    store.setThreads({threads.at(4)});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(log.resets, 0);
}

TEST(SidebarChatsList, SelectedRowIsDimmedAwayFromTheChatRoute)
{
    MemorySidebarChatStore store;
    SidebarBindings bindings; // no window: writes land on nothing, so drive the model
    SidebarView view;
    view.setChatStore(&store);
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    store.setThreads({{a, "A", std::nullopt, SidebarChatThread::Status::idle, false, QDateTime::currentDateTimeUtc()},
                      {b, "B", std::nullopt, SidebarChatThread::Status::idle, false, QDateTime::currentDateTimeUtc()}});
    SidebarChatsModel& model = *view.chats();
    model.setSelectedThreadID(text(b));
    model.setDimmed(false);
    EXPECT_EQ(column(model, "isSelected"), (QStringList{"false", "true"}));
    EXPECT_EQ(column(model, "isDimmed"), (QStringList{"false", "false"}));
    model.setDimmed(true);
    EXPECT_EQ(column(model, "isDimmed"), (QStringList{"true", "true"}));
    EXPECT_EQ(column(model, "isSelected"), (QStringList{"false", "true"}));
}

// A quiet list still ages: one timer, due when the first age changes and at most once a
// minute, updates the age role alone; hidden, nothing runs.
TEST(SidebarChatsList, AgesAdvanceOnOneTimerOnlyWhileShown)
{
    QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    SidebarChatsModel model;
    model.setClock([&now] { return now; });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    using S = SidebarChatThread::Status;
    model.setThreads({{QUuid::createUuid(), "a", std::nullopt, S::idle, false, now.addSecs(-50)},
                      {QUuid::createUuid(), "b", std::nullopt, S::running, false, now.addSecs(-5)},
                      {QUuid::createUuid(), "c", std::nullopt, S::idle, false, now.addSecs(-2 * 3600 - 30)}});
    EXPECT_FALSE(model.tickScheduled()); // hidden
    EXPECT_EQ(model.nextTickInMs(), std::nullopt);

    model.setShown(true);
    ASSERT_TRUE(model.tickScheduled());
    EXPECT_EQ(model.nextTickInMs(), 10'000); // "now" turns "1m" first

    ChangeLog log(model);
    now = now.addSecs(10);
    model.tick();
    EXPECT_EQ(log.changes, QStringList{"0:ageText"});
    EXPECT_EQ(column(model, "ageText"), (QStringList{"1m", "", "2h"}));
    // The next minute of "a" is a minute away; nothing is due sooner.
    EXPECT_EQ(model.nextTickInMs(), 60'000);

    // A chat whose minute turns sooner still waits for the minute since the last tick.
    model.setThreads({{QUuid::createUuid(), "d", std::nullopt, S::idle, false, now.addSecs(-59)}});
    EXPECT_EQ(model.nextTickInMs(), 60'000);

    model.setShown(false);
    EXPECT_FALSE(model.tickScheduled());
    log.changes.clear();
    now = now.addSecs(3600);
    model.tick(); // a stray timeout while hidden does nothing
    EXPECT_TRUE(log.changes.isEmpty());
    model.setShown(true); // back on screen: up to date at once
    EXPECT_EQ(column(model, "ageText"), QStringList{"1h"});
    EXPECT_TRUE(model.tickScheduled());

    // Only busy chats: nothing to age.
    model.setThreads({{QUuid::createUuid(), "e", std::nullopt, S::waiting, false, now}});
    EXPECT_FALSE(model.tickScheduled());
}

// The lists on the real chat store: its general chats as rows, with the store's statuses;
// renaming, archiving and restoring from the sidebar reach the store.
TEST(SidebarChatsList, OnTheChatStore)
{
    QTemporaryDir dir;
    ChatStore::Options options;
    options.dataFolder = dir.path();
    ChatStore store(QUrl::fromLocalFile(dir.filePath(QStringLiteral("chats.json"))), std::move(options));
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-600);
    ChatThread general(CodingAgent::codex, QUuid::createUuid(), t0);
    general.setTitle(QStringLiteral("Plan the trip"));
    general.setUpdatedAt(t0);
    ChatThread failed(CodingAgent::claude, QUuid::createUuid(), t0);
    failed.setTitle(QStringLiteral("Broken"));
    failed.setStatus(ChatThreadStatus::error);
    failed.setUpdatedAt(t0.addSecs(60));
    ChatThread agents(CodingAgent::claude, QUuid::createUuid(), t0);
    agents.setProfileID(QUuid::createUuid());
    agents.setStatus(ChatThreadStatus::running);
    store.insertThread(general);
    store.insertThread(failed);
    store.insertThread(agents);

    ChatStoreSidebarChats chats(store);
    SidebarBindings bindings;
    SidebarView view;
    view.setBindings(&bindings);
    view.setChatStore(&chats);
    SidebarChatsModel& model = *view.chats();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(column(model, "title"), (QStringList{"Broken", "Plan the trip"}));
    EXPECT_EQ(column(model, "status"), (QStringList{"failed", "idle"}));
    EXPECT_EQ(column(model, "agentName"), (QStringList{"Claude Code", "Codex"}));
    EXPECT_EQ(column(model, "ageText").last(), QStringLiteral("10m"));
    EXPECT_EQ(SidebarView::runningCountsByProfile({}, chats.threads()).value(*agents.profileID()), 1);
    ASSERT_NE(view.archivedChats(), nullptr);

    view.renameChat(text(general.id()));
    view.setRenameDraft(QStringLiteral("  Trip to Lisbon "));
    view.commitRename();
    EXPECT_EQ(store.threadWithID(general.id())->title(), QStringLiteral("Trip to Lisbon"));

    view.archiveChat(text(general.id()));
    EXPECT_EQ(store.threadWithID(general.id()), nullptr);
    EXPECT_EQ(column(model, "title"), QStringList{"Broken"});
    EXPECT_EQ(view.archivedChats()->count(), 1);
    view.archivedChats()->restore(text(general.id()));
    EXPECT_NE(store.threadWithID(general.id()), nullptr);
    EXPECT_EQ(view.archivedChats()->count(), 0);
    EXPECT_EQ(model.rowCount(), 2);
}
