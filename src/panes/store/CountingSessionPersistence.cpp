#include "panes/store/CountingSessionPersistence.h"

#include "panes/store/SessionStore.h"

namespace qv {

CountingSessionPersistence::~CountingSessionPersistence()
{
    QObject::disconnect(m_connection);
}

void CountingSessionPersistence::observe(SessionStore& store)
{
    QObject::disconnect(m_connection);
    m_connection = QObject::connect(&store, &SessionStore::willChange, [this] { ++m_announcements; });
}

SessionPersistenceFactory CountingSessionPersistence::factory()
{
    return [](const QString& snapshotPath, ContinuityCheck canResume,
              const AgentResumeTranscripts&) -> std::unique_ptr<SessionPersistence> {
        return std::make_unique<CountingSessionPersistence>(snapshotPath, std::move(canResume));
    };
}

} // namespace qv
