// The mode-switch report as a reading tool sees it: the lines a child process writes to its
// standard error, with telemetry on and off, parsed as JSON. The report's own text rules are
// checked in process on built reports.

#include "support/TestEnvironment.h"
#include "telemetry/ModeSwitchTrace.h"
#include "telemetry/Perf.h"
#include "TelemetryTestSupport.h"

#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Runs the child program once per scenario, gathers its tagged report lines, and checks them
// against what that scenario did. Each line is kept twice, at the same index in both lists: parsed
// for values, and raw because QJsonObject sorts its keys and drops trailing zeros. Time checks
// across the process boundary are bounds rather than exact figures. The later tests fill in a
// Report directly and compare its text without a child or a clock.
struct ChildRun {
    QList<QJsonObject> reports;
    QByteArrayList rawLines;
    QByteArray stderrText;
    QByteArray stdoutText;
};

// Uses EXPECT rather than ASSERT because a function that returns a value cannot use the fatal
// form; callers assert the number of reports themselves before indexing.
ChildRun runScenario(const char* scenario, const QString& perfLevel)
{
    QProcess child;
    // Starts from the inherited environment and then overrides the telemetry variables, so
    // settings in the developer's shell cannot change the outcome.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVONE_PERF"), perfLevel);
    env.insert(QStringLiteral("QVONE_FLAVOR"), QStringLiteral("standard"));
    // Keep telemetry files inside the test's sandbox.
    env.insert(QStringLiteral("QVONE_PERF_DIR"), test::sandboxRoot() + QStringLiteral("/perf"));
    child.setProcessEnvironment(env);
    child.start(test::binDir() + QStringLiteral("/mode_switch_trace_child"), {QString::fromLatin1(scenario)});
    EXPECT_TRUE(child.waitForFinished(20000)) << scenario;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();

    ChildRun run;
    run.stderrText = child.readAllStandardError();
    run.stdoutText = child.readAllStandardOutput();
    const QByteArray tag = "QVONE_MODE_SWITCH ";
    for (const QByteArray& line : run.stderrText.split('\n')) {
        // Other output on standard error is passed over. The tag ends in a space, so what follows
        // it is the bare JSON.
        if (!line.startsWith(tag))
            continue;
        const QByteArray json = line.mid(tag.size());
        run.rawLines.append(json);
        EXPECT_TRUE(test::isJsonObjectLine(json));
        run.reports.append(test::jsonObject(json));
    }
    return run;
}

