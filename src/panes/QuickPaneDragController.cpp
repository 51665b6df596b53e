#include "QuickPaneDragController.h"

#include "QuickPaneDragPlatform.h"

namespace qv {

QuickPaneDragController::QuickPaneDragController(QObject* parent)
    : PaneDragController(QuickPaneDragPlatform::application(), parent)
{
}

} // namespace qv
