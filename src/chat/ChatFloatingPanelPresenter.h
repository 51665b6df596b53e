#pragma once

#include "ui/kit/ChatSelectPlacement.h"
#include "ui/kit/EventMonitor.h"
#include "ui/kit/PanelCloseWatch.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;
class QQuickItem;
class QQuickWindow;
class QWindow;

namespace qv {

class ChatSelectPresenter;
class OverlayHost;

// Shows a composer picker's own panel (the reasoning effort panel) in the trigger's window's
// overlay host, one at a time for the whole application.
//
// A composer picker's panel never takes keyboard focus: typing stays in the composer's
// editor, and focus that a click moves into the panel goes straight back. A panel with an
// editor of its own (`PanelFocus::takes`) gets focus when shown and hands it back on closing. It closes on Escape (which the
// editor then does not see), on a press outside the panel and its trigger (the press still
// reaches its target; a press on the trigger is left to the trigger's own toggle), when the
// application goes inactive, and when its window moves, resizes or closes. Opening a select
// menu closes it, and presenting it closes any select menu.
//
// Every present and dismiss raises `generation`; deferred steps carry the generation they
// were made under and do nothing once it moved on. `onDismiss` runs once per panel.
class ChatFloatingPanelPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool showing READ isOpen NOTIFY showingChanged)
public:
    static constexpr double kCornerRadius = 10;
    enum class PanelFocus { staysOut, takes };

    explicit ChatFloatingPanelPresenter(ChatSelectPresenter& selects, QObject* parent = nullptr);
    ~ChatFloatingPanelPresenter() override;

    static ChatFloatingPanelPresenter& shared();
    static ChatFloatingPanelPresenter* create(QQmlEngine*, QJSEngine*);

    // Where a panel of `size` goes for a trigger and optional boundary, in window
    // coordinates (y grows down): the select menus' rule, but the panel keeps its height.
    static ChatSelectPlacement place(QRectF content, QRectF trigger, std::optional<QRectF> boundary, QSizeF size);

    // Shows `panel` (which the presenter then owns) next to `anchor`. False, and the panel
    // deleted, when the anchor is in no window. A boundary in another window is ignored.
    bool present(const QUuid& id, QQuickItem* anchor, QQuickItem* boundary, QQuickItem* panel,
                 std::function<void()> onDismiss, PanelFocus focus = PanelFocus::staysOut);
    Q_INVOKABLE bool present(const QString& id, QQuickItem* anchor, QQuickItem* boundary, QQuickItem* panel,
                             const QJSValue& onDismiss);
    // Closes the shown panel; with an id, only when it is that panel's.
    void dismiss(const QUuid& id = {});
    Q_INVOKABLE void dismissPanel(const QString& id = {});

    bool isOpen() const { return m_panel != nullptr; }
    bool isShowing(const QUuid& id) const { return isOpen() && m_panelID == id; }
    quint64 generation() const { return m_generation; }
    QQuickItem* panel() const;
    const ChatSelectPlacement& placement() const { return m_placement; }
    QRectF triggerFrame() const { return m_triggerFrame; }

signals:
    void showingChanged();

private:
    void installDismissTriggers(quint64 generation);
    void removeDismissTriggers();
    void later(quint64 generation, std::function<void()> step);
    void outsideClick(QWindow* window, QPointF scenePosition);
    void keepFocusOut();

    ChatSelectPresenter& m_selects;
    QPointer<QQuickItem> m_panel;
    QPointer<OverlayHost> m_host;
    QPointer<QQuickWindow> m_parent;
    QPointer<QQuickItem> m_focus;
    QUuid m_panelID;
    QRectF m_triggerFrame;
    ChatSelectPlacement m_placement;
    std::function<void()> m_onDismiss;
    PanelFocus m_panelFocus = PanelFocus::staysOut;
    quint64 m_generation = 0;
    PanelCloseWatch m_closeWatch;
    QMetaObject::Connection m_focusWatch;
    // Last, so it is removed before anything its handler reads goes away.
    EventMonitor m_monitor;
};

} // namespace qv
