// Terminal panes reporting to the mode-switch trace through the installed timing, with
// telemetry on (this binary runs with "QVONE_PERF=1"); the report is read back from this
// process's standard error.

#include "support/StderrCapture.h"
#include "telemetry/ModeSwitchTrace.h"
#include "telemetry/PerfLevel.h"
#include "terminal/ModeSwitchTerminalTiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

TEST(ModeSwitchTerminalTimingTest, PanesShownAndHiddenDuringASwitchAddUpInItsReport)
{
    ASSERT_EQ(Perf::level(), 1);
    // The installed timing is global to the process, so the test needs to start without one and
    // removes its own at the end.
    ASSERT_EQ(TerminalModeSwitchTiming::installed(), nullptr);
    ModeSwitchTerminalTiming::installShared();
    TerminalModeSwitchTiming* timing = TerminalModeSwitchTiming::installed();
    ASSERT_NE(timing, nullptr);
    EXPECT_FALSE(timing->tracing());
    timing->note(QStringLiteral("terminal.arm"), 9.0); // no switch: dropped

    QTemporaryDir dir;
    test::StderrCapture capture(dir.filePath("stderr.txt"));
    ModeSwitchTrace::begin(u"agent", u"code", u"tap");
    EXPECT_TRUE(timing->tracing());
    // Two notes under one name must add up to 3.75. The 9.0 noted before the switch would make it
    // 12.75 if it were kept.
    timing->note(QStringLiteral("terminal.arm"), 1.25);
    timing->note(QStringLiteral("terminal.arm"), 2.5);
    timing->note(QStringLiteral("terminal.hide"), 0.5);
    QElapsedTimer waited;
    waited.start();
    // The switch ends through the event loop, so events are processed until the trace is inactive,
    // for at most five seconds.
    while (ModeSwitchTrace::isActive() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(timing->tracing());
    // The capture is finished before any assertion on the text, so the report is complete when it
    // is searched.
    const QByteArray text = capture.finish();

    const qsizetype at = text.indexOf("QVONE_MODE_SWITCH ");
    ASSERT_GE(at, 0) << text.constData();
    // The marker with its trailing space is 18 characters long; the JSON runs from there to the
    // line feed.
    const QByteArray line = text.mid(at + 18, text.indexOf('\n', at) - at - 18);
    const QJsonObject timings = QJsonDocument::fromJson(line).object().value("timings").toObject();
    EXPECT_DOUBLE_EQ(timings.value("terminal.arm").toDouble(), 3.75);
    EXPECT_DOUBLE_EQ(timings.value("terminal.hide").toDouble(), 0.5);
    // Compares the raw text as well, because decoding would hide the key order and the two fixed
    // decimals in 0.50.
    EXPECT_TRUE(line.contains("\"timings\":{\"terminal.arm\":3.75,\"terminal.hide\":0.50}")) << line.constData();
    TerminalModeSwitchTiming::install(nullptr);
}
