/*
 * Checks what the app decides and emits while it starts. The analytics key and the startup line
 * come from static functions, so those tests pass values in and compare results without building
 * an app. The last test constructs a whole app whose outputs are replaced by a recording analytics
 * backend, a lambda that gathers standard error and a counting block, then turns the event loop so
 * that the queued block can run.
 */
#include "account/AuthEnvironment.h"
#include "base/BundleSettings.h"
#include "app/shell/QuorvantelOneApp.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

TEST(QuorvantelOneApp, AnalyticsNeedsTheStandardFlavourAndATrimmedKey)
{
    // The key and the switch are separate expectations because a key can be found and analytics
    // still stay off: the dev row yields "phc_abc" and false.
    struct Case {
        const char* bundle;
        AppFlavor flavor;
        std::optional<QString> key;
        bool on;
    };
    const Case cases[] = {
        {R"({"QVOnePostHogKey": "  phc_abc \n"})", AppFlavor::standard, QStringLiteral("phc_abc"), true},
        {R"({"QVOnePostHogKey": "   "})", AppFlavor::standard, std::nullopt, false},
        {R"({"QVOnePostHogKey": 12})", AppFlavor::standard, std::nullopt, false},
        {R"({})", AppFlavor::standard, std::nullopt, false},
        {R"({"QVOnePostHogKey": "phc_abc"})", AppFlavor::dev, QStringLiteral("phc_abc"), false},
        {R"({"QVOnePostHogKey": "phc_abc"})", AppFlavor::performance, QStringLiteral("phc_abc"), false},
    };
    for (const Case& c : cases) {
        const auto key = QuorvantelOneApp::analyticsKey(BundleSettings::fromJson(c.bundle));
        EXPECT_EQ(key, c.key) << c.bundle;
        EXPECT_EQ(QuorvantelOneApp::analyticsOn(c.flavor, key), c.on) << c.bundle << " " << c.flavor.rawValue().toStdString();
    }
}

TEST(QuorvantelOneApp, StartupLineHasTitleServicesAndDataFolder)
{
    // The API URL has a port and a path, the web URL neither. The line keeps the port, as in
    // api.example.com:8443, and drops the scheme and "/v1".
    const AuthEnvironment auth{QUrl(QStringLiteral("https://api.example.com:8443/v1")), QUrl(QStringLiteral("https://example.com"))};
    EXPECT_EQ(QuorvantelOneApp::startupLine(QStringLiteral("Quorvantel One Dev"), auth, QStringLiteral("/d/QuorvantelOne-Dev")),
              QByteArray("Quorvantel One Dev \xC2\xB7 api api.example.com:8443 \xC2\xB7 web example.com \xC2\xB7 data "
                         "/d/QuorvantelOne-Dev\n"));
}

TEST(QuorvantelOneApp, StartUpSendsTheLaunchEventWritesOneLineAndQueuesTheBlock)
{
    // The override must be in place before the app is constructed, as the launch event is captured
    // during construction. The variables the lambdas capture by reference are also declared first,
    // so they outlive the app.
    auto recording = std::make_shared<RecordingAnalyticsBackend>();
    Analytics::OverrideScope scope(recording); // sees the event even though analytics is off here
    QByteArray written;
    int blockRuns = 0;
    QuorvantelOneApp::Options options;
    options.delegate.updaterEnabled = false;
    options.startupBlock = [&] { ++blockRuns; };
    options.writeStandardError = [&](const QByteArray& line) { written += line; };
    QuorvantelOneApp app(std::move(options));

    EXPECT_FALSE(Analytics::isEnabled()); // this build carries no key
    ASSERT_EQ(recording->captures().size(), 1);
    const auto launch = recording->captures().front();
    EXPECT_EQ(launch.event, QStringLiteral("app_launched"));
    EXPECT_EQ(launch.properties,
              (AnalyticsProperties{{QStringLiteral("flavor"), AnalyticsValue::string(AppFlavor::current().rawValue())},
                                   {QStringLiteral("debug"), AnalyticsValue::boolean(false)}}));

    // The lambda appends, so this counts newlines over everything written, however many calls it
    // took.
    EXPECT_EQ(written.count('\n'), 1);
    EXPECT_TRUE(written.startsWith(AppFlavor::current().windowTitle().toUtf8() + " \xC2\xB7 api ")) << written.toStdString();
    EXPECT_TRUE(written.endsWith(" \xC2\xB7 data " + AppFlavor::current().supportDirectory()->toUtf8() + "\n"));

    EXPECT_EQ(blockRuns, 0); // runs once the main loop turns, after the initialiser
    EXPECT_TRUE(QTest::qWaitFor([&] { return blockRuns == 1; }, 5000));
}
