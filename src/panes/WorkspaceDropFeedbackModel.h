#pragma once

#include "PaneDragController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

// How one sidebar workspace's drop slot is lit, following the controller: "active" while the
// pointer is over this workspace's drop region and it takes the pane, "armed" while the
// pointer is elsewhere over the sidebar and it would take it, "" otherwise.
class WorkspaceDropFeedbackModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::PaneDragController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QString workspaceID READ workspaceID WRITE setWorkspaceID NOTIFY changed)
    // The inherited drop-targets value of where the slot sits; a slot inside a pane that is
    // not on screen stays unlit.
    Q_PROPERTY(bool targetsEnabled READ targetsEnabled WRITE setTargetsEnabled NOTIFY changed)
    Q_PROPERTY(QString highlight READ highlight NOTIFY highlightChanged)
public:
    explicit WorkspaceDropFeedbackModel(QObject* parent = nullptr) : QObject(parent) {}

    PaneDragController* controller() const { return m_controller.data(); }
    void setController(PaneDragController* controller);
    QString workspaceID() const { return m_workspaceID; }
    void setWorkspaceID(const QString& id);
    bool targetsEnabled() const { return m_targetsEnabled; }
    void setTargetsEnabled(bool enabled);
    QString highlight() const { return m_highlight; }

signals:
    void changed();
    void highlightChanged();

private:
    void refresh();

    QPointer<PaneDragController> m_controller;
    QList<QMetaObject::Connection> m_watch;
    QString m_workspaceID;
    bool m_targetsEnabled = true;
    QString m_highlight;
};

} // namespace qv
