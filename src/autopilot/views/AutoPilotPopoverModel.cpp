/*
 * Decides what the Auto popover shows and passes its clicks on to the controller. Getters work out
 * their answers on demand from the controller, the auth store and a few fields of its own, and one
 * changed() signal tells QML to read them again. The draft is stored here: the composer edits it
 * through setDraft and is told of changes through draftSourceChanged(). Runs start in pickMode or,
 * for a written goal, in engageDraft, while stop and acknowledge forward the disengage and dismiss
 * requests.
 */
#include "autopilot/views/AutoPilotPopoverModel.h"

#include "account/AuthStore.h"
#include "autopilot/AutoPilotController.h"

#include <QMetaMethod>

#include <algorithm>

namespace qv {

AutoPilotPopoverModel::AutoPilotPopoverModel(QObject* parent) : QObject(parent), m_composer(new ComposerViewModel(this))
{
    // Text is read from and written to m_draft, so there is one draft to keep right. The
    // attachment pair reports an empty list and drops writes.
    m_composer->bindDraft(ComposerDraftAccess{
        [this] { return m_draft; },
        [this](const QString& text) { setDraft(text); },
        [] { return QList<LocalFileAttachment>(); },
        [](const QList<LocalFileAttachment>&) {},
    });
    ComposerCallbacks callbacks;
    callbacks.onSend = [this] { engageDraft(); };
    // A goal is words only: whatever is dropped or pasted as files stays out.
    callbacks.onAttachFiles = [](const QList<QUrl>&) -> Expected<QList<LocalFileAttachment>, ComposerAttachFailure> {
        // An error, unlike an empty list, lets the composer tell a refusal from a drop that held
        // nothing.
        return qv::unexpected(ComposerAttachFailure{QStringLiteral("Auto takes a written goal, not files.")});
    };
    m_composer->setCallbacks(std::move(callbacks));
    // The composer's height is stored as reported; the limits are applied later, in
    // editorBoxHeight.
    connect(m_composer, &ComposerViewModel::editorHeightChanged, this,
            [this] { setEditorHeight(m_composer->editorHeight()); });
}

QVariantList AutoPilotPopoverModel::modes()
{
    QVariantList rows;
    // The rows follow the order of allCases(). The raw value under "mode" is the string that
    // pickMode parses back.
    for (AutoPilotMode mode : AutoPilotModes::allCases())
        rows << QVariantMap{{QStringLiteral("mode"), AutoPilotModes::rawValue(mode)},
                            {QStringLiteral("title"), AutoPilotModes::title(mode)},
                            {QStringLiteral("icon"), AutoPilotModes::icon(mode)},
                            {QStringLiteral("summary"), AutoPilotModes::summary(mode)}};
    return rows;
}

// Ties changed() to one source and releases the previous one. The connection list belongs to that
// source alone, so swapping the controller leaves the auth store's links in place.
void AutoPilotPopoverModel::watch(QObject* source, QList<QMetaObject::Connection>& connections)
{
    // Without this, a replaced source that is still alive would go on triggering refreshes.
    for (const auto& connection : std::as_const(connections))
        disconnect(connection);
    connections.clear();
    if (!source)
        return;
    // Every published change of the source can change what shows.
    const QMetaObject* meta = source->metaObject();
    // Connecting by QMetaMethod needs a method object at both ends, so the signal is looked up by
    // its exact signature.
    const int changedIndex = metaObject()->indexOfSignal("changed()");
    // Starting at methodOffset() covers only what the source's own class declares and leaves out
    // inherited signals.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // A signal that carries arguments is not linked. State announced only by such a signal
        // would not refresh the popover.
        if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0)
            connections << connect(source, method, this, metaObject()->method(changedIndex));
    }
    // destroyed() belongs to QObject and so lies below the offset used above. QPointers are
    // already null when it fires, so the getters then give their answers for a missing source.
    connections << connect(source, &QObject::destroyed, this, &AutoPilotPopoverModel::changed);
}

