/*
 * Logs analytics calls into lists that can be read back later. Each incoming call is stored with
 * its arguments in the list for its kind, or counted if it is a reset, and also leaves one word in
 * a shared journal. One mutex guards all of this, so the journal and the lists agree whenever no
 * call is in progress.
 */
#include "RecordingAnalyticsBackend.h"

#include <QStringList>

namespace qv {

void RecordingAnalyticsBackend::identify(const QString& distinctID, const AnalyticsProperties& properties)
{
    QMutexLocker locker(&m_mutex);
    // List and journal are appended under the same lock. Were it released in between, two threads
    // could leave the journal in a different order from the lists.
    m_identifies.append({distinctID, properties});
    m_journal.append(QStringLiteral("identify"));
}

void RecordingAnalyticsBackend::registerProperties(const AnalyticsProperties& superProperties)
{
    QMutexLocker locker(&m_mutex);
    m_registrations.append(superProperties);
    m_journal.append(QStringLiteral("register"));
}

void RecordingAnalyticsBackend::group(const QString& type, const QString& key)
{
    QMutexLocker locker(&m_mutex);
    m_groups.append({type, key});
    m_journal.append(QStringLiteral("group"));
}

void RecordingAnalyticsBackend::capture(const QString& event, const AnalyticsProperties& properties)
{
    QMutexLocker locker(&m_mutex);
    m_captures.append({event, properties});
    // The event name is part of the entry, so capturing "app_launched" adds
    // "capture:app_launched".
    m_journal.append(QStringLiteral("capture:") + event);
}

void RecordingAnalyticsBackend::reset()
{
    QMutexLocker locker(&m_mutex);
    // A reset is only counted. Earlier records stay, so what came before it can still be
    // inspected.
    ++m_resetCount;
    m_journal.append(QStringLiteral("reset"));
}

QList<RecordingAnalyticsBackend::IdentifyCall> RecordingAnalyticsBackend::identifies() const
{
    QMutexLocker locker(&m_mutex);
    // The returned copy is made before the locker is destroyed, so it is taken under the lock. The
    // other getters rely on this too.
    return m_identifies;
}

QList<AnalyticsProperties> RecordingAnalyticsBackend::registrations() const
{
    QMutexLocker locker(&m_mutex);
    return m_registrations;
}

QList<RecordingAnalyticsBackend::GroupCall> RecordingAnalyticsBackend::groups() const
{
    QMutexLocker locker(&m_mutex);
    return m_groups;
}

QList<RecordingAnalyticsBackend::CaptureCall> RecordingAnalyticsBackend::captures() const
{
    QMutexLocker locker(&m_mutex);
    return m_captures;
}

int64_t RecordingAnalyticsBackend::resetCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_resetCount;
}

QStringList RecordingAnalyticsBackend::journal() const
{
    QMutexLocker locker(&m_mutex);
    return m_journal;
}

} // namespace qv
