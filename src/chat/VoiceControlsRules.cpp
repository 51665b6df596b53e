#include "chat/VoiceControlsRules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::VoiceControlsRules {

namespace {
using Phase = DictationController::Phase;
constexpr double kTallest = 15;
constexpr double kShortest = 3;
constexpr double kRestingFloor = 0.35;
constexpr std::array<double, kBarCount> kResting = {0.36, 0.64, 1.0, 0.72, 0.42};
constexpr std::array<double, kBarCount> kLive = {0.55, 0.85, 1.0, 0.9, 0.6};
} // namespace

void toggleDictation(DictationController& dictation, const DictationController::TextSink& onTranscript)
{
    switch (dictation.phase()) {
    case Phase::Idle:
    case Phase::Error:
        dictation.begin(onTranscript);
        break;
    case Phase::Starting:
        dictation.setStopRequested(true);
        break;
    case Phase::Recording:
        if (dictation.takeRecordedSeconds() < kShortestTake)
            dictation.cancel();
        else
            dictation.finishRecording();
        break;
    case Phase::Transcribing:
        break;
    }
}

double barHeight(int index, Phase phase, double level)
{
    if (index < 0 || index >= kBarCount)
        return 0;
    const double resting = kResting[index] * kTallest;
    if (phase != Phase::Recording)
        return resting;
    const double clamped = std::clamp(std::isnan(level) ? 0.0 : level, 0.0, 1.0);
    const double live = kLive[index] * clamped * kTallest;
    return std::max(std::min(std::max(live, kRestingFloor * resting), kTallest), kShortest);
}

QString tooltip(Phase phase, const QString& errorMessage)
{
    switch (phase) {
    case Phase::Idle:
        return QStringLiteral("Voice — click to talk, click again to send");
    case Phase::Starting:
        return QStringLiteral("Starting the mic…");
    case Phase::Recording:
        return QStringLiteral("Listening — click to send");
    case Phase::Transcribing:
        return QStringLiteral("Transcribing…");
    case Phase::Error:
        return errorMessage;
    }
    return {};
}

QString accessibilityLabel(Phase phase)
{
    return phase == Phase::Starting || phase == Phase::Recording ? QStringLiteral("Stop recording and transcribe")
                                                                 : QStringLiteral("Start voice input");
}

} // namespace qv::VoiceControlsRules
