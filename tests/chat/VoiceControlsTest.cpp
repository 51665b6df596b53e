#include "FakeDictationController.h"

#include "chat/ComposerFooterLooks.h"
#include "chat/VoiceControlsState.h"
#include "chat/VoiceControlsRules.h"
#include "ui/kit/Palette.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;
using Phase = DictationController::Phase;

namespace {

TEST(VoiceToggle, EachPhaseTakesItsStep)
{
    struct Case {
        Phase phase;
        double seconds;
        const char* calls;
        bool stopRequested;
    };
    const Case cases[] = {
        {Phase::Idle, 0, "begin", false},
        {Phase::Error, 0, "begin", false}, // a click after a failure begins anew
        {Phase::Starting, 0, "stopRequested", true},
        {Phase::Recording, 0.34, "cancel", false},
        {Phase::Recording, 0.35, "finish", false},
        {Phase::Recording, 12, "finish", false},
        {Phase::Transcribing, 5, "", false},
    };
    for (const Case& c : cases) {
        test::FakeDictationController dictation;
        dictation.currentPhase = c.phase;
        dictation.seconds = c.seconds;
        QString received;
        VoiceControlsRules::toggleDictation(dictation, [&](const QString& text) { received = text; });
        EXPECT_EQ(dictation.calls.join(','), c.calls) << int(c.phase) << " at " << c.seconds;
        EXPECT_EQ(dictation.stop, c.stopRequested) << int(c.phase);
        if (dictation.sink) {
            dictation.sink(QStringLiteral("hello"));
            EXPECT_EQ(received, "hello") << "the transcript reaches the composer's sink";
        }
    }
}

TEST(VoiceBars, RestingAndLiveHeights)
{
    const double resting[] = {5.4, 9.6, 15, 10.8, 6.3};
    struct Case {
        double level;
        double heights[5];
    };
    const Case recording[] = {
        // Nothing heard: 35 % of rest, the outer two raised to 3.
        {-1, {3, 3.36, 5.25, 3.78, 3}},
        {0, {3, 3.36, 5.25, 3.78, 3}},
        {0.5, {4.125, 6.375, 7.5, 6.75, 4.5}},
        {2, {8.25, 12.75, 15, 13.5, 9}}, // above 1 counts as 1
        {std::numeric_limits<double>::quiet_NaN(), {3, 3.36, 5.25, 3.78, 3}},
    };
    for (const Case& c : recording) {
        for (int bar = 0; bar < 5; ++bar)
            EXPECT_NEAR(VoiceControlsRules::barHeight(bar, Phase::Recording, c.level), c.heights[bar], 1e-9)
                << "level " << c.level << " bar " << bar;
    }
    for (Phase phase : {Phase::Idle, Phase::Starting, Phase::Transcribing, Phase::Error}) {
        for (int bar = 0; bar < 5; ++bar)
            EXPECT_NEAR(VoiceControlsRules::barHeight(bar, phase, 0.9), resting[bar], 1e-9) << int(phase);
    }
    EXPECT_EQ(VoiceControlsRules::barHeight(5, Phase::Idle, 0), 0);
}

TEST(VoiceControlsView, FollowsTheControllerAndShowsNothingWithoutOne)
{
    VoiceControlsState controls;
    EXPECT_FALSE(controls.available());
    controls.toggleDictation(); // no controller: nothing to do, nothing crashes

    test::FakeDictationController dictation;
    QString transcript;
    controls.setTextSink([&](const QString& text) { transcript = text; });
    const QColor card("#202124");
    controls.setSurface(card);
    controls.setDictation(&dictation);
    EXPECT_TRUE(controls.available());

    const Palette& dark = Palette::dark();
    EXPECT_EQ(controls.fillColor(), dark.textPrimary);
    EXPECT_EQ(controls.barColor(), card) << "idle bars are cut out of the disc";
    EXPECT_EQ(controls.help(), "Voice — click to talk, click again to send");
    EXPECT_EQ(controls.accessibleName(), "Start voice input");

    controls.toggleDictation();
    dictation.move(Phase::Recording);
    QSignalSpy changes(&controls, &VoiceControlsState::changed);
    dictation.setLevel(0.5);
    EXPECT_GE(changes.count(), 1) << "a new level redraws the bars";
    EXPECT_DOUBLE_EQ(controls.barHeights().at(2), 7.5);
    EXPECT_EQ(controls.fillColor(), dark.accent);
    EXPECT_EQ(controls.barColor(), QColor(Qt::white));
    EXPECT_EQ(controls.accessibleName(), "Stop recording and transcribe");
    dictation.sink(QStringLiteral("add a test"));
    EXPECT_EQ(transcript, "add a test");

    dictation.move(Phase::Error, QStringLiteral("Microphone access was denied"));
    EXPECT_EQ(controls.errorMessage(), "Microphone access was denied");
    EXPECT_EQ(controls.help(), "Microphone access was denied");
    EXPECT_EQ(controls.fillColor(), dark.statusFailed);

    controls.setHovering(true);
    EXPECT_DOUBLE_EQ(controls.scale(), 1.06) << "hover grows the button in every phase";

    // The window's controller going away takes the voice controls with it.
    {
        test::FakeDictationController shortLived;
        controls.setDictation(&shortLived);
    }
    EXPECT_FALSE(controls.available());
}

TEST(FooterButtons, LooksFollowStateAndTheSendTipUsesLinuxKeyNames)
{
    const Palette& p = Palette::dark();
    const FooterButtonLook enabled = sendButtonLook(p, true, true);
    EXPECT_EQ(enabled.fill, p.accent);
    EXPECT_EQ(enabled.content, QColor(Qt::white));
    EXPECT_DOUBLE_EQ(enabled.scale, 1.06);
    EXPECT_EQ(enabled.help, "Send (Return) — Shift+Return for a new line");
    EXPECT_EQ(enabled.accessibleName, "Send message");
    const FooterButtonLook disabled = sendButtonLook(p, false, true);
    EXPECT_EQ(disabled.fill, p.chipFill);
    EXPECT_EQ(disabled.content, p.textFaint);
    EXPECT_DOUBLE_EQ(disabled.scale, 1.0) << "a disabled send does not grow under the pointer";

    EXPECT_NEAR(stopButtonLook(p, false).fill.alphaF(), 0.9 * p.statusFailed.alphaF(), 1e-4);
    EXPECT_DOUBLE_EQ(stopButtonLook(p, true).fill.alphaF(), p.statusFailed.alphaF());

    // On keeps its accent under the pointer; off changes only with hover.
    const FooterButtonLook on = planToggleLook(p, true, false, false);
    EXPECT_EQ(planToggleLook(p, true, false, true).fill, on.fill);
    EXPECT_EQ(on.content, p.accent);
    EXPECT_NEAR(on.fill.alphaF(), 0.12, 1e-4);
    EXPECT_EQ(on.word, "Plan");
    EXPECT_EQ(on.symbol, "pencil.and.ruler");
    EXPECT_EQ(on.accessibleValue, "Plan");
    EXPECT_EQ(planToggleLook(p, false, false, false).fill.alpha(), 0);
    EXPECT_EQ(planToggleLook(p, false, false, true).fill, p.hoverFill);
    EXPECT_EQ(planToggleLook(p, false, false, true).content, p.textPrimary);
    const FooterButtonLook iconOnly = planToggleLook(p, false, true, false);
    EXPECT_EQ(iconOnly.word, "");
    EXPECT_EQ(iconOnly.sidePadding, 8);
    EXPECT_EQ(iconOnly.help, "Build mode — click to enter plan mode");
    EXPECT_EQ(iconOnly.accessibleValue, "Build");
    EXPECT_EQ(planToggleLook(p, false, false, false).sidePadding, 9);
}

} // namespace