void AutoPilotPopoverModel::setController(AutoPilotController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    watch(controller, m_controllerConnections);
    emit changed();
}

QObject* AutoPilotPopoverModel::controllerObject() const
{
    return m_controller.data();
}

void AutoPilotPopoverModel::setControllerObject(QObject* object)
{
    // An object of another type casts to null, which clears the controller instead of keeping the
    // old one.
    setController(qobject_cast<AutoPilotController*>(object));
}

void AutoPilotPopoverModel::setAuthStore(AuthStore* store)
{
    if (m_auth == store)
        return;
    m_auth = store;
    watch(store, m_authConnections);
    emit changed();
}

QObject* AutoPilotPopoverModel::authStoreObject() const
{
    return m_auth.data();
}

void AutoPilotPopoverModel::setAuthStoreObject(QObject* object)
{
    setAuthStore(qobject_cast<AuthStore*>(object));
}

void AutoPilotPopoverModel::setAgent(CodingAgent agent)
{
    if (m_agent == agent)
        return;
    m_agent = agent;
    emit changed();
}

void AutoPilotPopoverModel::setAgentRawValue(const QString& raw)
{
    // An unknown name leaves the current agent in place and emits nothing.
    if (const auto agent = CodingAgent::fromRawValue(raw))
        setAgent(*agent);
}

void AutoPilotPopoverModel::setDraft(const QString& draft)
{
    // Also ends the round trip with the composer: if it answers draftSourceChanged() by writing
    // the same text back, the call stops here.
    if (m_draft == draft)
        return;
    // Stored before the composer is notified, because the composer reads the text back through
    // m_draft.
    m_draft = draft;
    m_composer->draftSourceChanged();
    emit changed();
}

void AutoPilotPopoverModel::setEditorHeight(double height)
{
    if (m_editorHeight == height)
        return;
    m_editorHeight = height;
    emit changed();
}

double AutoPilotPopoverModel::editorBoxHeight() const
{
    // A reported height of 0 gives 32, 50 stays 50 and 200 gives 96.
    return std::clamp(m_editorHeight, kMinEditorHeight, kMaxEditorHeight);
}

AutoPilotPopoverModel::Content AutoPilotPopoverModel::content() const
{
    // A missing controller counts as off. Any other phase is answered before sign-in is looked at,
    // so a run or its outcome stays visible to a signed-out user.
    const AutoPilotPhase phase = m_controller ? m_controller->phase() : AutoPilotPhase::off();
    switch (phase.kind()) {
    case AutoPilotPhase::Kind::done: return Content::done;
    case AutoPilotPhase::Kind::stuck: return Content::stuck;
    case AutoPilotPhase::Kind::observing:
    case AutoPilotPhase::Kind::thinking:
    case AutoPilotPhase::Kind::waiting: return Content::running;
    case AutoPilotPhase::Kind::off: break;
    }
    // Tested before m_composing, which is left untouched, so an open goal entry comes back after
    // signing in.
    if (!m_auth || m_auth->phase() != AuthStore::Phase::signedIn)
        return Content::signedOut;
    return m_composing ? Content::goalEntry : Content::modeList;
}

QString AutoPilotPopoverModel::modeTitle() const
{
    return AutoPilotModes::title(m_controller ? m_controller->mode() : AutoPilotMode::complete);
}

QString AutoPilotPopoverModel::modeIcon() const
{
    return AutoPilotModes::icon(m_controller ? m_controller->mode() : AutoPilotMode::complete);
}

bool AutoPilotPopoverModel::continuous() const
{
    return m_controller && m_controller->mode() == AutoPilotMode::dream;
}

