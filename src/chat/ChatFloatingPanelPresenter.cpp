#include "chat/ChatFloatingPanelPresenter.h"

#include "ui/kit/ChatSelectPresenter.h"
#include "ui/kit/OverlayHost.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace qv {

ChatFloatingPanelPresenter::ChatFloatingPanelPresenter(ChatSelectPresenter& selects, QObject* parent)
    : QObject(parent)
    , m_selects(selects)
{
    m_selects.setFloatingPanelCloser([this] { dismiss(); });
}

ChatFloatingPanelPresenter::~ChatFloatingPanelPresenter()
{
    m_selects.setFloatingPanelCloser({});
    removeDismissTriggers();
    if (m_panel && m_host)
        m_host->removePanel(m_panel);
}

ChatFloatingPanelPresenter& ChatFloatingPanelPresenter::shared()
{
    static ChatFloatingPanelPresenter* presenter = new ChatFloatingPanelPresenter(ChatSelectPresenter::shared());
    return *presenter;
}

ChatFloatingPanelPresenter* ChatFloatingPanelPresenter::create(QQmlEngine*, QJSEngine*)
{
    ChatFloatingPanelPresenter* presenter = &shared();
    QJSEngine::setObjectOwnership(presenter, QJSEngine::CppOwnership);
    return presenter;
}

ChatSelectPlacement ChatFloatingPanelPresenter::place(QRectF content, QRectF trigger, std::optional<QRectF> boundary,
                                                      QSizeF size)
{
    return ChatSelectPlacement::place(content, trigger, boundary, size, ChatSelectPlacement::Overflow::Keep);
}

QQuickItem* ChatFloatingPanelPresenter::panel() const
{
    return m_panel;
}

bool ChatFloatingPanelPresenter::present(const QUuid& id, QQuickItem* anchor, QQuickItem* boundary, QQuickItem* panel,
                                         std::function<void()> onDismiss, PanelFocus focus)
{
    if (!panel)
        return false;
    QQuickWindow* window = anchor ? anchor->window() : nullptr;
    if (!window) {
        panel->deleteLater();
        return false;
    }
    OverlayHost* host = OverlayHost::forWindow(window);
    host->followScaleOf(anchor);
    const QRectF triggerFrame = anchor->mapRectToItem(host, anchor->boundingRect());
    std::optional<QRectF> boundaryFrame;
    if (boundary && boundary->window() == window)
        boundaryFrame = boundary->mapRectToItem(host, boundary->boundingRect());

    m_selects.dismiss();
    dismiss();

    const QSizeF size(panel->implicitWidth() > 0 ? panel->implicitWidth() : panel->width(),
                      panel->implicitHeight() > 0 ? panel->implicitHeight() : panel->height());
    m_placement = place(host->contentRect(), triggerFrame, boundaryFrame, size);
    panel->setPosition(m_placement.frame.topLeft());
    panel->setSize(m_placement.frame.size());
    panel->setProperty("growsFromTop", m_placement.below);
    panel->setActiveFocusOnTab(false);
    host->addPanel(panel, kCornerRadius);

    m_panel = panel;
    m_host = host;
    m_panelID = id;
    m_triggerFrame = triggerFrame;
    m_parent = window;
    m_focus = window->activeFocusItem();
    m_onDismiss = std::move(onDismiss);
    m_panelFocus = focus;
    const quint64 generation = ++m_generation;
    installDismissTriggers(generation);
    if (focus == PanelFocus::takes)
        panel->forceActiveFocus(Qt::PopupFocusReason);
    emit showingChanged();
    return true;
}

bool ChatFloatingPanelPresenter::present(const QString& id, QQuickItem* anchor, QQuickItem* boundary,
                                         QQuickItem* panel, const QJSValue& onDismiss)
{
    return present(QUuid::fromString(id), anchor, boundary, panel, [onDismiss]() mutable {
        if (onDismiss.isCallable())
            onDismiss.call();
    });
}

void ChatFloatingPanelPresenter::dismiss(const QUuid& id)
{
    if (!m_panel || (!id.isNull() && id != m_panelID))
        return;
    ++m_generation;
    removeDismissTriggers();
    // Focus still in a panel that took it goes back where it was; focus a click moved
    // elsewhere stays there.
    if (m_panelFocus == PanelFocus::takes && m_parent) {
        QQuickItem* focused = m_parent->activeFocusItem();
        if ((!focused || focused == m_panel || m_panel->isAncestorOf(focused)) && m_focus)
            m_focus->forceActiveFocus(Qt::PopupFocusReason);
    }
    if (m_host)
        m_host->removePanel(m_panel);
    else
        m_panel->deleteLater();
    m_panel = nullptr;
    m_panelID = {};
    m_triggerFrame = {};
    m_focus = nullptr;
    emit showingChanged();
    if (auto onDismiss = std::exchange(m_onDismiss, {}))
        onDismiss();
}

void ChatFloatingPanelPresenter::dismissPanel(const QString& id)
{
    dismiss(id.isEmpty() ? QUuid() : QUuid::fromString(id));
}

void ChatFloatingPanelPresenter::later(quint64 generation, std::function<void()> step)
{
    laterWhileShowing(this, generation, std::move(step));
}

void ChatFloatingPanelPresenter::installDismissTriggers(quint64 generation)
{
    removeDismissTriggers();
    QPointer<ChatFloatingPanelPresenter> self(this);
    m_monitor.addLocal({QEvent::KeyPress, QEvent::MouseButtonPress},
                       [self, generation](QObject* receiver, QEvent* event) -> QEvent* {
        if (!self)
            return event;
        if (event->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
                return event;
            self->later(generation, [self] { self->dismiss(); });
            return nullptr;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            QPointer<QWindow> window = qobject_cast<QWindow*>(receiver);
            const QPointF position = mouse->scenePosition();
            self->later(generation, [self, window, position] { self->outsideClick(window, position); });
        }
        return event;
    });

    m_closeWatch.watch(m_parent, [this, generation] { later(generation, [this] { dismiss(); }); });
    if (m_parent && m_panelFocus == PanelFocus::staysOut)
        m_focusWatch = connect(m_parent, &QQuickWindow::activeFocusItemChanged, this, [this] { keepFocusOut(); });
}

void ChatFloatingPanelPresenter::keepFocusOut()
{
    if (!m_panel || !m_parent)
        return;
    QQuickItem* focused = m_parent->activeFocusItem();
    if (!focused || (focused != m_panel && !m_panel->isAncestorOf(focused))) {
        m_focus = focused;
        return;
    }
    // A click into the panel moved focus there; it belongs to the composer.
    if (m_focus)
        m_focus->forceActiveFocus(Qt::OtherFocusReason);
    else
        focused->setFocus(false);
}

void ChatFloatingPanelPresenter::removeDismissTriggers()
{
    m_monitor.removeAll();
    m_closeWatch.stop();
    disconnect(std::exchange(m_focusWatch, {}));
}

void ChatFloatingPanelPresenter::outsideClick(QWindow* window, QPointF scenePosition)
{
    if (window && window == m_parent && m_host) {
        const QPointF position = m_host->mapFromScene(scenePosition);
        if (m_placement.frame.contains(position))
            return;
        // The trigger's own toggle decides; closing here would let that click reopen it.
        if (m_triggerFrame.contains(position))
            return;
    }
    dismiss();
}

} // namespace qv
