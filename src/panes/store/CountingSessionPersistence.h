#pragma once

#include "panes/store/SessionPersistenceController.h"

#include <QMetaObject>

namespace qv {

// A persistence controller that writes nothing: it counts the change announcements it
// observes, each of which would schedule a snapshot save. It stands in until the snapshot
// is written to disk.
class CountingSessionPersistence final : public SessionPersistenceController {
public:
    CountingSessionPersistence(QString snapshotPath, ContinuityCheck canResume)
        : m_snapshotPath(std::move(snapshotPath)), m_canResume(std::move(canResume))
    {
    }
    ~CountingSessionPersistence() override;

    QString snapshotPath() const override { return m_snapshotPath; }
    void observe(SessionStore& store) override;

    int announcements() const { return m_announcements; }
    bool canResume(const TerminalContinuity& continuity) const { return m_canResume && m_canResume(continuity); }

    static SessionPersistenceFactory factory();

private:
    QString m_snapshotPath;
    ContinuityCheck m_canResume;
    QMetaObject::Connection m_connection;
    int m_announcements = 0;
};

} // namespace qv
