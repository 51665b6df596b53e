#pragma once

#include "panes/launch/SplashCaption.h"
#include "terminal/session/SessionTimerSource.h"

#include <QObject>

#include <optional>

namespace qv {

// The timing of the short start-up cover: it starts to fade 0.4 s after it appeared, or
// 0.15 s after when the surface underneath is ready by then (at once when it becomes ready
// later), fades for 0.2 s and then reports `coverFinished` once.
//
// The dismissal is a chain of two waits on a steady clock. Each plan bumps a generation and
// every wait checks it, so a replaced or cancelled plan neither starts the fade nor reports
// the end, even when its wait fires late. Main thread only.
class RoutineLaunchOverlayModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool surfaceReady READ surfaceReady WRITE setSurfaceReady NOTIFY surfaceReadyChanged)
    Q_PROPERTY(bool leaving READ leaving NOTIFY leavingChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY coverFinished)
    Q_PROPERTY(QString captionText READ captionText NOTIFY captionChanged)
public:
    using Clock = SessionTimerSource::Clock;
    static constexpr std::chrono::milliseconds kReadyDelay{150};
    static constexpr std::chrono::milliseconds kLongestDelay{400};
    static constexpr std::chrono::milliseconds kFade{200};

    explicit RoutineLaunchOverlayModel(SessionTimerSource& timers = SessionTimerSource::system(),
                                       QObject* parent = nullptr);
    // Taking the cover down cancels what is planned.
    ~RoutineLaunchOverlayModel() override;

    bool surfaceReady() const { return m_surfaceReady; }
    // Before the cover appears this is the initial value; afterwards each change replans.
    void setSurfaceReady(bool ready);
    bool leaving() const { return m_leaving; }
    bool finished() const { return m_finished; }

    const SplashCaption& caption() const { return m_caption; }
    void setCaption(const SplashCaption& caption);
    Q_INVOKABLE void setClaimCaption() { setCaption(SplashCaption::claim()); }
    Q_INVOKABLE void setStatusCaption(const QString& text) { setCaption(SplashCaption::withStatus(text)); }
    // Upper-cased, as the cover draws it.
    QString captionText() const { return m_caption.text().toUpper(); }

    // The cover is on screen: notes the time and plans the dismissal from it.
    Q_INVOKABLE void appear();
    void scheduleDismissal(std::optional<Clock::time_point> start = std::nullopt);
    Q_INVOKABLE void cancelDismissal();

signals:
    void surfaceReadyChanged();
    void leavingChanged();
    void captionChanged();
    // Once, when the fade has ended.
    void coverFinished();

private:
    void fadeOut(quint64 generation);
    void finish(quint64 generation);

    SessionTimerSource& m_timers;
    SplashCaption m_caption;
    std::optional<Clock::time_point> m_appearedAt;
    bool m_surfaceReady = false;
    bool m_leaving = false;
    bool m_finished = false;
    quint64 m_generation = 0;
    ScheduledWork m_dismissal;
};

} // namespace qv
