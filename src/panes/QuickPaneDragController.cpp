#include "QuickPaneDragController.h"

#include "QuickPaneDragPlatform.h"
#include "ui/kit/HelpTipGate.h"

namespace qv {

QuickPaneDragController::QuickPaneDragController(QObject* parent)
    : PaneDragController(QuickPaneDragPlatform::application(), parent)
{
    // No help tip shows during a drag: the pointer is carrying a pane, not resting on a control.
    connect(this, &PaneDragController::sourceChanged, this,
            [this] { HelpTipGate::shared().setHolding(this, isDragging()); });
}

} // namespace qv
