// Device lists as the simulator control tool might print them: any bytes parse without a
// crash, into available devices in menu order, the preferred one first.
#include "panes/simulator/SimulatorDeviceCatalog.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<qv::SimulatorDevice> devices = qv::SimulatorDeviceCatalog::parseDeviceList(json);
    const QList<qv::SimulatorDevice> parsed = devices;
    qv::SimulatorDeviceCatalog::sortDevices(devices);
    for (const qv::SimulatorDevice& d : parsed) {
        if (!d.isAvailable)
            std::abort();
    }
    const auto preferred = qv::SimulatorDeviceCatalog::preferredDevice(parsed);
    if (preferred.has_value() == parsed.isEmpty() || (preferred && !(*preferred == parsed.first())))
        std::abort();
    return 0;
}
