// The notification centre's rows and sections, its three ways of marking records read, and
// the bell's look for its two counts.
#include "NotificationStoreFixture.h"

#include "notifications/NotificationBell.h"
#include "notifications/NotificationCenterModel.h"

#include <QAbstractItemModelTester>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace qv::test;

AppNotificationRecord record(AppNotificationKind kind, const QDateTime& at, bool read = false,
                             std::optional<AgentInputResolution> resolution = std::nullopt)
{
    AppNotificationRecord r;
    r.id = QUuid::createUuid();
    r.runID = QUuid::createUuid();
    r.target = {AgentRunSource::codeTerminal, QUuid::createUuid()};
    r.kind = std::move(kind);
    r.createdAt = at;
    r.isRead = read;
    r.resolution = resolution;
    return r;
}
AppNotificationKind done() { return AppNotificationKind::settled(AgentRunOutcome::completed); }
AppNotificationKind ask(AgentInputRequestKind kind = AgentInputRequestKind::toolApproval)
{
    return AppNotificationKind::needsInput({kind});
}

QStringList titles(const QList<NotificationCenterSection>& sections)
{
    QStringList out;
    for (const auto& s : sections)
        out << s.title + QLatin1Char(':') + QString::number(s.records.size());
    return out;
}

TEST(NotificationCenter, SectionsFollowTheDayOfThePinnedZone)
{
    // Berlin is an hour ahead of UTC in winter: 22:59 UTC yesterday is 23:59 there.
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime now(QDate(2026, 1, 15), QTime(12, 0), berlin);
    const auto lateYesterday = record(done(), QDateTime(QDate(2026, 1, 14), QTime(23, 59), berlin).toUTC());
    const auto earlyToday = record(done(), QDateTime(QDate(2026, 1, 15), QTime(0, 1), berlin).toUTC());
    const auto openRead = record(ask(), QDateTime(QDate(2026, 1, 1), QTime(9, 0), berlin), true);
    const auto resolved = record(ask(), now.addSecs(-60), false, AgentInputResolution::answered);

    const auto sections = NotificationCenterSection::sections({openRead, earlyToday, resolved, lateYesterday}, now, berlin);
    EXPECT_EQ(titles(sections), (QStringList{"Needs you:1", "Today:2", "Earlier:1"}));
    EXPECT_TRUE(sections[0].isNeedsYou);
    EXPECT_EQ(sections[1].records, (QList<AppNotificationRecord>{earlyToday, resolved}));
    EXPECT_EQ(sections[2].records.first(), lateYesterday);

    // Counted in UTC, 00:01 in Berlin is still the 14th: the zone decides the day.
    EXPECT_EQ(titles(NotificationCenterSection::sections({earlyToday}, now, QTimeZone::utc())),
              QStringList{"Earlier:1"});
    EXPECT_EQ(titles(NotificationCenterSection::sections({openRead}, now, berlin)), QStringList{"Needs you:1"});
    EXPECT_TRUE(NotificationCenterSection::sections({}, now, berlin).isEmpty());
}

