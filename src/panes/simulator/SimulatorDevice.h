#pragma once

#include <QString>

namespace qv {

// One simulator device as the simulator control tool lists it; its identity is `udid`.
struct SimulatorDevice {
    QString udid;
    QString name;
    QString runtime;   // a readable runtime label ("iOS 18.2")
    bool isBooted = false;
    bool isAvailable = true;

    bool operator==(const SimulatorDevice&) const = default;
};

} // namespace qv
