/*
 * Drives the static Analytics facade with recording backends and compares the calls that reach
 * them. Calls made after install() are held until attachPendingBackend() builds the service
 * backend with the maker given to install(); later calls go straight to it. The installed backend
 * is shared by the whole process, so a test that depends on it calls install() first and replaces
 * what an earlier test left. An OverrideScope diverts the calls of work begun inside it to another
 * backend. The value type, the cap on held calls and the sign-in failure reasons are tested
 * without installing anything.
 */
#include "account/AuthAPIError.h"
#include "base/TaskLocal.h"
#include "telemetry/PerfQueue.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/BufferingAnalyticsBackend.h"
#include "telemetry/analytics/NoopAnalyticsBackend.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace qv;

namespace {

// Stands in for the maker of the service backend. The backend exists from the start and is the one
// handed out on each call, so a test can inspect it even when it was never asked for.
struct MakerProbe {
    std::shared_ptr<RecordingAnalyticsBackend> backend = std::make_shared<RecordingAnalyticsBackend>();
    int made = 0;
    QString key;

    // The returned function captures this, so the probe must still exist when
    // attachPendingBackend() runs.
    Analytics::ServiceBackendMaker maker()
    {
        return [this](const QString& k, const QString&) {
            ++made;
            key = k;
            return backend;
        };
    }
};

// Keeps the order of arrival, so comparing the list checks both which events came and in what
// sequence.
QStringList captureNames(const RecordingAnalyticsBackend& b)
{
    QStringList names;
    for (const auto& c : b.captures())
        names << c.event;
    return names;
}

} // namespace

TEST(AnalyticsValue, CasesStayDistinctInEqualityAndHash)
{
    EXPECT_EQ(AnalyticsValue::integer(1), AnalyticsValue::integer(1));
    EXPECT_NE(AnalyticsValue::integer(1), AnalyticsValue::boolean(true));
    EXPECT_NE(AnalyticsValue::string(QStringLiteral("1")), AnalyticsValue::integer(1));
    EXPECT_EQ(qHash(AnalyticsValue::string(QStringLiteral("a"))), qHash(AnalyticsValue::string(QStringLiteral("a"))));
    // Unequal values may share a hash in general; this pins down that the kind goes into it, so
    // that 1 and true don't collide.
    EXPECT_NE(qHash(AnalyticsValue::integer(1)), qHash(AnalyticsValue::boolean(true)));
}

TEST(AnalyticsFacade, WithoutAUsableKeyNothingIsSentAndNoServiceBackendIsMade)
{
    // A key of nothing but blanks counts as missing, because install() trims it; the next test
    // shows the trimming on a real key.
    for (const std::optional<QString>& key : {std::optional<QString>(), std::optional<QString>(QString()),
                                              std::optional<QString>(QStringLiteral("   \n"))}) {
        MakerProbe probe;
        Analytics::install(key, AppFlavor::standard, QStringLiteral("0.1.0"), probe.maker());
        EXPECT_FALSE(Analytics::isEnabled());
        EXPECT_TRUE(std::dynamic_pointer_cast<NoopAnalyticsBackend>(Analytics::installedBackend()));
        Analytics::capture(AnalyticsEvent::appLaunched, {});
        Analytics::identify(QStringLiteral("user"), true);
        Analytics::reset();
        // Attaching with nothing pending must do nothing: made stays 0 below.
        Analytics::attachPendingBackend();
        EXPECT_EQ(probe.made, 0);
        EXPECT_TRUE(probe.backend->journal().isEmpty());
    }
}

TEST(AnalyticsFacade, HeldCallsReachTheServiceBackendAfterItsSuperPropertiesInOrder)
{
    MakerProbe probe;
    Analytics::install(QStringLiteral("  phc_key \n"), AppFlavor::standard, QStringLiteral("1.2.3"), probe.maker());
    EXPECT_TRUE(Analytics::isEnabled());
    Analytics::capture(AnalyticsEvent::appLaunched,
                       {{QStringLiteral("flavor"), AnalyticsValue::string(QStringLiteral("standard"))},
                        {QStringLiteral("debug"), AnalyticsValue::boolean(false)}});
    Analytics::identify(QStringLiteral("  user-7 \t"), false);
    Analytics::capture(AnalyticsEvent::paneOpened, {});
    // Installing alone must not build the service backend; that waits for the attach.
    EXPECT_EQ(probe.made, 0);

    Analytics::attachPendingBackend();
    EXPECT_EQ(probe.made, 1);
    EXPECT_EQ(probe.key, QStringLiteral("phc_key"));
    // The registration comes first although both events were captured before the backend existed,
    // so that even the earliest held event carries the super properties.
    EXPECT_EQ(probe.backend->journal(),
              (QStringList{QStringLiteral("register"), QStringLiteral("capture:app_launched"),
                           QStringLiteral("identify"), QStringLiteral("capture:pane_opened")}));
    EXPECT_EQ(probe.backend->registrations().front(), Analytics::superProperties(AppFlavor::standard, QStringLiteral("1.2.3")));
    // The identifier is trimmed, "  user-7 \t" becoming "user-7", and the flag travels as the
    // email_verified property.
    EXPECT_EQ(probe.backend->identifies().front(),
              (RecordingAnalyticsBackend::IdentifyCall{QStringLiteral("user-7"),
                                                       {{QStringLiteral("email_verified"), AnalyticsValue::boolean(false)}}}));

    // Later calls go straight through; a second attach finds nothing pending.
    Analytics::reset();
    Analytics::attachPendingBackend();
    EXPECT_EQ(probe.made, 1);
    EXPECT_EQ(probe.backend->resetCount(), 1);
    EXPECT_EQ(probe.backend->registrations().size(), 1);
}

