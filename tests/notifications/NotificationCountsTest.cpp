#include "notifications/NotificationCounts.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

AppNotificationRecord record(bool isRead, AppNotificationKind kind, std::optional<AgentInputResolution> resolution = {})
{
    AppNotificationRecord r;
    r.id = QUuid::createUuid();
    r.isRead = isRead;
    r.kind = std::move(kind);
    r.resolution = resolution;
    return r;
}

const AppNotificationKind kAsks = AppNotificationKind::needsInput({AgentInputRequestKind::toolApproval});
const AppNotificationKind kDone = AppNotificationKind::settled(AgentRunOutcome::completed);

} // namespace

TEST(NotificationCounts, CountUnreadRecordsAndOpenRequestsSeparately)
{
    struct Case {
        const char* what;
        QList<AppNotificationRecord> records;
        NotificationCounts expected;
    };
    const Case cases[] = {
        {"no records", {}, {0, 0}},
        {"a read request still waiting counts only as needing input", {record(true, kAsks)}, {0, 1}},
        {"an unread settled run counts only as unread", {record(false, kDone)}, {1, 0}},
        {"a read request that was answered counts for neither", {record(true, kAsks, AgentInputResolution::answered)}, {0, 0}},
        {"an unread resolved request counts only as unread",
         {record(false, kAsks, AgentInputResolution::abandoned)}, {1, 0}},
        {"an unread open request counts for both", {record(false, kAsks)}, {1, 1}},
        {"a mixture adds up",
         {record(false, kDone), record(true, kDone), record(false, kAsks), record(true, kAsks),
          record(true, kAsks, AgentInputResolution::runSettled)},
         {2, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotificationCounts::of(c.records), c.expected) << c.what;
}
