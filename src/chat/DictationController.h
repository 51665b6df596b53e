#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace qv {

// The window's one dictation at a time, which every composer's voice button and the
// push-to-talk drive together. Main thread only; the implementation publishes its phase
// and microphone level through the signals.
//
// idle (or error) -> starting on `begin`, -> recording once capture runs, -> transcribing
// on `finishRecording`, -> idle once the text reached the sink. Setting `stopRequested`
// while starting cancels the take as soon as capture begins.
class DictationController : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY phaseChanged)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    Q_PROPERTY(bool stopRequested READ stopRequested WRITE setStopRequested NOTIFY stopRequestedChanged)
public:
    enum class Phase { Idle, Starting, Recording, Transcribing, Error };
    Q_ENUM(Phase)
    using TextSink = std::function<void(const QString& text)>;

    using QObject::QObject;

    virtual Phase phase() const = 0;
    // The message of the error phase; empty in every other phase.
    virtual QString errorMessage() const = 0;
    // The running take's microphone level; may stray outside 0…1.
    virtual double level() const = 0;
    // Seconds the current take has recorded so far.
    virtual double takeRecordedSeconds() const = 0;

    virtual bool stopRequested() const = 0;
    virtual void setStopRequested(bool requested) = 0;

    // Starts a take whose text goes to `sink`; false when it could not start.
    virtual bool begin(TextSink sink) = 0;
    // Drops the running take; nothing is transcribed.
    virtual void cancel() = 0;
    // Ends the take and transcribes it into the sink.
    virtual void finishRecording() = 0;

signals:
    void phaseChanged();
    void levelChanged();
    void stopRequestedChanged();
};

} // namespace qv
