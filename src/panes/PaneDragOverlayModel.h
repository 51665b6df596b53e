#pragma once

#include "PaneDragController.h"
#include "ui/kit/ThemePalette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace qv {

// What the drag overlays draw, read from a pane drag controller: the frames of the source
// and target marks, whether and where this overlay shows the ghost, and the ghost's
// content. The canvas overlay (`rootLayer` false) shows the ghost only while no root overlay
// has registered with the controller; the root overlay always does, so one ghost is drawn.
//
// The ghost's content and the last target frame are kept after the drag ends or the target
// clears, so the ghost and the highlight fade out where and as they were.
class PaneDragOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::PaneDragController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool rootLayer READ rootLayer WRITE setRootLayer NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    Q_PROPERTY(QString dragKey READ dragKey NOTIFY changed)
    Q_PROPERTY(bool hasSourceFrame READ hasSourceFrame NOTIFY changed)
    Q_PROPERTY(QRectF sourceFrame READ sourceFrame NOTIFY changed)
    Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY changed)
    Q_PROPERTY(QRectF targetFrame READ targetFrame NOTIFY changed)
    Q_PROPERTY(bool showsGhost READ showsGhost NOTIFY changed)
    Q_PROPERTY(QPointF ghostCentre READ ghostCentre NOTIFY pointerChanged)
    Q_PROPERTY(QString ghostTitle READ ghostTitle NOTIFY changed)
    // The agent's raw value for an agent mark, else empty.
    Q_PROPERTY(QString ghostAgent READ ghostAgent NOTIFY changed)
    // The kind's symbol for the other marks, else empty.
    Q_PROPERTY(QString ghostSymbol READ ghostSymbol NOTIFY changed)
    Q_PROPERTY(QString ghostLiveness READ ghostLiveness NOTIFY changed)
    // The liveness dot's colour in `theme`.
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY changed)
    Q_PROPERTY(QColor livenessColor READ livenessColor NOTIFY changed)
    Q_PROPERTY(bool isOverTarget READ isOverTarget NOTIFY changed)
    Q_PROPERTY(bool createsTab READ createsTab NOTIFY changed)
    Q_PROPERTY(QString hintSymbol READ hintSymbol NOTIFY changed)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY changed)
public:
    explicit PaneDragOverlayModel(QObject* parent = nullptr);

    PaneDragController* controller() const { return m_controller.data(); }
    void setController(PaneDragController* controller);
    bool rootLayer() const { return m_rootLayer; }
    void setRootLayer(bool rootLayer);
    // The canvas's layout, when it hands one over; else the controller's.
    void setLayout(std::optional<PaneLayout> layout);

    bool dragging() const;
    QString dragKey() const;
    bool hasSourceFrame() const { return m_sourceFrame.has_value(); }
    QRectF sourceFrame() const { return m_sourceFrame.value_or(QRectF()); }
    bool hasTarget() const { return m_hasTarget; }
    QRectF targetFrame() const { return m_targetFrame; }
    bool showsGhost() const;
    QPointF ghostCentre() const;
    QString ghostTitle() const { return m_ghost ? m_ghost->title : QString(); }
    QString ghostAgent() const;
    QString ghostSymbol() const;
    QString ghostLiveness() const;
    bool isOverTarget() const;
    bool createsTab() const;
    QString hintSymbol() const;
    QString accessibleLabel() const;

    ThemePalette* theme() const { return m_theme.data(); }
    void setTheme(ThemePalette* theme);
    QColor livenessColor() const;
    // Escape during a drag.
    Q_INVOKABLE void cancel();

signals:
    void controllerChanged();
    void changed();
    void pointerChanged();

private:
    void refresh();
    std::optional<QRectF> frameOf(const std::optional<QUuid>& pane) const;

    QPointer<PaneDragController> m_controller;
    QList<QMetaObject::Connection> m_watch;
    bool m_rootLayer = false;
    QPointer<ThemePalette> m_theme;
    std::optional<PaneLayout> m_layout;
    std::optional<PaneDragGhost> m_ghost;
    std::optional<QRectF> m_sourceFrame;
    bool m_hasTarget = false;
    QRectF m_targetFrame;
};

} // namespace qv
