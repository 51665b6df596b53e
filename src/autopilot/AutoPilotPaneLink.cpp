/*
 * Keeps a pane's controller in step with its session and opens or closes the popover that shows
 * it. A new session or a change of its agent leads to follow, which picks the controller or clears
 * it and closes the popover. toggle goes to present or dismiss depending on m_popover, which is
 * set once the presenter has shown the view and cleared by the presenter's close callback.
 */
#include "autopilot/AutoPilotPaneLink.h"

#include "account/AuthStore.h"
#include "autopilot/AutoPilotController.h"
#include "autopilot/TerminalAutoPilotPane.h"
#include "autopilot/views/AutoPilotPill.h"
#include "autopilot/views/AutoPilotPopoverModel.h"
#include "chat/ChatFloatingPanelPresenter.h"
#include "terminal/session/TerminalSession.h"
#include "ui/kit/OverlayHost.h"

#include <QQmlEngine>

namespace qv {

namespace {
const QUrl kPopoverView(QStringLiteral("qrc:/qt/qml/Qv/AutoPilot/AutoPilotPopover.qml"));
} // namespace

AutoPilotPaneLink::AutoPilotPaneLink(QObject* parent) : QObject(parent)
{
}

AutoPilotPaneLink::~AutoPilotPaneLink()
{
    dismiss();
}

TerminalSession* AutoPilotPaneLink::session() const
{
    return m_session;
}

void AutoPilotPaneLink::setPresenter(ChatFloatingPanelPresenter* presenter)
{
    m_presenter = presenter;
}

ChatFloatingPanelPresenter& AutoPilotPaneLink::presenter() const
{
    // The pointer is weak, so a given presenter that has been destroyed also falls back to the
    // shared one.
    return m_presenter ? *m_presenter : ChatFloatingPanelPresenter::shared();
}

void AutoPilotPaneLink::setSession(TerminalSession* session)
{
    if (m_session == session)
        return;
    // Drops the old session's connection, so its agent changes no longer reach follow; on the
    // first call the handle is empty and this does nothing.
    disconnect(std::exchange(m_agentWatch, {}));
    m_session = session;
    if (session)
        m_agentWatch = connect(session, &TerminalSession::agentChanged, this, &AutoPilotPaneLink::follow);
    emit sessionChanged();
    follow();
}

QObject* AutoPilotPaneLink::sessionObject() const
{
    return m_session.data();
}

void AutoPilotPaneLink::setSessionObject(QObject* session)
{
    // An object of another type casts to null and so clears the session.
    setSession(qobject_cast<TerminalSession*>(session));
}

AuthStore* AutoPilotPaneLink::authStore() const
{
    // The flag, not the pointer, decides: a store explicitly set to null stays null instead of
    // falling back to the application's.
    return m_authStoreGiven ? m_authStore.data() : AutoPilotController::signInStore();
}

QObject* AutoPilotPaneLink::authStoreObject() const
{
    return authStore();
}

void AutoPilotPaneLink::setAuthStoreObject(QObject* store)
{
    m_authStore = qobject_cast<AuthStore*>(store);
    m_authStoreGiven = true;
    // Updates a controller already in use; one picked later gets the store in follow.
    if (m_controller)
        m_controller->setAuthStore(m_authStore);
    emit authStoreChanged();
}

void AutoPilotPaneLink::setTheme(QObject* theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

QObject* AutoPilotPaneLink::controllerObject() const
{
    return m_controller.data();
}

QString AutoPilotPaneLink::agent() const
{
    return m_session ? m_session->agent().rawValue() : QString();
}

// The controller is made only for a pane that shows the pill, so a plain shell never gets
// one; a pane that turns into a shell drops it (its own run already stopped on the change).
void AutoPilotPaneLink::follow()
{
    AutoPilotController* controller = nullptr;
    if (m_session && paneShowsAutoPill(m_session->agent())) {
        controller = TerminalAutoPilotPane::controllerFor(*m_session);
        if (m_authStoreGiven)
            controller->setAuthStore(m_authStore);
    }
    if (!controller)
        dismiss();
    // The agent property shares this notify signal, so it must fire even when the controller stays
    // the same.
    if (m_controller == controller) {
        emit controllerChanged(); // the agent may have changed
        return;
    }
    m_controller = controller;
    emit controllerChanged();
}

void AutoPilotPaneLink::toggle(QQuickItem* anchor)
{
    if (isOpen())
        return dismiss();
    present(anchor);
}

void AutoPilotPaneLink::dismiss()
{
    if (m_popover)
        presenter().dismiss(m_panelID);
}

void AutoPilotPaneLink::present(QQuickItem* anchor)
{
    if (!m_controller || !anchor || !anchor->window())
        return;
    QQmlEngine* engine = qmlEngine(anchor);
    if (!engine)
        return;
    const QVariantMap properties{
        {QStringLiteral("controller"), QVariant::fromValue<QObject*>(m_controller.data())},
        {QStringLiteral("authStore"), QVariant::fromValue<QObject*>(authStore())},
        {QStringLiteral("agent"), agent()},
        {QStringLiteral("theme"), QVariant::fromValue<QObject*>(m_theme.data())},
    };
    QQuickItem* view = OverlayHost::createPanelView(engine, kPopoverView, properties, qmlContext(anchor));
    if (!view)
        return;
    // With no theme set on the link, the popover takes the anchor's own.
    if (!m_theme)
        view->setProperty("theme", anchor->property("theme"));
    if (auto* model = view->property("model").value<AutoPilotPopoverModel*>())
        model->opened();

    // The presenter may call back after this link is gone, so the callbacks hold it weakly.
    QPointer<AutoPilotPaneLink> self(this);
    const bool shown = presenter().present(m_panelID, anchor, nullptr, view, [self] {
        if (!self)
            return;
        self->m_popover = nullptr;
        emit self->openChanged();
    }, ChatFloatingPanelPresenter::PanelFocus::takes);
    if (!shown)
        return;
    m_popover = view;
    // The card keeps its width and follows its content's height; one placed above the pill
    // keeps its bottom edge by the pill.
    connect(view, &QQuickItem::implicitHeightChanged, view, [self, view] {
        if (!self)
            return;
        // The bottom edge must be taken before the height changes. Above the pill, a view at y 100
        // and 200 high has its bottom at 300; growing to 260 moves y to 40.
        const double bottom = view->y() + view->height();
        view->setHeight(view->implicitHeight());
        if (!self->presenter().placement().below)
            view->setY(bottom - view->height());
    });
    // The signal is looked up by name at run time, since QQuickItem itself declares no
    // dismissRequested.
    connect(view, SIGNAL(dismissRequested()), this, SLOT(dismiss()));
    emit openChanged();
}

} // namespace qv
