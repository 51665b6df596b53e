#pragma once

#include "app/shell/AppDestination.h"

#include <QList>
#include <QString>

namespace qv {

// One line of what a destination is planned to do, shown as a card on its planned page.
struct PlannedCapability {
    QString icon; // a symbol name of the icon table
    QString title;
    QString detail;

    bool operator==(const PlannedCapability&) const = default;

    // In the order shown; only routines has any.
    static QList<PlannedCapability> of(AppDestination destination);
};

} // namespace qv