// Scans the bytes by hand because a parsed object no longer knows its order. For
// {"a":"b","c":{"d":1}} it returns a and c: "b" is followed by a comma, and "d" sits at depth 2.
// Names come back as written, with escapes left in place.
QStringList keysInTextOrder(const QByteArray& json)
{
    // The members of the top level, in the order they were written.
    QStringList keys;
    int depth = 0;
    bool inString = false;
    qsizetype start = -1;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            // Skips the escaped byte, so a \" inside a string does not end it.
            if (c == '\\')
                ++i;
            else if (c == '"') {
                inString = false;
                // A top-level string directly followed by a colon is a key. This relies on the
                // report having no space before its colons.
                if (depth == 1 && start >= 0 && i + 1 < json.size() && json[i + 1] == ':')
                    keys.append(QString::fromUtf8(json.mid(start, i - start)));
                start = -1;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            start = i + 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

QStringList phaseNames(const QJsonObject& report)
{
    QStringList names;
    for (const QJsonValue& phase : report.value(QStringLiteral("phases")).toArray())
        names.append(phase.toObject().value(QStringLiteral("n")).toString());
    return names;
}

// Returns the first phase of that name, or -1 when there is none, which no measured time can equal
// and which fails the lower bounds in the tests.
double phaseMs(const QJsonObject& report, const QString& name)
{
    for (const QJsonValue& phase : report.value(QStringLiteral("phases")).toArray()) {
        if (phase.toObject().value(QStringLiteral("n")).toString() == name)
            return phase.toObject().value(QStringLiteral("ms")).toDouble();
    }
    return -1;
}

// The redline as the report must apply it: begin to the last recorded phase, where a turn
// entry counts from begin and a named mark from the previous named mark.
double answeredMs(const QJsonObject& report)
{
    // Named marks hold differences and have to be summed, while turn entries are already absolute;
    // the two values keep these scales apart.
    double lastNamedEnd = 0;
    double lastPhaseEnd = 0;
    for (const QJsonValue& value : report.value(QStringLiteral("phases")).toArray()) {
        const QJsonObject phase = value.toObject();
        const double ms = phase.value(QStringLiteral("ms")).toDouble();
        // With a mark of 30, turn-1 at 40 and a mark of 20, the end moves from 30 to 40 to 50. The
        // turn does not shift the base of the next mark, and the last phase in order decides, not
        // the largest.
        if (phase.value(QStringLiteral("n")).toString().startsWith(QLatin1String("turn-"))) {
            lastPhaseEnd = ms;
        } else {
            lastNamedEnd += ms;
            lastPhaseEnd = lastNamedEnd;
        }
    }
    return lastPhaseEnd;
}

} // namespace

TEST(ModeSwitchTraceChildTest, SettledSwitchReportsEverythingItRecordedAndIsNotFlaggedForItsSettleDelay)
{
    const ChildRun run = runScenario("settled", QStringLiteral("1"));
    ASSERT_EQ(run.reports.size(), 1) << run.stderrText.constData();
    const QJsonObject r = run.reports[0];

    // Checked on the raw line, since the parsed object would give the keys in sorted order.
    EXPECT_EQ(keysInTextOrder(run.rawLines[0]),
              (QStringList{"from", "to", "reason", "finish", "applyMs", "settleMs", "turns", "overAckRedline",
                           "phases", "bodies", "timings", "notes"}));
    EXPECT_EQ(r.value("from").toString(), "code");
    EXPECT_EQ(r.value("to").toString(), "agent");
    EXPECT_EQ(r.value("reason").toString(), "tap");
    EXPECT_EQ(r.value("finish").toString(), "settled");
    // The settle delay is part of this figure, so it is large even though the switch answered
    // quickly.
    EXPECT_GE(r.value("settleMs").toDouble(), 220.0);
    EXPECT_EQ(r.value("turns").toInt(), 2);
    // snapRoute was marked inside apply, before the event loop started, so it precedes both turns.
    EXPECT_EQ(phaseNames(r), (QStringList{"snapRoute", "turn-1", "turn-2"}));
    // Turn entries count from begin, so the second is never earlier than the first.
    EXPECT_GE(phaseMs(r, "turn-2"), phaseMs(r, "turn-1"));
    EXPECT_LT(phaseMs(r, "turn-2"), r.value("settleMs").toDouble());

    // The settle delay alone never flags a switch; only a slow answer does.
    EXPECT_EQ(r.value("overAckRedline").toBool(), answeredMs(r) >= 100.0);
    EXPECT_LT(answeredMs(r), 100.0) << "a switch on an idle event loop answers at once";
    EXPECT_FALSE(r.value("overAckRedline").toBool());

    // Body counts by view, with the view's own timing or 0.00.
    const QJsonArray bodies = r.value("bodies").toArray();
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies[0].toObject().value("n").toString(), "ContentView");
    EXPECT_EQ(bodies[0].toObject().value("count").toInt(), 2);
    // The timing added under the view's own name is joined to its body count.
    EXPECT_DOUBLE_EQ(bodies[0].toObject().value("ms").toDouble(), 1.25);
    EXPECT_EQ(bodies[1].toObject().value("n").toString(), "SidebarView");
    EXPECT_DOUBLE_EQ(bodies[1].toObject().value("ms").toDouble(), 0.0);
    EXPECT_TRUE(run.rawLines[0].contains("\"n\":\"SidebarView\",\"count\":1,\"ms\":0.00}"));

    const QJsonObject timings = r.value("timings").toObject();
    // QJsonObject returns sorted keys, with capitals first. "apply" was recorded by the apply call
    // itself, and SidebarView is absent because it was counted but not timed.
    EXPECT_EQ(timings.keys(), (QStringList{"ContentView", "apply", "terminal.arm"}));
    EXPECT_DOUBLE_EQ(timings.value("terminal.arm").toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(timings.value("apply").toDouble(), r.value("applyMs").toDouble());
    EXPECT_EQ(r.value("notes").toObject().value("chatDraft").toString(), "new-selection");

    EXPECT_TRUE(run.stdoutText.contains("body=1\n"));
    EXPECT_TRUE(run.stdoutText.contains("active=0\n"));
    // Two evaluations of ContentView and one of SidebarView.
    EXPECT_TRUE(run.stdoutText.contains("bodyEvals=3\n"));
}

TEST(ModeSwitchTraceChildTest, AnswerAfterABusyMainThreadIsFlagged)
{
    const ChildRun run = runScenario("slow", QStringLiteral("1"));
    ASSERT_EQ(run.reports.size(), 1) << run.stderrText.constData();
    const QJsonObject r = run.reports[0];
    // With no earlier named mark, this one counts from begin and so contains the whole 130 ms
    // sleep, which puts it past the 100 ms redline.
    EXPECT_GE(phaseMs(r, "ChatModePane.appear"), 130.0);
    EXPECT_TRUE(r.value("overAckRedline").toBool());
    // No apply: the timing is absent and the figure is zero.
    EXPECT_TRUE(run.rawLines[0].contains("\"applyMs\":0.00,"));
    EXPECT_FALSE(r.value("timings").toObject().contains("apply"));
}

TEST(ModeSwitchTraceChildTest, SecondBeginSupersedesTheFirstWhichReportsFirstAndNeverSettles)
{
    const ChildRun run = runScenario("superseded", QStringLiteral("1"));
    ASSERT_EQ(run.reports.size(), 2) << run.stderrText.constData();
    const QJsonObject first = run.reports[0];
    const QJsonObject second = run.reports[1];

    EXPECT_EQ(first.value("finish").toString(), "superseded");
    EXPECT_EQ(first.value("to").toString(), "chat");
    // A superseded trace ends at the second begin, so this is the 50 ms timer rather than a settle
    // delay.
    EXPECT_GE(first.value("settleMs").toDouble(), 50.0);
    EXPECT_FALSE(first.value("overAckRedline").toBool());
    // The idle loop had already made both turns within those 50 ms.
    EXPECT_EQ(first.value("turns").toInt(), 2);

    EXPECT_EQ(second.value("finish").toString(), "settled");
    EXPECT_EQ(second.value("reason").toString(), "defaults");
    EXPECT_EQ(second.value("from").toString(), "chat");
    EXPECT_EQ(second.value("to").toString(), "agent");
    EXPECT_GE(second.value("turns").toInt(), 2);
    EXPECT_EQ(second.value("overAckRedline").toBool(), answeredMs(second) >= 100.0);
}

TEST(ModeSwitchTraceChildTest, ApplyWithoutBeginTracesASwitchFromTheModeToItself)
{
    const ChildRun run = runScenario("apply", QStringLiteral("1"));
    ASSERT_EQ(run.reports.size(), 1) << run.stderrText.constData();
    const QJsonObject r = run.reports[0];
    // Without a begin there is no earlier mode to name, so the target stands on both sides.
    EXPECT_EQ(r.value("from").toString(), "chat");
    EXPECT_EQ(r.value("to").toString(), "chat");
    EXPECT_EQ(r.value("reason").toString(), "apply");
    EXPECT_EQ(r.value("finish").toString(), "settled");
    EXPECT_TRUE(r.value("timings").toObject().contains("apply"));
    EXPECT_TRUE(run.stdoutText.contains("body=1\n"));
}

TEST(ModeSwitchTraceChildTest, QuotesBackslashesAndControlsAreEscapedAndTheLineStaysOneLine)
{
    const ChildRun run = runScenario("escapes", QStringLiteral("1"));
    // Also proves that the line stayed whole: the runner splits at line feeds, so an unescaped one
    // would cut the JSON short and fail to parse.
    ASSERT_EQ(run.reports.size(), 1) << run.stderrText.constData();
    const QJsonObject r = run.reports[0];
    EXPECT_EQ(phaseNames(r).first(), QString::fromUtf16(u"say \"hi\"\\\n\t\x01 done"));
    // The key holds a line feed of its own, so names need escaping as much as values do.
    EXPECT_EQ(r.value("notes").toObject().value(QString::fromUtf16(u"line\nbreak")).toString(),
              QString::fromUtf16(u"quote \" back \\ bell \x07 end"));
    EXPECT_TRUE(r.value("timings").toObject().contains(QString::fromUtf16(u"tab\there")));
    EXPECT_TRUE(run.rawLines[0].contains("\\u0001"));
}

TEST(ModeSwitchTraceChildTest, CallsAfterTheTraceClosedChangeNothing)
{
    const ChildRun run = runScenario("after-close", QStringLiteral("1"));
    // One report also means that the late mark and note did not open a trace of their own.
    ASSERT_EQ(run.reports.size(), 1);
    EXPECT_FALSE(phaseNames(run.reports[0]).contains("late"));
    EXPECT_TRUE(run.reports[0].value("notes").toObject().isEmpty());
    EXPECT_TRUE(run.stdoutText.contains("active=0\n"));
}

TEST(ModeSwitchTraceChildTest, TelemetryOffWritesNothingAndStillRunsTheBodyOnce)
{
    for (const char* scenario : {"settled", "superseded", "apply", "escapes"}) {
        // An empty level counts as off, and so does "0" in the last check below.
        const ChildRun run = runScenario(scenario, QString());
        EXPECT_TRUE(run.reports.isEmpty()) << scenario;
        EXPECT_FALSE(run.stderrText.contains("QVONE_MODE_SWITCH")) << scenario;
        // Printed right after the scenario's calls, so begin and apply opened no trace, rather
        // than opening one that stayed silent.
        EXPECT_TRUE(run.stdoutText.contains("activeAtStart=0\n")) << scenario;
        EXPECT_TRUE(run.stdoutText.contains("bodyEvals=0\n")) << scenario;
    }
    // The work handed to apply is the switch itself and has to run whether or not it is measured.
    EXPECT_TRUE(runScenario("apply", QStringLiteral("0")).stdoutText.contains("body=1\n"));
}

// The report's text rules on built reports, independent of any clock.
TEST(ModeSwitchReportTest, EmptyCollectionsAndFixedDecimals)
{
    // Fields left unset keep their defaults: times print as 0.00, and empty collections as [] or
    // {} instead of being dropped.
    ModeSwitchTrace::Report report;
    report.from = "agent";
    report.to = "agent";
    report.reason = "apply";
    report.finish = "superseded";
    report.settleMs = 12.345;
    EXPECT_EQ(report.json(),
              "{\"from\":\"agent\",\"to\":\"agent\",\"reason\":\"apply\",\"finish\":\"superseded\","
              "\"applyMs\":0.00,\"settleMs\":12.35,\"turns\":0,\"overAckRedline\":false,"
              "\"phases\":[],\"bodies\":[],\"timings\":{},\"notes\":{}}");
    EXPECT_TRUE(report.line().startsWith("QVONE_MODE_SWITCH {"));
    EXPECT_TRUE(report.line().endsWith("}\n"));
    // The single line feed is the terminator, which lets a reader take one report per line.
    EXPECT_EQ(report.line().count('\n'), 1);
}

TEST(ModeSwitchReportTest, RedlineIsTheAnswerNotTheSettleDelay)
{
    struct Case {
        double answeredMs;
        double settleMs;
        bool flagged;
    };
    // The second and fourth cases separate the two figures: a 400 ms settle with a 99.99 ms answer
    // is not flagged, while a 50 ms settle with a 180 ms answer is. Exactly 100 already counts as
    // over.
    for (const Case& c : {Case{0.0, 260.0, false}, Case{99.99, 400.0, false}, Case{100.0, 230.0, true},
                          Case{180.0, 50.0, true}}) {
        ModeSwitchTrace::Report report;
        report.answeredMs = c.answeredMs;
        report.settleMs = c.settleMs;
        EXPECT_EQ(report.overAckRedline(), c.flagged) << c.answeredMs;
        EXPECT_TRUE(report.json().contains(c.flagged ? "\"overAckRedline\":true," : "\"overAckRedline\":false,"));
    }
}

TEST(ModeSwitchReportTest, KeysAreInByteOrderAndBodiesTakeTheirOwnTiming)
{
    ModeSwitchTrace::Report report;
    // Sorted by byte value, not alphabetically: B is 66, a is 97 and b is 98, so the expected
    // order is B, a, b.
    report.bodies = {{"b", 1}, {"B", 3}, {"a", 2}};
    // This map feeds two places. "b" gives its body 0.50 and also appears under timings; "apply"
    // matches no body and appears under timings alone; B and a have no entry and print 0.00.
    report.bodyMs = {{"b", 0.5}, {"apply", 2.0}};
    report.notes = {{"z", "1"}, {"Z", "2"}};
    const QByteArray json = report.json();
    EXPECT_TRUE(json.contains("\"bodies\":[{\"n\":\"B\",\"count\":3,\"ms\":0.00},{\"n\":\"a\",\"count\":2,\"ms\":0.00},"
                              "{\"n\":\"b\",\"count\":1,\"ms\":0.50}]"));
    EXPECT_TRUE(json.contains("\"timings\":{\"apply\":2.00,\"b\":0.50}"));
    EXPECT_TRUE(json.contains("\"notes\":{\"Z\":\"2\",\"z\":\"1\"}"));
}

TEST(ModeSwitchReportTest, ViewsNamedInTextFindTheirStaticName)
{
    const char* welcome = Perf::viewBodyName(u"WelcomeView");
    ASSERT_NE(welcome, nullptr);
    EXPECT_STREQ(welcome, "WelcomeView");
    // The same storage every time, so the counters key the view by one identity.
    EXPECT_EQ(Perf::viewBodyName(QStringLiteral("WelcomeView")), welcome);
    // These names must resolve for a view given as text to be counted under its static name.
    for (const char* name : {"ContentView", "SidebarView", "WorkModeToggle", "AgentPaneView", "ChatModePane",
                             "ChatComposerView", "ComposerHost", "TerminalPaneView"})
        EXPECT_STREQ(Perf::viewBodyName(QString::fromLatin1(name)), name);
    // The match is exact: a different case, a trailing space, an empty name or a view outside the
    // table gives null.
    for (const char* name : {"", "welcomeview", "RootView", "ContentView "})
        EXPECT_EQ(Perf::viewBodyName(QString::fromLatin1(name)), nullptr) << name;
}
