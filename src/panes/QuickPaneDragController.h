#pragma once

#include "PaneDragController.h"

#include <QtQml/qqml.h>

namespace qv {

// The pane drag controller as views make it: over Qt Quick items and the application's
// cursor stack and event monitors. The content view and each pane area own one.
class QuickPaneDragController : public PaneDragController {
    Q_OBJECT
    QML_NAMED_ELEMENT(PaneDragController)
public:
    explicit QuickPaneDragController(QObject* parent = nullptr);
};

// The controller's own type, as properties and the attached key name it.
struct PaneDragControllerForeign {
    Q_GADGET
    QML_FOREIGN(qv::PaneDragController)
    QML_ANONYMOUS
};

} // namespace qv
