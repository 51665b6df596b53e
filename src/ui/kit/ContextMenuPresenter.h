#pragma once

#include "ui/kit/ContextMenuPlacement.h"
#include "ui/kit/ContextMenuSpec.h"
#include "ui/kit/ContextMenuState.h"
#include "ui/kit/EventMonitor.h"
#include "ui/kit/SteadyClock.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace qv {

class OverlayHost;
class ThemePalette;

// Shows the application's own context menus, one at a time, in the overlay host of the
// window they belong to, at a point in that window's coordinates.
//
// The menu never takes the keyboard focus: the window keeps it, and an event monitor reads
// the application's mouse, key and wheel events while the menu is open, passing or
// consuming each. A press outside closes the menu and is swallowed; a release inside
// chooses the row under it unless it comes within 0.18 s of opening (the release of the
// click that opened the menu); drags hover inside and clear the highlight outside; every
// key is consumed (arrows, Tab, Return, Space, Enter and Escape act, nothing else does, and
// no application shortcut fires); a wheel turn outside closes the menu and still scrolls the
// view beneath. Moving, resizing, minimising or closing the window, the window losing
// activation, the application going inactive or a screen change close it with the fade.
//
// Closing with the fade shrinks and fades the menu over 0.1 s and takes it off after
// 0.12 s; several closed menus may fade at once. A chosen row's action runs on the next
// turn of the event loop, after the caller's `onDismiss`.
class ContextMenuPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool showing READ isOpen NOTIFY showingChanged)
public:
    // Runs `step` after `ms` milliseconds unless `context` is gone first.
    using Scheduler = std::function<void(int ms, QObject* context, std::function<void()> step)>;

    static constexpr double kMenuWidth = 232;
    static constexpr double kReleaseGuard = 0.18;
    static constexpr int kFadeMs = 100;
    static constexpr int kRemoveAfterMs = 120;

    explicit ContextMenuPresenter(SteadyClock clock = steadyClockSeconds, Scheduler scheduler = {},
                                  QObject* parent = nullptr);
    ~ContextMenuPresenter() override;

    static ContextMenuPresenter& shared();
    static ContextMenuPresenter* create(QQmlEngine*, QJSEngine*);

    // Opens `spec` at `point` (window coordinates) in `window`, closing any open menu first
    // without the fade. `onDismiss` runs exactly once, when this menu closes for any reason.
    // The menu is drawn at the scale of `source`, the view it opens from, when one is given.
    // `point` is the menu's top-left corner, or its top-right corner for a menu hung from a
    // button's trailing edge.
    void present(ContextMenuSpec spec, QQuickWindow* window, ThemePalette* palette, std::function<void()> onDismiss,
                 QPointF point, QQuickItem* source = nullptr,
                 ContextMenuPlacement::Corner corner = ContextMenuPlacement::Corner::topLeft);
    void dismiss(bool animate);
    Q_INVOKABLE void dismiss() { dismiss(true); }

    bool isOpen() const { return m_panel != nullptr; }
    ContextMenuState* state() const { return m_state; }
    QQuickItem* panel() const;
    const ContextMenuPlacement& placement() const { return m_placement; }
    int retiringCount() const { return int(m_retiring.size()); }

signals:
    void showingChanged();

private slots:
    void parentClosing();

private:
    // True: the event goes on to its target.
    bool handleEvent(QObject* receiver, QEvent* event);
    void handleKey(int key, Qt::KeyboardModifiers modifiers);
    void activateHighlighted();
    void retireOldest();
    void installMonitors();
    void removeMonitors();
    QQuickItem* createView(QQuickWindow* window, const ContextMenuSpec& spec, ThemePalette* palette);

    SteadyClock m_clock;
    Scheduler m_schedule;
    QPointer<QQuickItem> m_panel;
    QPointer<OverlayHost> m_host;
    QPointer<ContextMenuState> m_state;
    QList<ContextMenuItem> m_items;
    std::function<void()> m_onDismiss;
    QPointer<QQuickWindow> m_parent;
    double m_presentedAt = 0;
    ContextMenuPlacement m_placement;
    QList<std::pair<QPointer<QQuickItem>, QPointer<OverlayHost>>> m_retiring;
    std::function<void()> m_pendingAction;
    QList<QMetaObject::Connection> m_observers;
    QObject* m_shortcutBlocker = nullptr;
    EventMonitor m_monitor;
};

} // namespace qv
