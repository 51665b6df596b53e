#pragma once

#include "autopilot/views/AutoPilotPill.h"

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

} // namespace qv
