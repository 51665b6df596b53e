#pragma once

#include "CloseConfirmation.h"
#include "EmptyPaneAgentsModel.h"
#include "EmptyPaneLauncher.h"
#include "PaneCommandsModel.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace qv {

// The pane area's core types as its views see them: handed out by the pane area's model,
// never made in QML.
struct CloseConfirmationForeign {
    Q_GADGET
    QML_FOREIGN(qv::CloseConfirmation)
    QML_NAMED_ELEMENT(CloseConfirmation)
    QML_UNCREATABLE("A close confirmation belongs to its pane area")
};

struct EmptyPaneLauncherForeign {
    Q_GADGET
    QML_FOREIGN(qv::EmptyPaneLauncher)
    QML_NAMED_ELEMENT(EmptyPaneLauncher)
    QML_UNCREATABLE("The launcher belongs to its pane area")
};

struct EmptyPaneAgentsModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::EmptyPaneAgentsModel)
    QML_NAMED_ELEMENT(EmptyPaneAgentsModel)
    QML_UNCREATABLE("The launcher's lists belong to it")
};

struct PaneCommandsModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::PaneCommandsModel)
    QML_NAMED_ELEMENT(PaneCommandsModel)
    QML_UNCREATABLE("The key commands belong to their pane area")
};

} // namespace qv
