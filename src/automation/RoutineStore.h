#pragma once

#include "app/store/JSONStoreFile.h"
#include "automation/Routine.h"
#include "automation/RoutineError.h"
#include "base/Expected.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class QTimeZone;

namespace qv {

// The owner of every routine and of "routines.json". Each change builds the new list, writes
// it and publishes it only once it is on disk: a failed write changes nothing and leaves its
// sentence in `lastPersistenceError`. The file holds every routine's prompt, so it is
// owner-only, in an owner-only folder when the store makes one.
//
// A file that could not be read nor set aside is never written over: the store stays
// read-only for its lifetime and says so. Main thread; every operation is synchronous.
class RoutineStore : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxRoutinesPerAgent = 20;
    // The name is quoted into run preambles and list lines, one line each.
    static constexpr qsizetype maxNameCharacters = 128;
    static constexpr qsizetype maxPromptBytes = 32768;
    static constexpr const char* readOnlyMessage =
        "Routines are read-only because the unreadable original could not be preserved.";
    static constexpr const char* saveFailedPrefix = "Couldn't save your routines: ";
    static constexpr const char* notCreatedMessage = "The routine could not be saved, so it was not created.";

    // Loads the file (normally defaultPath()); never writes.
    explicit RoutineStore(const QString& filePath, QObject* parent = nullptr);

    // "routines.json" in the data folder; none in a flavour without one.
    static std::optional<QString> defaultPath();

    const QList<Routine>& routines() const { return m_routines; }
    const std::optional<QString>& lastPersistenceError() const { return m_lastPersistenceError; }
    bool allowsPersistence() const { return m_allowsPersistence; }
    const JSONStoreFile& file() const { return m_file; }

    // The agent's routines, enabled or paused, in store order.
    QList<Routine> routinesOfAgent(const QUuid& agentID) const;
    // Enabled routines due at or before `now`, in store order.
    QList<Routine> dueRoutines(const QDateTime& now) const;
    // One of the agent's routines by its id (only the 36-character hyphenated form; such a
    // text is never tried as a name) or by its name, regardless of case and diacritics.
    std::optional<Routine> resolve(const QString& reference, const QUuid& agentID) const;

    // Trims the name and prompt, checks the routine and appends it. The caller supplies
    // every other field, the next run included. Refusals are sentences for the user.
    Expected<Routine, RoutineError> create(const Routine& routine);
    // Pauses or resumes; a resumed routine whose next run has passed runs next at its next
    // regular time after `now` in `zone`, not at once for the runs it missed.
    bool setEnabled(bool enabled, const QUuid& id, const QDateTime& now, const QTimeZone& zone);
    bool remove(const QUuid& id);
    // True, without writing, when the agent has no routines.
    bool removeAllOfAgent(const QUuid& agentID);
    // Switches the routine on, paused or not, and makes it due at `at`.
    bool queueRunNow(const QUuid& id, const QDateTime& at);
    // A run starts: the last run is `at`, the last outcome is cleared and the next run
    // follows from `at`, so an overdue routine fires once and carries on from now.
    bool markFired(const QUuid& id, const QDateTime& at, const QTimeZone& zone);
    bool recordResult(const QUuid& id, const std::optional<QUuid>& threadID, const std::optional<QString>& error);
    // The zone changed: every routine of clock times that is not yet due runs next at its
    // next time after `now` in `zone`. True, without writing, when no next run moves.
    bool rezone(const QDateTime& now, const QTimeZone& zone);

signals:
    void routinesChanged(const QList<qv::Routine>& routines);
    void lastPersistenceErrorChanged();

private:
    // Writes `routines` and publishes it when the write succeeded.
    bool save(const QList<Routine>& routines);
    // Edits a copy of the routine with the id and saves; false for an unknown id.
    template <class Edit>
    bool change(const QUuid& id, Edit edit);
    void setLastPersistenceError(const std::optional<QString>& message);

    JSONStoreFile m_file;
    QList<Routine> m_routines;
    std::optional<QString> m_lastPersistenceError;
    bool m_allowsPersistence = true;
};

} // namespace qv
