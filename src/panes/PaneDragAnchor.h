#pragma once

#include "PaneDragEventTap.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

// Laid behind the pane canvas, filling it: the tap measures the press and the pane frames in
// this item's space. It takes no input.
class PaneDragAnchor : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::PaneDragEventTap* tap READ tap WRITE setTap NOTIFY tapChanged)
public:
    explicit PaneDragAnchor(QQuickItem* parent = nullptr);
    // The tap loses its anchor, whichever it holds by then.
    ~PaneDragAnchor() override;

    PaneDragEventTap* tap() const;
    void setTap(PaneDragEventTap* tap);

signals:
    void tapChanged();

private:
    QPointer<PaneDragEventTap> m_tap;
};

} // namespace qv
