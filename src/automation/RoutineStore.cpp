/*
 * Keeps the routines in memory in step with their JSON file and answers lookups from memory alone.
 * Edits of a single routine go through change, while create, the removals and rezone build their
 * own copy of the list; both ways end in save, the one place after construction that replaces
 * m_routines. The constructor decides whether writing is allowed at all, and save enforces that.
 * Times and zones come in as arguments, so nothing here reads a clock.
 */
#include "RoutineStore.h"

#include "agents/profiles/AgentMentionSource.h"
#include "app/store/JSONCodec.h"
#include "base/AppFlavor.h"
#include "base/AtomicFile.h"
#include "base/GraphemeText.h"
#include "base/TextTrim.h"
#include "telemetry/analytics/Analytics.h"

#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>

namespace qv {

namespace {

// Both sides are folded, so "Résumé" and "resume" count as one name. create and resolve share this
// test: a name that create accepted as new can't be ambiguous when resolve looks it up.
bool sameName(const QString& a, const QString& b)
{
    return AgentMentionSource::folded(a) == AgentMentionSource::folded(b);
}

bool holdsControlCharacter(const QString& text)
{
    // Both tests are needed: the line separator U+2028, for one, is a separator by category and
    // not a control character.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return isLineBreak(c) || c.category() == QChar::Other_Control; });
}

Unexpected<RoutineError> refuse(const QString& message)
{
    return unexpected(RoutineError::refused(message));
}

} // namespace

RoutineStore::RoutineStore(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_file{QUrl::fromLocalFile(filePath), QStringLiteral("routines")}
{
    JSONStoreLoad<Routine> load = m_file.loadArrayMeasured<Routine>();
    m_routines = std::move(load.elements);
    // create appends, so sorting by creation time brings a loaded list into store order; the
    // stable sort keeps the file's order between equal times.
    std::stable_sort(m_routines.begin(), m_routines.end(),
                     [](const Routine& a, const Routine& b) { return a.createdAt < b.createdAt; });
    // Kept even when a backup lets the store go on writing; the next successful save clears it.
    m_lastPersistenceError = load.problem;
    // The damaged file is still in place and is the only copy of the routines: keep it.
    m_allowsPersistence = !load.problem || load.backupURL;
}

std::optional<QString> RoutineStore::defaultPath()
{
    const auto folder = AppFlavor::current().supportDirectory();
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/routines.json");
}

QList<Routine> RoutineStore::routinesOfAgent(const QUuid& agentID) const
{
    QList<Routine> out;
    for (const Routine& routine : m_routines) {
        if (routine.agentID == agentID)
            out.append(routine);
    }
    return out;
}

// Nothing is marked here: a routine is returned again on the next call until it is paused, removed
// or given a later next run, which is the work of markFired.
QList<Routine> RoutineStore::dueRoutines(const QDateTime& now) const
{
    QList<Routine> out;
    for (const Routine& routine : m_routines) {
        if (routine.enabled && routine.nextRunAt <= now)
            out.append(routine);
    }
    return out;
}

std::optional<Routine> RoutineStore::resolve(const QString& reference, const QUuid& agentID) const
{
    const QString trimmed = reference.trimmed();
    const QList<Routine> own = routinesOfAgent(agentID);
    // A well-formed id ends the search here, found or not. An id that belongs to another agent
    // gives none as well, because only the agent's own routines are compared.
    if (const auto id = parseUUID(trimmed)) {
        for (const Routine& routine : own) {
            if (routine.id == *id)
                return routine;
        }
        return std::nullopt;
    }
    for (const Routine& routine : own) {
        if (sameName(routine.name, trimmed))
            return routine;
    }
    return std::nullopt;
}

Expected<Routine, RoutineError> RoutineStore::create(const Routine& given)
{
    // Checks run on the trimmed copy, so a name of spaces counts as empty and surrounding blanks
    // use up none of the limits. That copy is also what is stored and returned.
    Routine routine = given;
    routine.name = given.name.trimmed();
    routine.prompt = given.prompt.trimmed();
    if (routine.name.isEmpty())
        return refuse(QStringLiteral("A routine needs a name."));
    if (routine.prompt.isEmpty())
        return refuse(QStringLiteral("A routine needs a prompt \u2014 the work to do when it fires."));
    if (GraphemeText::count(routine.name) > maxNameCharacters)
        return refuse(QStringLiteral("A routine name can be at most 128 characters."));
    if (holdsControlCharacter(routine.name))
        return refuse(QStringLiteral("A routine name can't contain line breaks or control characters."));
    // The prompt is measured in UTF-8 bytes, not characters: 20,000 times "é" is 40,000 bytes and
    // is refused, while exactly 32,768 bytes still pass.
    if (routine.prompt.toUtf8().size() > maxPromptBytes)
        return refuse(QStringLiteral("A routine prompt can be at most 32 KiB."));
    const QList<Routine> siblings = routinesOfAgent(routine.agentID);
    // Paused routines don't count: with 19 enabled and 5 paused the new one is accepted, with 20
    // enabled it is refused.
    const auto enabled = std::count_if(siblings.begin(), siblings.end(), [](const Routine& r) { return r.enabled; });
    if (enabled >= maxRoutinesPerAgent)
        return refuse(QStringLiteral("This agent already has %1 routines. Pause or remove one first.").arg(maxRoutinesPerAgent));
    // Paused siblings do count here, since resolve searches them too. Another agent may use the
    // same name.
    for (const Routine& sibling : siblings) {
        if (sameName(sibling.name, routine.name))
            return refuse(QStringLiteral("This agent already has a routine named ") + routine.name + QLatin1Char('.'));
    }
    QList<Routine> next = m_routines;
    next.append(routine);
    // The caller gets a general sentence; save has already left the cause in lastPersistenceError.
    if (!save(next))
        return refuse(QString::fromUtf8(notCreatedMessage));
    // Captured after the save, so refused or unsaved routines aren't counted. Only the cadence
    // kind and the author are sent, not the name or prompt.
    Analytics::capture(AnalyticsEvent::routineCreated,
                       {{QStringLiteral("cadence_type"), AnalyticsValue::string(rawValue(routine.cadence.kind()))},
                        {QStringLiteral("author"), AnalyticsValue::string(rawValue(routine.author))}});
    return routine;
}

// The position found in m_routines is used as an index into the copy, which has the same order.
// Writing through next detaches it from the shared data, so m_routines stays as it was if the save
// fails. A false result can mean an unknown id or a failed write.
template <class Edit>
bool RoutineStore::change(const QUuid& id, Edit edit)
{
    const auto found = std::find_if(m_routines.cbegin(), m_routines.cend(), [&](const Routine& r) { return r.id == id; });
    if (found == m_routines.cend())
        return false;
    QList<Routine> next = m_routines;
    edit(next[found - m_routines.cbegin()]);
    return save(next);
}

bool RoutineStore::setEnabled(bool enabled, const QUuid& id, const QDateTime& now, const QTimeZone& zone)
{
    return change(id, [&](Routine& routine) {
        routine.enabled = enabled;
        // A next run still ahead is kept. For a daily 9:00 routine last due on Monday and resumed
        // on Wednesday at 10:00, the next run becomes Thursday 9:00. Enabling an overdue routine
        // that is already on moves it as well.
        if (enabled && routine.nextRunAt <= now)
            routine.nextRunAt = routine.cadence.nextRun(now, zone);
    });
}

bool RoutineStore::remove(const QUuid& id)
{
    QList<Routine> next = m_routines;
    if (next.removeIf([&](const Routine& r) { return r.id == id; }) == 0)
        return false;
    return save(next);
}

bool RoutineStore::removeAllOfAgent(const QUuid& agentID)
{
    QList<Routine> next = m_routines;
    // Nothing to remove counts as success here, even in a read-only store, whereas remove reports
    // false for an unknown id.
    if (next.removeIf([&](const Routine& r) { return r.agentID == agentID; }) == 0)
        return true;
    return save(next);
}

// Overwrites the regular next run; markFired puts the routine back on its cadence once the queued
// run starts.
bool RoutineStore::queueRunNow(const QUuid& id, const QDateTime& at)
{
    return change(id, [&](Routine& routine) {
        routine.enabled = true;
        routine.nextRunAt = at;
    });
}

bool RoutineStore::markFired(const QUuid& id, const QDateTime& at, const QTimeZone& zone)
{
    return change(id, [&](Routine& routine) {
        routine.lastRunAt = at;
        // Cleared at the start so that the previous run's thread or error isn't taken for this
        // run's. recordResult fills them in later.
        routine.lastRunThreadID.reset();
        routine.lastError.reset();
        routine.nextRunAt = routine.cadence.nextRun(at, zone);
    });
}

// Replaces both fields, so an empty argument clears the old value. The next run is left alone, and
// a result for a routine removed in the meantime returns false.
bool RoutineStore::recordResult(const QUuid& id, const std::optional<QUuid>& threadID, const std::optional<QString>& error)
{
    return change(id, [&](Routine& routine) {
        routine.lastRunThreadID = threadID;
        routine.lastError = error;
    });
}

bool RoutineStore::rezone(const QDateTime& now, const QTimeZone& zone)
{
    QList<Routine> next = m_routines;
    bool moved = false;
    for (Routine& routine : next) {
        // An overdue routine keeps its turn; an interval knows no zone.
        if (routine.cadence.isInterval() || routine.nextRunAt <= now)
            continue;
        // For example, at 05:00 UTC a daily 9:00 routine due at 07:00 UTC in a UTC+2 zone moves to
        // 08:00 UTC in a UTC+1 zone. Paused routines move too. An invalid answer leaves the old
        // time in place.
        const QDateTime rezoned = routine.cadence.nextRun(now, zone);
        if (rezoned.isValid() && rezoned != routine.nextRunAt) {
            routine.nextRunAt = rezoned;
            moved = true;
        }
    }
    // One write covers all moved routines, so either every move takes effect or none does.
    return !moved || save(next);
}

bool RoutineStore::save(const QList<Routine>& routines)
{
    if (!m_allowsPersistence) {
        setLastPersistenceError(QString::fromUtf8(readOnlyMessage));
        return false;
    }
    // The prompts are the user's instructions to their agents: a folder made for them is
    // the owner's alone (an existing one is left as it is), and so is the file.
    const QString folder = QFileInfo(m_file.path()).absolutePath();
    // A placeholder that both branches below overwrite.
    Expected<qint64, SaveError> written = unexpected(SaveError{});
    if (auto made = ensureDirectoryPath(folder, true); !made)
        written = unexpected(made.error());
    else
        written = m_file.saveMeasured(routines, true);
    if (!written) {
        setLastPersistenceError(QString::fromUtf8(saveFailedPrefix) + written.error().message);
        return false;
    }
    // The list is replaced before the signal, so a slot that reads routines() sees the new one. An
    // earlier error is cleared only afterwards and is still readable during routinesChanged.
    m_routines = routines;
    emit routinesChanged(m_routines);
    setLastPersistenceError(std::nullopt);
    return true;
}

void RoutineStore::setLastPersistenceError(const std::optional<QString>& message)
{
    // Repeated failures with the same sentence signal once, and a save with no earlier error
    // signals nothing.
    if (m_lastPersistenceError == message)
        return;
    m_lastPersistenceError = message;
    emit lastPersistenceErrorChanged();
}

} // namespace qv
