// Mode switches of the content view as the mode-switch report shows them, with telemetry on
// (this binary runs with "QVONE_PERF=1"): the report lines are read back from this
// process's standard error.

#include "ContentRig.h"
#include "support/StderrCapture.h"

#include "app/shell/NewItemResponder.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "telemetry/ModeSwitchTrace.h"
#include "telemetry/PerfLevel.h"
#include "ui/window/content/ContentSettings.h"
#include "ui/window/content/ContentView.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace qv;

namespace {

// Keeps the order in which the reports were printed and skips other output on standard error. The
// marker "QVONE_MODE_SWITCH " with its trailing space is 18 characters, so mid(18) leaves just the
// JSON. A marked line whose JSON doesn't parse still adds an empty object, so it counts towards
// the number of reports.
QList<QJsonObject> reportsIn(const QByteArray& text)
{
    QList<QJsonObject> reports;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("QVONE_MODE_SWITCH "))
            reports.append(QJsonDocument::fromJson(line.mid(18)).object());
    }
    return reports;
}

// Runs the event loop until no trace is active. After 5 seconds it returns without failing, so a
// trace that never ends shows up only in the checks on the reports.
void waitForSettle()
{
    QElapsedTimer timer;
    timer.start();
    while (ModeSwitchTrace::isActive() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Phase names in report order, without those starting with "turn-", so that the exact comparisons
// below don't depend on how many of those a switch records.
QStringList phaseNames(const QJsonObject& report)
{
    QStringList names;
    for (const QJsonValue& phase : report.value("phases").toArray()) {
        const QString name = phase.toObject().value("n").toString();
        if (!name.startsWith("turn-"))
            names.append(name);
    }
    return names;
}

} // namespace

TEST(ContentViewTraceTest, EachSwitchIsReportedWithItsReasonPhasesAndChatDraft)
{
    // Stops the test at once at another level, since everything below reads the report lines.
    ASSERT_EQ(Perf::level(), 1);
    QTemporaryDir dir;
    test::ContentRig rig(dir.path());
    Preferences& defaults = rig.defaults;
    // Stored before the view is built, so that the first tap has "code" as its starting mode.
    defaults.setText(QString::fromLatin1(kWorkModeKey), "code");
    ContentView content(rig.environment());

    test::StderrCapture capture(dir.filePath("stderr.txt"));
    content.modeDidSwitch(content.workMode()); // the start-up task: no trace of its own
    content.setWorkMode(WorkMode::chat);
    waitForSettle();
    content.setWorkMode(WorkMode::code);
    // No wait stands between this call and the one before it: the trace to code must still be open
    // for this switch to cut it short.
    content.setWorkMode(WorkMode::chat); // supersedes the switch to code
    waitForSettle();
    defaults.setText(QString::fromLatin1(kWorkModeKey), "agent"); // written elsewhere
    waitForSettle();
    content.setRoute(AppRoute::make(AppRoute::settings));
    defaults.setText(QString::fromLatin1(kWorkModeKey), "code"); // under settings: no switch, no trace
    content.applyWorkMode(WorkMode::chat);                        // no begin before it
    waitForSettle();
    const QList<QJsonObject> reports = reportsIn(capture.finish());

    // The five are the tap to chat, code, chat again, the stored "agent" and the direct apply. The
    // assertion also guards the indexing below.
    ASSERT_EQ(reports.size(), 5);
    const QJsonObject first = reports[0];
    EXPECT_EQ(first.value("reason").toString(), "tap");
    EXPECT_EQ(first.value("from").toString(), "code");
    EXPECT_EQ(first.value("to").toString(), "chat");
    EXPECT_EQ(first.value("finish").toString(), "settled");
    EXPECT_EQ(phaseNames(first), (QStringList{"snapRoute", "ensureChatDraft"}));
    // Only the presence of the timings is checked, as their values differ from run to run.
    EXPECT_TRUE(first.value("timings").toObject().contains("ensureChatDraft"));
    EXPECT_TRUE(first.value("timings").toObject().contains("apply"));
    EXPECT_EQ(first.value("notes").toObject().value("chatDraft").toString(), "new-selection");

    EXPECT_EQ(reports[1].value("to").toString(), "code");
    EXPECT_EQ(reports[1].value("finish").toString(), "superseded");
    // The superseded switch to code got no further than snapRoute, and it never needs a chat
    // draft, so its notes are empty.
    EXPECT_EQ(phaseNames(reports[1]), QStringList{"snapRoute"});
    EXPECT_TRUE(reports[1].value("notes").toObject().isEmpty());

    // Back to chat with its empty draft still selected.
    EXPECT_EQ(reports[2].value("to").toString(), "chat");
    EXPECT_EQ(reports[2].value("notes").toObject().value("chatDraft").toString(), "same-selection");

    EXPECT_EQ(reports[3].value("reason").toString(), "defaults");
    EXPECT_EQ(reports[3].value("from").toString(), "chat");
    EXPECT_EQ(reports[3].value("to").toString(), "agent");
    // Agent mode has no ensureChatDraft phase either; among these switches, that phase is checked
    // for chat.
    EXPECT_EQ(phaseNames(reports[3]), QStringList{"snapRoute"});

    EXPECT_EQ(reports[4].value("reason").toString(), "apply");
    EXPECT_EQ(reports[4].value("from").toString(), "chat");
    EXPECT_EQ(reports[4].value("to").toString(), "chat");
    EXPECT_EQ(content.route(), AppRoute::make(AppRoute::settings)) << "a page stays while the mode changes";
}
