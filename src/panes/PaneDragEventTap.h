#pragma once

#include "PaneDragController.h"
#include "PaneDragGhost.h"
#include "PaneDragMouseEvent.h"
#include "ui/kit/EventMonitor.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QMouseEvent;
class QQuickItem;
class QWindow;

namespace qv {

// Turns a press on a pane header into a pane drag, or into a click on the header, while only
// looking on: it watches the application's left-mouse events through a local event monitor
// and hands every event on unchanged, so the header's own controls, the terminal and the web
// content keep every click.
//
// A press arms the tap when it lands on a registered header (or, failing that, in the top
// 34 points of a pane, 4 points beside it included), outside text, scroll bars, terminals and
// the pane's no-drag areas, in the window of the canvas. Once the pointer has moved 6 points
// the drag starts on the controller and every later move follows it; the release ends the
// drag, or reports a header tap when none started.
//
// The canvas wires the tap (`wire`) while it is shown and unwires it when it goes; the
// canvas's `PaneDragAnchor` gives the tap the space the pane frames are measured in.
class PaneDragEventTap : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using GhostSource = std::function<std::optional<PaneDragGhost>(const QUuid& pane)>;
    using HeaderTap = std::function<void(const QUuid& pane)>;

    // The height of the strip at the top of a pane that counts as its header when no header
    // region is registered, and the tolerance beside the pane's edges.
    static constexpr double headerStripHeight = 34;
    static constexpr double headerStripTolerance = 4;
    // A drag starts after this many points of movement (compared squared).
    static constexpr double dragThreshold = 6;

    struct Arm {
        QUuid pane;
        QPointF start;
        bool began = false;
    };

    explicit PaneDragEventTap(QObject* parent = nullptr);

    // Installs the monitor for left presses, moves and releases.
    void wire(PaneDragController* controller, GhostSource ghostFor, HeaderTap onHeaderTap);
    // Clears the arm and removes every monitor.
    void unwire();

    QQuickItem* anchor() const { return m_anchor.data(); }
    void setAnchor(QQuickItem* anchor) { m_anchor = anchor; }
    PaneDragController* controller() const { return m_controller.data(); }
    const std::optional<Arm>& arm() const { return m_arm; }
    const EventMonitor& monitor() const { return m_monitor; }

    // The monitor's handler: always gives the event back unchanged.
    QEvent* handle(QObject* receiver, QEvent* event);
    void mouseDown(const QMouseEvent& event, QWindow* window);
    void mouseDragged(const QMouseEvent& event, QWindow* window);
    void mouseUp();

    // Text fields, text views, combo boxes, scroll bars and terminals, or any item inside one.
    static bool isInsideTextOrScroller(const QQuickItem* item);
    // The deepest visible item of the window's content at a point of the window that a press
    // there would be delivered to; drag regions, anchors and items that take no press (the
    // drag overlays above the whole window) are looked through.
    static QQuickItem* itemAt(QWindow* window, QPointF windowPoint);

private:
    QPointF anchorPoint(QPointF windowPoint) const;

    EventMonitor m_monitor;
    std::optional<Arm> m_arm;
    QPointer<QQuickItem> m_anchor;
    QPointer<PaneDragController> m_controller;
    GhostSource m_ghostFor;
    HeaderTap m_onHeaderTap;
};

} // namespace qv