TEST(AnalyticsFacade, BlankIdentifierReachesNoBackend)
{
    MakerProbe probe;
    Analytics::install(QStringLiteral("k"), AppFlavor::standard, QStringLiteral("1"), probe.maker());
    // Attached before the call, so an empty list can't just mean that the call is still being
    // held.
    Analytics::attachPendingBackend();
    Analytics::identify(QStringLiteral(" \n "), true);
    EXPECT_TRUE(probe.backend->identifies().isEmpty());
}

TEST(AnalyticsFacade, OverrideSeesCallsEvenWhenDisabledAndInTheWorkItHandsOn)
{
    // With no key the facade is disabled, so whatever the recording backend sees can only have
    // come through the override.
    Analytics::install(std::nullopt, AppFlavor::dev, QStringLiteral("1"));
    auto recording = std::make_shared<RecordingAnalyticsBackend>();
    PerfQueue queue("analytics-test");
    // Declared outside the scope so that the task can outlive it.
    std::function<void()> late;
    {
        Analytics::OverrideScope scope(recording);
        Analytics::capture(AnalyticsEvent::routineFired, {{QStringLiteral("trigger"), AnalyticsValue::string(QStringLiteral("manual"))}});
        // Work handed to a serial queue or bound to a thread of its own stays in the scope.
        queue.sync([] { Analytics::capture(AnalyticsEvent::agentCreated); });
        std::thread bound(TaskLocal::bind([] { Analytics::capture(AnalyticsEvent::chatMessageSent); }));
        bound.join();
        // A task made inside the scope keeps the override even when it runs after the scope.
        late = TaskLocal::bind([] { Analytics::capture(AnalyticsEvent::paneOpened); });
        // A reset follows the override too, and is counted once at the end.
        Analytics::reset();
    }
    late();
    Analytics::capture(AnalyticsEvent::paneClosed); // outside: dropped, the facade is disabled
    // This queue already ran work under the override. The event must be missing from the list
    // below, which shows that the queue didn't keep the override.
    queue.sync([] { Analytics::capture(AnalyticsEvent::paneClosed); });
    EXPECT_EQ(captureNames(*recording), (QStringList{QStringLiteral("routine_fired"), QStringLiteral("agent_created"),
                                                     QStringLiteral("chat_message_sent"), QStringLiteral("pane_opened")}));
    EXPECT_EQ(recording->resetCount(), 1);
}

TEST(AnalyticsFacade, SuperPropertiesNameTheSurfaceFlavourAndVersion)
{
    const AnalyticsProperties p = Analytics::superProperties(AppFlavor::dev, QStringLiteral("2.0.1"));
    // The list is in alphabetical order and is compared as it stands, so it also relies on the
    // order keys() gives. For app_build and app_platform only the presence is checked, not the
    // value.
    EXPECT_EQ(p.keys(), (QStringList{QStringLiteral("app_build"), QStringLiteral("app_flavor"), QStringLiteral("app_platform"),
                                    QStringLiteral("app_version"), QStringLiteral("surface")}));
    EXPECT_EQ(p.value(QStringLiteral("surface")), AnalyticsValue::string(QStringLiteral("quorvantel-one")));
    EXPECT_EQ(p.value(QStringLiteral("app_flavor")), AnalyticsValue::string(QStringLiteral("dev")));
    EXPECT_EQ(p.value(QStringLiteral("app_version")), AnalyticsValue::string(QStringLiteral("2.0.1")));
}

