/*
 * Turns the moment the cover appears and the readiness of the surface into one timed exit. Both
 * appear and setSurfaceReady go through scheduleDismissal, whose wait runs fadeOut, whose own wait
 * runs finish. The leaving and finished flags are never set back, so nothing is replanned once the
 * fade has begun.
 */
#include "RoutineLaunchOverlayModel.h"

#include <QPointer>

#include <algorithm>

namespace qv {

RoutineLaunchOverlayModel::RoutineLaunchOverlayModel(SessionTimerSource& timers, QObject* parent)
    : QObject(parent), m_timers(timers)
{
}

RoutineLaunchOverlayModel::~RoutineLaunchOverlayModel()
{
    cancelDismissal();
}

void RoutineLaunchOverlayModel::setSurfaceReady(bool ready)
{
    if (ready == m_surfaceReady)
        return;
    m_surfaceReady = ready;
    emit surfaceReadyChanged();
    if (m_appearedAt)
        scheduleDismissal();
}

void RoutineLaunchOverlayModel::setCaption(const SplashCaption& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged();
}

void RoutineLaunchOverlayModel::appear()
{
    m_appearedAt = m_timers.now();
    scheduleDismissal(m_appearedAt);
}

void RoutineLaunchOverlayModel::scheduleDismissal(std::optional<Clock::time_point> start)
{
    if (m_leaving || m_finished)
        return;
    const std::optional<Clock::time_point> from = start ? start : m_appearedAt;
    if (!from)
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_timers.now() - *from);
    // Time already spent counts: a surface ready 100 ms after the cover appeared leaves 50 ms, and
    // one ready after 300 ms gives -150, raised to 0.
    const auto delay = std::max((m_surfaceReady ? kReadyDelay : kLongestDelay) - elapsed, std::chrono::milliseconds(0));
    cancelDismissal();
    const quint64 generation = m_generation;
    m_dismissal = ScheduledWork(m_timers, delay, [self = QPointer(this), generation] {
        if (self)
            self->fadeOut(generation);
    });
}

void RoutineLaunchOverlayModel::cancelDismissal()
{
    ++m_generation;
    m_dismissal.cancel();
}

void RoutineLaunchOverlayModel::fadeOut(quint64 generation)
{
    if (generation != m_generation)
        return;
    m_dismissal.release();
    m_leaving = true;
    emit leavingChanged();
    // The fade keeps the generation of the first wait, so a cancelDismissal during the fade also
    // holds back coverFinished.
    m_dismissal = ScheduledWork(m_timers, kFade, [self = QPointer(this), generation] {
        if (self)
            self->finish(generation);
    });
}

void RoutineLaunchOverlayModel::finish(quint64 generation)
{
    if (generation != m_generation || m_finished)
        return;
    m_dismissal.release();
    m_finished = true;
    emit coverFinished();
}

} // namespace qv
