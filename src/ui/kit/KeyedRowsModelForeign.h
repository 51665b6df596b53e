#pragma once

#include "ui/kit/KeyedRowsModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

// Views read keyed row models that their owners make.
struct KeyedRowsModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::KeyedRowsModel)
    QML_ANONYMOUS
};

} // namespace qv