// Each event carries its thread number t and its index i, so the order within a thread can be
// rebuilt from the one list the backend received.
TEST(AnalyticsFacade, ReplayKeepsEveryThreadsOrderUnderConcurrentCaptures)
{
    MakerProbe probe;
    Analytics::install(QStringLiteral("k"), AppFlavor::standard, QStringLiteral("1"), probe.maker());
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200; // 800 in all: under the hold's cap, so nothing is dropped
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &started] {
            ++started;
            for (int i = 0; i < kPerThread; ++i)
                Analytics::capture(AnalyticsEvent::chatTurnCompleted,
                                   {{QStringLiteral("t"), AnalyticsValue::integer(t)}, {QStringLiteral("i"), AnalyticsValue::integer(i)}});
        });
    }
    // Waits until all threads are running; otherwise the attach might be over before the first
    // capture and nothing would race.
    while (started < kThreads) {
    }
    Analytics::attachPendingBackend(); // races the captures on purpose
    for (auto& th : threads)
        th.join();

    const auto journal = probe.backend->journal();
    ASSERT_FALSE(journal.isEmpty());
    EXPECT_EQ(journal.front(), QStringLiteral("register"));
    const auto captures = probe.backend->captures();
    // 4 threads with 200 events each make 800: a lost or doubled event changes the count.
    ASSERT_EQ(captures.size(), kThreads * kPerThread);
    // Holds the index expected next from each thread. Threads may interleave freely: (t0, i0),
    // (t1, i0), (t0, i1) passes, but (t0, i1) as the first event of t0 fails, since 1 is not 0.
    std::vector<int64_t> next(kThreads, 0);
    for (const auto& c : captures) {
        const int64_t t = *c.properties.value(QStringLiteral("t")).intValue();
        const int64_t i = *c.properties.value(QStringLiteral("i")).intValue();
        EXPECT_EQ(i, next[t]) << "thread " << t << " out of order";
        // Continues from the index just seen, so one slip isn't reported again for each event
        // after it.
        next[t] = i + 1;
    }
}

TEST(BufferingAnalyticsBackend, HoldIsCappedDroppingTheOldest)
{
    BufferingAnalyticsBackend buffering;
    // The events are named 0 to cap + 4. Five too many push out 0 to 4, which leaves "5" at the
    // front and total - 1 at the back.
    const int total = int(BufferingAnalyticsBackend::kMaxBuffered) + 5;
    for (int i = 0; i < total; ++i)
        buffering.capture(QString::number(i), {});
    EXPECT_EQ(buffering.bufferedCount(), BufferingAnalyticsBackend::kMaxBuffered);
    EXPECT_EQ(buffering.droppedCount(), 5u);

    auto target = std::make_shared<RecordingAnalyticsBackend>();
    buffering.attach(target);
    const QStringList names = captureNames(*target);
    ASSERT_EQ(names.size(), int(BufferingAnalyticsBackend::kMaxBuffered));
    EXPECT_EQ(names.front(), QStringLiteral("5"));
    EXPECT_EQ(names.back(), QString::number(total - 1));
    // Made after the attach, so this call must reach the target without being held.
    buffering.group(QStringLiteral("org"), QStringLiteral("42"));
    EXPECT_EQ(target->groups(), (QList<RecordingAnalyticsBackend::GroupCall>{{QStringLiteral("org"), QStringLiteral("42")}}));
}

TEST(AnalyticsEvents, SignInFailureReasons)
{
    // A case without an error is judged by its message alone.
    struct Case {
        const char* message;
        std::optional<AuthAPIError> error;
        const char* reason;
    };
    const auto http = [](int status) { return AuthAPIError{AuthAPIError::Kind::http, status, {}, {}}; };
    // The first six rows show that an error outranks the message: "cancelled" beside a transport
    // error is still "network". Among HTTP statuses 404 and 499 give "rejected", while 399 and
    // 500, just outside the 4xx range, give "network". The other rows are matched by wording,
    // regardless of case. Where two wordings fit, the order of the checks matters: "Sign-in
    // cancelled; we couldn't reach the server" is "cancelled", not "network".
    const Case cases[] = {
        {"", http(500), "network"},
        {"", http(404), "rejected"},
        {"", http(399), "network"},
        {"", http(499), "rejected"},
        {"cancelled", AuthAPIError{AuthAPIError::Kind::transport, 0, {}, {}}, "network"},
        {"", AuthAPIError{AuthAPIError::Kind::decoding, 0, {}, {}}, "protocol"},
        {"The browser DIDN'T COME BACK in time", std::nullopt, "timeout"},
        {"Gave up after five minutes", std::nullopt, "timeout"},
        {"Sign-in cancelled; we couldn't reach the server", std::nullopt, "cancelled"},
        {"Sign-in canceled", std::nullopt, "cancelled"},
        {"Could not reach the service", std::nullopt, "network"},
        {"Got an unexpected redirect", std::nullopt, "protocol"},
        {"Returned without a code", std::nullopt, "protocol"},
        {"The server doesn't understand", std::nullopt, "protocol"},
        {"The browser didn't hand back a token", std::nullopt, "rejected"},
        {"Something odd", std::nullopt, "unknown"},
    };
    for (const Case& c : cases) {
        // Points into the case's own optional, which lives as long as the array; null means there
        // was no error.
        const AuthAPIError* error = c.error ? &*c.error : nullptr;
        EXPECT_EQ(Analytics::signInFailureReason(QString::fromUtf8(c.message), error), QString::fromLatin1(c.reason))
            << c.message;
    }
}
