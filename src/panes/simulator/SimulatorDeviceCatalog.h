#pragma once

#include "panes/simulator/SimulatorDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace qv {

// Which simulator devices exist, as the simulator control tool lists them in JSON, in the
// order the pane's device menu shows them, and which one a pane shows when the user chose
// none. Anything unreadable, one bad device row included, gives the empty list.
namespace SimulatorDeviceCatalog {

// Runs "xcrun simctl list devices --json" on the calling thread (never the main one).
QList<SimulatorDevice> loadDevices(const QString& xcrun, std::chrono::milliseconds bound = std::chrono::seconds(30));

QList<SimulatorDevice> parseDeviceList(const QByteArray& json);
// "com.apple.CoreSimulator.SimRuntime.iOS-17-5" reads "iOS 17.5"; another key is its own label.
QString runtimeLabel(const QString& runtimeKey);
// Booted first, then names beginning "iPhone", then by name, then by runtime label.
void sortDevices(QList<SimulatorDevice>& devices);
std::optional<SimulatorDevice> preferredDevice(const QList<SimulatorDevice>& devices);

} // namespace SimulatorDeviceCatalog

} // namespace qv