TEST(NotificationCenter, RowsTellStatusSymbolAndColour)
{
    const QDateTime at(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    const AppNotificationDisplay named{QStringLiteral("Claude Code"), QStringLiteral("Fix login"), true, {}};
    const AppNotificationDisplay untitled{QStringLiteral("Codex"), std::nullopt, true, {}};
    const AppNotificationDisplay gone{QStringLiteral("Coding agent"), std::nullopt, false,
                                      QStringLiteral("Terminal pane closed")};
    struct Case {
        const char* name;
        AppNotificationRecord record;
        AppNotificationDisplay display;
        QString detail;
        QString symbol;
        QString colour;
        QString label;
        QString hint;
    };
    const Case cases[] = {
        {"open approval", record(ask(), at), named, "Waiting for your approval \u00B7 Fix login", "hand.raised.fill",
         "warning", "Claude Code, Waiting for your approval \u00B7 Fix login, unanswered", "Opens the agent that needs you"},
        {"answered approval", record(ask(), at, true, AgentInputResolution::answered), named,
         "Asked for your approval \u00B7 Fix login", "hand.raised.fill", "textFaint",
         "Claude Code, Asked for your approval \u00B7 Fix login, read", "Opens this completed work"},
        {"open question, no task", record(ask(AgentInputRequestKind::question), at), untitled, "Waiting on your answer",
         "hand.raised.fill", "warning", "Codex, Waiting on your answer, unanswered", "Opens the agent that needs you"},
        {"resolved unknown", record(ask(AgentInputRequestKind::unknown), at, false, AgentInputResolution::runSettled),
         untitled, "Asked for your input", "hand.raised.fill", "textFaint", "Codex, Asked for your input, unread",
         "Opens this completed work"},
        {"completed", record(done(), at), named, "Fix login finished", "checkmark.circle.fill", "statusRunning",
         "Claude Code, Fix login finished, unread", "Opens this completed work"},
        {"cancelled reads like completed", record(AppNotificationKind::settled(AgentRunOutcome::cancelled), at), untitled,
         "Task finished", "checkmark.circle.fill", "statusRunning", "Codex, Task finished, unread",
         "Opens this completed work"},
        {"failed", record(AppNotificationKind::settled(AgentRunOutcome::failed), at, true), untitled,
         "Task needs attention", "exclamationmark.circle.fill", "statusFailed", "Codex, Task needs attention, read",
         "Opens this completed work"},
        {"gone target", record(ask(), at), gone, "Terminal pane closed", "hand.raised.fill", "warning",
         "Coding agent, Terminal pane closed, unanswered", "Marks this notification as read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotificationCenterRow::detailText(c.record, c.display), c.detail);
        EXPECT_EQ(NotificationCenterRow::symbol(c.record), c.symbol);
        EXPECT_EQ(NotificationCenterRow::colorRole(c.record), c.colour);
        EXPECT_EQ(NotificationCenterRow::accessibilityLabel(c.record, c.display), c.label);
        EXPECT_EQ(NotificationCenterRow::accessibilityHint(c.record, c.display), c.hint);
    }
}

struct CenterRig : NotificationStoreFixture {
    QList<std::pair<QUuid, bool>> opened; // the record, and whether it was read by then
    std::unique_ptr<NotificationCenterModel> model;

    explicit CenterRig(const QList<AppNotificationRecord>& records)
    {
        open();
        store->setRecords(records);
        model = std::make_unique<NotificationCenterModel>(
            store.get(),
            NotificationCenterModel::Services{
                [](const AppNotificationRecord&) {
                    return AppNotificationDisplay{QStringLiteral("Claude Code"), std::nullopt, true, {}};
                },
                [this](const AppNotificationRecord& r) { opened.append({r.id, store->recordWithID(r.id)->isRead}); },
                [] { return QTimeZone::utc(); }, [this] { return now; }});
    }
    QSet<QUuid> unread() const
    {
        QSet<QUuid> out;
        for (const auto& r : store->records())
            if (!r.isRead)
                out.insert(r.id);
        return out;
    }
};

TEST(NotificationCenter, ModelFollowsTheStoreLive)
{
    NotificationStoreFixture times;
    const auto request = record(ask(), times.now.addSecs(-30));
    const auto today = record(done(), times.now.addSecs(-60));
    const auto old = record(done(), times.now.addDays(-2), true);
    CenterRig rig({request, today, old});
    QAbstractItemModelTester tester(rig.model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    ASSERT_EQ(rig.model->rowCount(), 3);
    const auto at = [&](int row, int role) { return rig.model->data(rig.model->index(row), role); };
    EXPECT_EQ(at(0, NotificationCenterModel::SectionRole).toString(), "Needs you");
    EXPECT_TRUE(at(0, NotificationCenterModel::IsLastInSectionRole).toBool());
    EXPECT_EQ(at(1, NotificationCenterModel::SectionRole).toString(), "Today");
    EXPECT_EQ(at(2, NotificationCenterModel::SectionRole).toString(), "Earlier");
    EXPECT_TRUE(rig.model->hasUnread());

    // The request is answered: it moves to today, above the older completion.
    AppNotificationRecord answered = request;
    answered.resolution = AgentInputResolution::answered;
    rig.store->setRecords({answered, today, old});
    EXPECT_EQ(at(0, NotificationCenterModel::SectionRole).toString(), "Today");
    EXPECT_FALSE(at(0, NotificationCenterModel::IsLastInSectionRole).toBool());
    EXPECT_EQ(at(0, NotificationCenterModel::DetailRole).toString(), "Asked for your approval");

    rig.store->setRecords({});
    EXPECT_TRUE(rig.model->isEmpty());
    EXPECT_FALSE(rig.model->hasUnread());
}

TEST(NotificationCenter, MarkAllReadSendsOnlyTheUnread)
{
    NotificationStoreFixture times;
    const auto unreadA = record(done(), times.now);
    const auto read = record(done(), times.now, true);
    const auto openRead = record(ask(), times.now, true);
    CenterRig rig({unreadA, read, openRead});
    rig.model->markAllRead();
    EXPECT_TRUE(rig.unread().isEmpty());
    // The store withdrew the banners of exactly the unread ones.
    ASSERT_EQ(rig.client.withdrawals.size(), 1);
    EXPECT_EQ(rig.client.withdrawals.first(), QList<QUuid>{unreadA.id});
    // Only an open request left, and it was read: no "Mark all read".
    EXPECT_FALSE(rig.model->hasUnread());
}

TEST(NotificationCenter, OpeningMarksReadBeforeTheOwnerOpens)
{
    NotificationStoreFixture times;
    const auto r = record(done(), times.now);
    CenterRig rig({r});
    rig.model->openRecord(uuidText(r.id));
    ASSERT_EQ(rig.opened.size(), 1);
    EXPECT_EQ(rig.opened.first(), std::make_pair(r.id, true));
    rig.model->openRecord(uuidText(QUuid::createUuid()));
    EXPECT_EQ(rig.opened.size(), 1);
}

TEST(NotificationCenter, OnlyRowsSeenAtFiftyFivePercentAreMarkedOnClose)
{
    NotificationStoreFixture times;
    const auto a = record(done(), times.now);
    const auto b = record(done(), times.now);
    const auto c = record(done(), times.now);
    CenterRig rig({a, b, c});
    rig.model->noteVisibility(uuidText(a.id), 0.54);
    rig.model->noteVisibility(uuidText(b.id), 0.55);
    rig.model->noteVisibility(uuidText(b.id), 0.0); // scrolled away again: still seen
    rig.model->markSeenRecordsRead();
    EXPECT_EQ(rig.unread(), (QSet<QUuid>{a.id, c.id}));
}

TEST(NotificationBell, LooksFollowTheCounts)
{
    struct Case {
        int unread;
        int needsInput;
        bool presented;
        QString symbol;
        QString colour;
        bool badge;
        bool pill;
        QString summary;
    };
    const Case cases[] = {
        {0, 0, false, "bell", "textSecondary", false, false, "No unread notifications"},
        {0, 0, true, "bell", "textPrimary", false, false, "No unread notifications"},
        {12, 0, false, "bell.fill", "textPrimary", true, true, "12 unread"},
        {1, 0, false, "bell.fill", "textPrimary", true, false, "1 unread"},
        {0, 1, false, "bell.fill", "warning", false, false, "1 waiting for your input"},
        {3, 1, false, "bell.fill", "warning", true, false, "3 unread, 1 waiting for your input"},
        {150, 0, false, "bell.fill", "textPrimary", true, true, "150 unread"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unread << "/" << c.needsInput);
        EXPECT_EQ(NotificationBell::symbol(c.unread, c.needsInput), c.symbol);
        EXPECT_EQ(NotificationBell::symbolColorRole(c.unread, c.needsInput, c.presented), c.colour);
        EXPECT_EQ(NotificationBell::showsBadge(c.unread), c.badge);
        EXPECT_EQ(NotificationBell::badgeIsPill(c.unread), c.pill);
        EXPECT_EQ(NotificationBell::accessibilitySummary(c.unread, c.needsInput), c.summary);
    }
    EXPECT_EQ(NotificationBell::backgroundRole(true, false), "chipFill");
    EXPECT_EQ(NotificationBell::backgroundRole(true, true), "chipFill");
    EXPECT_EQ(NotificationBell::backgroundRole(false, true), "hoverFill");
    EXPECT_EQ(NotificationBell::backgroundRole(false, false), "");
}

} // namespace
} // namespace qv
