#pragma once

#include "autopilot/views/AutoPilotPill.h"
#include "autopilot/views/AutoPilotPopoverModel.h"

#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The pill's model as QML makes it: one per pane header.
struct AutoPilotPillModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::AutoPilotPillModel)
    QML_NAMED_ELEMENT(AutoPilotPillModel)
};

// The popover's model: one per open popover.
struct AutoPilotPopoverModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::AutoPilotPopoverModel)
    QML_NAMED_ELEMENT(AutoPilotPopoverModel)
};

} // namespace qv
