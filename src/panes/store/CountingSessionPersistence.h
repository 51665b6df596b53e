#pragma once

#include "panes/store/SessionPersistence.h"

#include <QMetaObject>

namespace qv {

// A persistence controller that reads and writes nothing: it counts the change announcements
// it observes, each of which would schedule a snapshot save, and the restores and flushes it
// is asked for. Stores built without a controller of their own get it.
class CountingSessionPersistence final : public SessionPersistence {
public:
    CountingSessionPersistence(QString snapshotPath, ContinuityCheck canResume)
        : m_snapshotPath(std::move(snapshotPath)), m_canResume(std::move(canResume))
    {
    }
    ~CountingSessionPersistence() override;

    QString snapshotPath() const override { return m_snapshotPath; }
    void restore(SessionStore&, WorkspaceList) override { ++m_restores; }
    void observe(SessionStore& store) override;
    void flushNow(SessionStore&) override { ++m_flushes; }

    int announcements() const { return m_announcements; }
    int restores() const { return m_restores; }
    int flushes() const { return m_flushes; }
    bool canResume(const TerminalContinuity& continuity) const { return m_canResume && m_canResume(continuity); }

    static SessionPersistenceFactory factory();

private:
    QString m_snapshotPath;
    ContinuityCheck m_canResume;
    QMetaObject::Connection m_connection;
    int m_announcements = 0;
    int m_restores = 0;
    int m_flushes = 0;
};

} // namespace qv
