#pragma once

#include "automation/page/NewRoutineFormModel.h"
#include "automation/page/RoutineRowsModel.h"
#include "automation/page/RoutinesPageModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The page makes its own model, which the window then attaches to its stores.
class RoutinesPageModelElement : public RoutinesPageModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(RoutinesPageModel)
public:
    using RoutinesPageModel::RoutinesPageModel;
};

struct RoutineRowsModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::RoutineRowsModel)
    QML_ANONYMOUS
};

struct NewRoutineFormModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::NewRoutineFormModel)
    QML_ANONYMOUS
};

} // namespace qv
