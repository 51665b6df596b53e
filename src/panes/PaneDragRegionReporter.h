#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace qv {

class PaneDragController;
class PaneDragKey;

// An invisible item laid behind a view that takes part in pane drags (fill the view with
// it). It registers itself with the controller of its `PaneDragKey` while it is in a window,
// under its key, and follows every change of window, key and controller: whatever it
// registered is unregistered first, exactly as it was registered. It takes no input, so
// every click reaches the views above and around it.
class PaneDragRegionReporter : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum class Role { header, exclusion, workspace, sidebar };

    ~PaneDragRegionReporter() override;

    Role role() const { return m_role; }
    // What it is registered with now; none while it is not registered.
    PaneDragController* registeredController() const { return m_controller.data(); }

protected:
    PaneDragRegionReporter(Role role, QQuickItem* parent);

    void setPaneKey(const QUuid& pane);
    void setWorkspaceKey(const QString& workspace);
    const QUuid& paneKey() const { return m_paneKey; }
    const QString& workspaceKey() const { return m_workspaceKey; }

    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void synchronise();
    void unregister();
    bool hasKey() const;

    const Role m_role;
    QUuid m_paneKey;
    QString m_workspaceKey;
    PaneDragKey* m_key = nullptr;

    // What is registered now, so exactly that can be unregistered.
    QPointer<QObject> m_view;
    QPointer<PaneDragController> m_controller;
    QUuid m_registeredPane;
    QString m_registeredWorkspace;
};

} // namespace qv
