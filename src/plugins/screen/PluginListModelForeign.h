#pragma once

#include "plugins/screen/PluginListModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The page's cards are read from the model its page object owns.
struct PluginListModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::PluginListModel)
    QML_ANONYMOUS
};

} // namespace qv
