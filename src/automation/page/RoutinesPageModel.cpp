/*
 * Feeds the Routines page from the store and host callbacks, and turns what the user does there
 * into store or window calls. Store signals lead to refresh(), which rebuilds the rows and emits
 * contentChanged for the counts and texts. Opening the form swaps in a new one whose
 * createRequested runs submit(); a stored routine closes it, a refusal stays on it. Row actions
 * arrive with a key and look the routine up again, so a stale key does nothing. Host callbacks may
 * be left empty, and setHost can be called again.
 */
#include "automation/page/RoutinesPageModel.h"

#include "automation/RoutineCadence.h"
#include "automation/RoutineStore.h"

namespace qv {

// The first form exists so that form() is not null before anything opens. It is not connected to
// submit(); beginComposing() replaces it with one that is.
RoutinesPageModel::RoutinesPageModel(QObject* parent)
    : QObject(parent)
    , m_rows(new RoutineRowsModel(this))
    , m_form(new NewRoutineFormModel(this))
{
}

void RoutinesPageModel::setHost(Host host)
{
    // Drop the previous store's connections before the host changes. Otherwise the old store would
    // go on refreshing this page, and its destruction would null the pointer to the new one.
    for (const auto& connection : m_storeConnections)
        disconnect(connection);
    m_storeConnections.clear();
    m_host = std::move(host);
    if (m_host.routines) {
        m_storeConnections.append(connect(m_host.routines, &RoutineStore::routinesChanged, this, &RoutinesPageModel::refresh));
        m_storeConnections.append(
            connect(m_host.routines, &RoutineStore::lastPersistenceErrorChanged, this, &RoutinesPageModel::refresh));
        // The host holds a plain pointer, so it has to be cleared when the store dies. The refresh
        // then empties the rows and the warning.
        m_storeConnections.append(connect(m_host.routines, &QObject::destroyed, this, [this] {
            m_host.routines = nullptr;
            refresh();
        }));
    }
    // Runs without a store too, so that setting an empty host clears the rows of the last one.
    refresh();
}

QDateTime RoutinesPageModel::now() const
{
    return m_host.now ? m_host.now() : QDateTime::currentDateTimeUtc();
}

QTimeZone RoutinesPageModel::zone() const
{
    return m_host.zone ? m_host.zone() : routineTimeZone();
}

QList<RoutineAgentChoice> RoutinesPageModel::agents() const
{
    return m_host.agents ? m_host.agents() : QList<RoutineAgentChoice>();
}

QList<RoutineAgentChoice> RoutinesPageModel::offeredAgents() const
{
    // Without a hasChatEngine callback no agent is offered, though agents() may still list some.
    QList<RoutineAgentChoice> offered;
    for (const RoutineAgentChoice& agent : agents())
        if (m_host.hasChatEngine && m_host.hasChatEngine(agent.engine))
            offered.append(agent);
    return offered;
}

void RoutinesPageModel::refresh()
{
    // Asked once per refresh, so the name lookup below does not call the host for each row. An
    // agent that is no longer listed gives nullopt rather than an empty name.
    const QList<RoutineAgentChoice> all = agents();
    m_rows->refresh(m_host.routines ? m_host.routines->routines() : QList<Routine>(),
                    [&all](const QUuid& id) -> std::optional<QString> {
                        for (const RoutineAgentChoice& agent : all)
                            if (agent.id == id)
                                return agent.name;
                        return std::nullopt;
                    },
                    now());
    // A closed form can keep its old choices, since beginComposing() builds another with current
    // ones.
    if (m_composing)
        m_form->setProfiles(offeredAgents());
    emit contentChanged();
}

bool RoutinesPageModel::isEmpty() const
{
    return m_rows->count() == 0;
}

bool RoutinesPageModel::hasAgents() const
{
    return !agents().isEmpty();
}

QString RoutinesPageModel::emptyText() const
{
    if (hasAgents())
        return QStringLiteral("A routine is a job an agent picks up on a clock: morning triage, an hourly sweep, a "
                              "weekly recap. You can add one, or an agent can create one with the schedule tool.");
    return QStringLiteral("Create an agent first, then add a job here \u2014 or let the agent schedule one itself "
                          "while you work.");
}

QString RoutinesPageModel::warning() const
{
    return m_host.routines ? m_host.routines->lastPersistenceError().value_or(QString()) : QString();
}

std::optional<Routine> RoutinesPageModel::routine(const QString& key) const
{
    // Returns a copy, which stays valid if the store changes or goes away while a caller uses it.
    // A key that is not a UUID parses to the null id and so finds no routine with a real one.
    if (!m_host.routines)
        return std::nullopt;
    const QUuid id(key);
    for (const Routine& routine : m_host.routines->routines())
        if (routine.id == id)
            return routine;
    return std::nullopt;
}

void RoutinesPageModel::setComposing(bool composing)
{
    if (m_composing == composing)
        return;
    m_composing = composing;
    emit composingChanged();
}

void RoutinesPageModel::beginComposing()
{
    // A second call while the form is open keeps what has been typed.
    if (m_composing)
        return;
    // Every opening starts afresh: no agent yet (then the first offered), nothing typed,
    // every day at 9:00, no refusal.
    auto* form = new NewRoutineFormModel(this);
    // The form gets callbacks, not values, so it reads the time and zone at the moment it needs
    // them and follows a later setHost().
    form->setEnvironment({[this] { return now(); }, [this] { return zone(); }, {}});
    form->setProfiles(offeredAgents());
    connect(form, &NewRoutineFormModel::createRequested, this, &RoutinesPageModel::submit);
    connect(form, &NewRoutineFormModel::cancelRequested, this, &RoutinesPageModel::cancelComposing);
    // The new form is published before the old one goes, so bindings move over first.
    // deleteLater() also lets a handler still running in the old form return.
    NewRoutineFormModel* old = m_form;
    m_form = form;
    emit formChanged();
    old->deleteLater();
    setComposing(true);
    // Has to follow setProfiles(), which supplies the agents to choose from.
    m_form->selectDefaultAgent();
}

void RoutinesPageModel::cancelComposing()
{
    // The form object stays in place, contents and all, until the next beginComposing() replaces
    // it.
    setComposing(false);
}

void RoutinesPageModel::submit(const Routine& routine)
{
    // Ignores a request that arrives after the form was closed, so it cannot create a routine the
    // user has cancelled.
    if (!m_composing)
        return;
    if (!m_host.routines) {
        m_form->setRefusal(QString::fromLatin1(RoutineStore::notCreatedMessage));
        return;
    }
    // Nothing is added to the rows here; a new routine reaches them through the store's
    // routinesChanged signal.
    const auto created = m_host.routines->create(routine);
    if (!created) {
        m_form->setRefusal(created.error().message);
        return;
    }
    setComposing(false);
}

void RoutinesPageModel::toggle(const QString& key, bool on)
{
    if (m_host.routines)
        m_host.routines->setEnabled(on, QUuid(key), now(), zone());
    // A refused flip leaves the store as it was; the switch follows the store again.
    refresh();
}

void RoutinesPageModel::runNow(const QString& key)
{
    // Looks the key up at the time of the click, so a routine deleted while its menu was open is
    // not run.
    if (const auto found = routine(key); found && m_host.runNow)
        m_host.runNow(found->id);
}

void RoutinesPageModel::openLastRun(const QString& key)
{
    const auto found = routine(key);
    if (!found || !found->lastRunThreadID)
        return;
    bool agentExists = false;
    // Checks all agents, not the offered ones, so an old run still opens when its agent's engine
    // no longer runs chats.
    for (const RoutineAgentChoice& agent : agents())
        agentExists = agentExists || agent.id == found->agentID;
    if (!agentExists)
        return;
    // A missing threadExists callback counts as a missing thread.
    if (!m_host.threadExists || !m_host.threadExists(*found->lastRunThreadID))
        return;
    if (m_host.openThread)
        m_host.openThread(found->agentID, *found->lastRunThreadID);
}

void RoutinesPageModel::askDelete(const QString& key)
{
    // An unknown key leaves a confirmation that is already open as it was.
    if (const auto found = routine(key)) {
        m_confirming = found;
        emit confirmingChanged();
    }
}

void RoutinesPageModel::confirmDelete()
{
    if (!m_confirming)
        return;
    // The id is copied because reset() destroys the routine that holds it. The confirmation closes
    // before the removal, so a refresh caused by the store already finds nothing to confirm.
    const QUuid id = m_confirming->id;
    m_confirming.reset();
    emit confirmingChanged();
    if (m_host.routines)
        m_host.routines->remove(id);
}

void RoutinesPageModel::cancelDelete()
{
    if (!m_confirming)
        return;
    m_confirming.reset();
    emit confirmingChanged();
}

QString RoutinesPageModel::confirmTitle() const
{
    // Keeps the title readable when it is evaluated with no confirmation open.
    if (!m_confirming)
        return QStringLiteral("Delete routine?");
    return QStringLiteral("Delete \"") + m_confirming->name + QStringLiteral("\"?");
}

QString RoutinesPageModel::confirmMessage()
{
    return QStringLiteral("The job stops firing. Transcripts it already wrote stay on the agent's page.");
}

ContextMenuSpec RoutinesPageModel::menuSpec(const QString& key)
{
    ContextMenuSpec spec;
    const auto found = routine(key);
    if (!found)
        return spec;
    // The menu may outlive the page, so its actions hold a guarded pointer and the key, not the
    // routine found here.
    QPointer<RoutinesPageModel> self(this);
    QList<ContextMenuItem> items;
    ContextMenuItem run;
    run.title = QStringLiteral("Run now");
    run.icon = QStringLiteral("play.fill");
    run.action = [self, key] {
        if (self)
            self->runNow(key);
    };
    items.append(run);
    // Shown whenever a last run is recorded; openLastRun() checks on the click whether its agent
    // and thread still exist.
    if (found->lastRunThreadID) {
        ContextMenuItem open;
        open.title = QStringLiteral("Open last run");
        open.icon = QStringLiteral("text.bubble");
        open.action = [self, key] {
            if (self)
                self->openLastRun(key);
        };
        items.append(open);
    }
    ContextMenuItem remove;
    remove.title = QStringLiteral("Delete");
    remove.icon = QStringLiteral("trash");
    remove.role = ContextMenuItem::Role::destructive;
    remove.action = [self, key] {
        if (self)
            self->askDelete(key);
    };
    items.append(remove);
    spec.sections.append(items);
    return spec;
}

} // namespace qv
