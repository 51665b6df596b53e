#pragma once

#include "ui/kit/ChatSelectKeyboardProjection.h"
#include "ui/kit/ChatSelectPanelSpec.h"
#include "ui/kit/ChatSelectPlacement.h"
#include "ui/kit/EventMonitor.h"
#include "ui/kit/PanelCloseWatch.h"
#include "ui/kit/SteadyClock.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;
class QQuickItem;
class QQuickWindow;
class QWindow;

namespace qv {

class ChatSelectRowsModel;
class ChatSelectState;
class ChatSelectTrigger;
class OverlayHost;

// Opens select menus' panels, one at a time: opening one closes the one before.
//
// The panel goes into the trigger's window's overlay host, placed by ChatSelectPlacement,
// and takes keyboard focus until it closes, when the item that had focus gets it back.
// While it is open an event monitor reads the application's key presses and clicks:
// Escape closes; the key map of ChatSelectKeyCommand moves, jumps and picks; a click
// anywhere but the panel and its own trigger closes it (the click still reaches its
// target). Moving, resizing or closing the window, or the application going inactive,
// closes it too.
//
// Every present and dismiss bumps `generation`; key commands, observer reactions and other
// deferred steps carry the generation they were made under and do nothing once it moved
// on, so no key typed into one panel reaches the next. A panel that just closed is not
// reopened by its own trigger within 0.2 s on the steady clock (the click that closed it
// must not open it again).
//
// The application uses `shared()` (the QML singleton ChatSelectPresenter); tests build
// their own with a clock they drive.
class ChatSelectPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool showing READ isOpen NOTIFY showingChanged)
public:
    static constexpr double kReopenGuard = 0.2;

    explicit ChatSelectPresenter(SteadyClock clock = steadyClockSeconds, QObject* parent = nullptr);
    ~ChatSelectPresenter() override;

    static ChatSelectPresenter& shared();
    static ChatSelectPresenter* create(QQmlEngine*, QJSEngine*);

    // Opens the trigger's panel. Does nothing when the trigger is in no window, or within
    // the reopen guard of its own panel closing.
    void present(ChatSelectTrigger* trigger);
    // Closes the open panel and runs its trigger's callback once; nothing when none is open.
    Q_INVOKABLE void dismiss();
    // A row chosen with the pointer: its action runs, then the panel closes.
    Q_INVOKABLE void pick(int row);

    bool isOpen() const { return m_state != nullptr; }
    bool isShowing(const QUuid& menuID) const { return isOpen() && m_menuID == menuID; }
    bool wasJustClosed(const QUuid& menuID, double interval) const;

    // The registration point of the composer's floating panels: `present` calls it first,
    // so a select panel and a composer picker never stand open together.
    void setFloatingPanelCloser(std::function<void()> close) { m_closeFloatingPanels = std::move(close); }

    quint64 generation() const { return m_generation; }
    ChatSelectState* state() const { return m_state; }
    ChatSelectRowsModel* rowsModel() const { return m_rows; }
    QQuickItem* panel() const;
    // Where the open panel was placed, and the trigger's rectangle, in window coordinates.
    const ChatSelectPlacement& placement() const { return m_placement; }
    QRectF triggerFrame() const { return m_triggerFrame; }
    ChatSelectKeyboardProjection& projection() { return m_projection; }

signals:
    void showingChanged();

private:
    QQuickItem* createPanel(ChatSelectTrigger* trigger, const ChatSelectPanelSpec& spec, double width);
    void installMonitor(quint64 generation);
    void removeMonitor();
    // Runs `step` on a later turn of the event loop when the panel of `generation` is still open.
    void later(quint64 generation, std::function<void()> step);
    void drain(quint64 generation);
    void outsideClick(QWindow* window, QPointF scenePosition);
    void choose(const ChatSelectRow& row);

    SteadyClock m_clock;
    ChatSelectKeyboardProjection m_projection;
    QPointer<QQuickItem> m_panel;
    QPointer<OverlayHost> m_host;
    ChatSelectState* m_state = nullptr;
    ChatSelectRowsModel* m_rows = nullptr;
    QUuid m_menuID;
    QRectF m_triggerFrame;
    ChatSelectPlacement m_placement;
    QPointer<QQuickWindow> m_parent;
    QPointer<QQuickItem> m_previousFocus;
    std::function<void()> m_onDismiss;
    std::function<void()> m_closeFloatingPanels;
    quint64 m_generation = 0;
    double m_closedAt = 0;
    QUuid m_closedMenuID;
    PanelCloseWatch m_closeWatch;
    // Last, so it is removed before anything its handler reads goes away.
    EventMonitor m_monitor;
};

} // namespace qv
