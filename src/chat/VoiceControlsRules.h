#pragma once

#include "chat/DictationController.h"

#include <QString>

namespace qv {

// What the composer's voice button does and shows, apart from any view.
namespace VoiceControlsRules {

// A take shorter than this is thrown away instead of transcribed.
inline constexpr double kShortestTake = 0.35;
inline constexpr int kBarCount = 5;

// The button's click, read against the controller's phase at the moment of the click.
void toggleDictation(DictationController& dictation, const DictationController::TextSink& onTranscript);

// Height in points of bar `index` (0…4) for a phase and a level (clamped to 0…1).
double barHeight(int index, DictationController::Phase phase, double level);

QString tooltip(DictationController::Phase phase, const QString& errorMessage);
QString accessibilityLabel(DictationController::Phase phase);

} // namespace VoiceControlsRules

} // namespace qv