QString AutoPilotPopoverModel::statusText() const
{
    if (!m_controller)
        return {};
    const AutoPilotPhase phase = m_controller->phase();
    // An ended phase explains itself, with a stock sentence when it has no reason. Otherwise the
    // controller's last reason shows, even if it is empty.
    if (phase.isEnded())
        return phase.reason().isEmpty() ? QStringLiteral("Auto ended this run.") : phase.reason();
    return m_controller->lastReason();
}

QString AutoPilotPopoverModel::objectiveCard() const
{
    if (!m_controller)
        return {};
    return m_controller->objective().isEmpty() ? m_controller->task() : m_controller->objective();
}

QString AutoPilotPopoverModel::progressCaption(int turnsSent, int objectivesCompleted)
{
    // One prompt and no objectives give "1 prompt sent"; 3 and 2 give "3 prompts sent · 2
    // objectives done". Zero takes the plural.
    QString caption = turnsSent == 1 ? QStringLiteral("1 prompt sent") : QStringLiteral("%1 prompts sent").arg(turnsSent);
    if (objectivesCompleted >= 1)
        caption += QStringLiteral(" · %1 objective%2 done").arg(objectivesCompleted).arg(objectivesCompleted == 1 ? "" : "s");
    return caption;
}

QString AutoPilotPopoverModel::progressCaption() const
{
    return m_controller ? progressCaption(m_controller->turnsSent(), m_controller->objectivesCompleted())
                        : progressCaption(0, 0);
}

QString AutoPilotPopoverModel::endedButtonLabel() const
{
    return content() == Content::done ? QStringLiteral("Run Auto again") : QStringLiteral("Back to Auto");
}

bool AutoPilotPopoverModel::signingBackIn() const
{
    return m_auth && m_auth->signingBackIn();
}

QString AutoPilotPopoverModel::pickPrompt() const
{
    if (signingBackIn())
        return QStringLiteral("Signing you back in");
    return QStringLiteral("Pick how Auto should drive %1.").arg(m_agent.displayName());
}

QString AutoPilotPopoverModel::goalPrompt() const
{
    return QStringLiteral("Auto prompts %1 turn by turn — verifying, unblocking, and answering questions — until this "
                          "is done.")
        .arg(m_agent.displayName());
}

void AutoPilotPopoverModel::opened()
{
    // The fields are set directly, not through their setters, so that one changed() covers them
    // all. A height of 0 shows as the minimum box until the composer reports another.
    m_composing = false;
    m_editorHeight = 0;
    m_draft = m_controller ? m_controller->task() : QString();
    m_composer->draftSourceChanged();
    emit changed();
}

void AutoPilotPopoverModel::pickMode(const QString& raw)
{
    const auto mode = AutoPilotModes::fromRawValue(raw);
    if (!mode || !m_controller)
        return;
    // Comes before the sign-in check, so a goal can be written while the session is being
    // restored; canEngage() holds back the sending.
    if (*mode == AutoPilotMode::task) {
        m_composing = true;
        emit changed();
        return;
    }
    if (signingBackIn())
        return;
    m_controller->engage(*mode, QString(), m_auth.data());
}

void AutoPilotPopoverModel::engageDraft()
{
    if (!canEngage() || !m_controller)
        return;
    m_controller->engage(AutoPilotMode::task, m_draft, m_auth.data());
}

void AutoPilotPopoverModel::backToModes()
{
    // The draft is kept, so choosing the task mode again shows the same text.
    m_composing = false;
    emit changed();
}

void AutoPilotPopoverModel::stop()
{
    // Emits nothing itself; the refresh depends on the controller's signals linked in watch().
    if (m_controller)
        m_controller->disengage();
}

void AutoPilotPopoverModel::acknowledge()
{
    if (!m_controller)
        return;
    // The task is copied before dismiss(), so the draft does not depend on what that call does to
    // it.
    m_draft = m_controller->task();
    m_composer->draftSourceChanged();
    m_composing = false;
    emit changed();
    m_controller->dismiss();
}

} // namespace qv
