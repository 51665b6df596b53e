/*
 * Plays a dictation controller without recording anything: tests set the public fields, and the
 * overrides report them back. move and setLevel store the new state before they emit, so a
 * listener that reads it in its slot sees the new value. Requests are logged in calls in the order
 * they came.
 */
#pragma once

#include "chat/DictationController.h"

#include <QStringList>

namespace qv::test {

// A dictation controller the test moves through its phases by hand; it records what the
// voice controls asked of it.
class FakeDictationController : public DictationController {
public:
    Phase currentPhase = Phase::Idle;
    QString message;
    double currentLevel = 0;
    double seconds = 0;
    bool stop = false;
    QStringList calls;
    TextSink sink;

    void move(Phase phase, const QString& error = {})
    {
        currentPhase = phase;
        message = error;
        emit phaseChanged();
    }
    void setLevel(double level)
    {
        currentLevel = level;
        emit levelChanged();
    }

    Phase phase() const override { return currentPhase; }
    QString errorMessage() const override { return currentPhase == Phase::Error ? message : QString(); }
    double level() const override { return currentLevel; }
    double takeRecordedSeconds() const override { return seconds; }
    bool stopRequested() const override { return stop; }
    void setStopRequested(bool requested) override
    {
        // Clearing the request logs the same entry as making it; read stop to tell them apart.
        stop = requested;
        calls << QStringLiteral("stopRequested");
    }
    bool begin(TextSink textSink) override
    {
        // Keeps the sink for the test but leaves the phase alone; call move to go on.
        sink = std::move(textSink);
        calls << QStringLiteral("begin");
        return true;
    }
    void cancel() override { calls << QStringLiteral("cancel"); }
    void finishRecording() override { calls << QStringLiteral("finish"); }
};

} // namespace qv::test
