#pragma once

#include "PaneDragController.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

// Fills the window-wide drag overlay and registers itself as the controller's root overlay,
// the item in whose space the controller measures `overlayPointer`. It registers when it is
// completed, when it is handed another controller, and on every scene change (into a window
// or out of one); it lets go when it goes away, and only while the controller still holds
// it. The item and the controller refer to each other weakly both ways. It draws nothing and
// takes no input.
class PaneDragRootRegion : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::PaneDragController* controller READ controller WRITE setController NOTIFY controllerChanged)
public:
    explicit PaneDragRootRegion(QQuickItem* parent = nullptr);
    ~PaneDragRootRegion() override;

    PaneDragController* controller() const { return m_controller.data(); }
    void setController(PaneDragController* controller);

signals:
    void controllerChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void attach(PaneDragController* controller);
    void detach();

    QPointer<PaneDragController> m_controller;
};

} // namespace qv
