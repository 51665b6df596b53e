// The device list as the simulator control tool prints it: labels, filters, order and the
// device a pane shows by default.
#include "panes/simulator/SimulatorDeviceCatalog.h"

#include <gtest/gtest.h>

using namespace qv;
namespace Catalog = SimulatorDeviceCatalog;

namespace {

// `available` goes in without quotes, so "true" and "false" become JSON booleans; nullptr leaves
// the key out altogether. The other arguments are not escaped, so they must not contain quotes or
// backslashes.
QByteArray row(const char* udid, const char* name, const char* state, const char* available = "true")
{
    QByteArray r = QByteArray("{\"udid\":\"") + udid + "\",\"name\":\"" + name + "\",\"state\":\"" + state + "\"";
    if (available)
        r += QByteArray(",\"isAvailable\":") + available;
    return r + ",\"deviceTypeIdentifier\":\"x\"}";
}

// Reduces the devices to their ids in list order, so one comparison checks both which rows were
// kept and how they were sorted.
QStringList udids(const QList<SimulatorDevice>& devices)
{
    QStringList list;
    for (const SimulatorDevice& d : devices)
        list << d.udid;
    return list;
}

} // namespace

TEST(SimulatorDeviceCatalogTest, RuntimeLabels)
{
    // After the known prefix is removed, the first dash becomes a space and the next a dot:
    // iOS-17-5 gives "iOS 17.5". A bare prefix leaves an empty label, and a key without the prefix
    // comes back unchanged, dashes included.
    const std::pair<const char*, const char*> rows[] = {
        {"com.apple.CoreSimulator.SimRuntime.iOS-17-5", "iOS 17.5"},
        {"com.apple.CoreSimulator.SimRuntime.watchOS-10-0", "watchOS 10.0"},
        {"com.apple.CoreSimulator.SimRuntime.iOS", "iOS"},
        {"com.apple.CoreSimulator.SimRuntime.", ""},
        {"custom.runtime-1-2", "custom.runtime-1-2"},
    };
    for (const auto& [key, label] : rows)
        EXPECT_EQ(Catalog::runtimeLabel(QString::fromLatin1(key)), QString::fromLatin1(label)) << key;
}

TEST(SimulatorDeviceCatalogTest, AvailableDevicesInMenuOrder)
{
    // U7 is marked unavailable and U8 has no `isAvailable` key at all; both are dropped without
    // spoiling the rest. The two iPhone 15 rows under iOS 17.5 and the one under 9.3 exercise the
    // tie on name, and the `extra` key beside `devices` must be ignored.
    const QByteArray json = "{\"devices\":{"
                            "\"com.apple.CoreSimulator.SimRuntime.iOS-17-5\":["
                            + row("U1", "iPad Air", "Shutdown") + "," + row("U2", "iPhone 8", "Shutdown") + ","
                            + row("U3", "iPhone 15", "Shutdown") + "," + row("U4", "iPad Pro", "Booted") + ","
                            + row("U5", "iPhone 15", "Booting") + "," + row("U6", "iPhone SE", "booted") + ","
                            + row("U7", "iPhone 16", "Shutdown", "false") + "," + row("U8", "iPhone 16", "Shutdown", nullptr)
                            + "],\"com.apple.CoreSimulator.SimRuntime.iOS-9-3\":[" + row("U9", "iPhone 15", "Shutdown")
                            + "],\"com.apple.CoreSimulator.SimRuntime.watchOS-10-0\":[" + row("U10", "Apple Watch", "Shutdown")
                            + "]},\"extra\":1}";
    const QList<SimulatorDevice> devices = Catalog::parseDeviceList(json);
    // Booted iPad first; iPhones before others; by name as text (15 before 8); same name by runtime
    // label as text (17.5 before 9.3); Booting and "booted" are not booted; unavailable rows go.
    EXPECT_EQ(udids(devices), (QStringList{"U4", "U3", "U5", "U9", "U2", "U6", "U10", "U1"}));
    // Stops the test here on an empty list, since `first()` below needs at least one element.
    ASSERT_FALSE(devices.isEmpty());
    EXPECT_EQ(devices.first(), (SimulatorDevice{"U4", "iPad Pro", "iOS 17.5", true, true}));
    // Index 3 is U9, the only row under the 9.3 key, so this shows that a device takes its runtime
    // from the key its array sits under.
    EXPECT_EQ(devices.at(3).runtime, "iOS 9.3");
    EXPECT_EQ(Catalog::preferredDevice(devices)->udid, "U4") << "on a sorted list the first";
}

TEST(SimulatorDeviceCatalogTest, OneBadRowOrDocumentEmptiesTheList)
{
    // The first row is valid and booted, so an empty result proves that the second row, which
    // lacks `state`, discards the good one too.
    const QByteArray missingState = "{\"devices\":{\"k\":[" + row("U1", "iPhone", "Booted")
                                    + ",{\"udid\":\"U2\",\"name\":\"iPhone\",\"isAvailable\":true}]}}";
    // A text value for `isAvailable` is an error that empties the list, unlike a missing key,
    // which only drops its own row.
    const QByteArray wrongType = "{\"devices\":{\"k\":[{\"udid\":\"U\",\"name\":\"n\",\"state\":\"Booted\",\"isAvailable\":\"yes\"}]}}";
    for (const QByteArray& bad : {missingState, wrongType, QByteArray("{\"devices\":[]}"), QByteArray("{}"),
                                  QByteArray("not json"), QByteArray()})
        EXPECT_TRUE(Catalog::parseDeviceList(bad).isEmpty()) << bad.constData();
    // A tool path that does not exist gives an empty list, the same result as unreadable output.
    EXPECT_TRUE(Catalog::loadDevices(QStringLiteral("/nonexistent/xcrun")).isEmpty());
    EXPECT_FALSE(Catalog::preferredDevice({}));
}

TEST(SimulatorDeviceCatalogTest, PreferredDeviceOnAnUnsortedList)
{
    // Fixes the runtime and the last flag, so that only name, booted state and position can decide
    // the choice.
    const auto d = [](const char* udid, const char* name, bool booted) {
        return SimulatorDevice{udid, name, "iOS 18.0", booted, true};
    };
    struct Row {
        const char* what;
        QList<SimulatorDevice> devices;
        const char* preferred;
    };
    // The rows step down the ranking: booted iPhone, any booted device, any iPhone, then the first
    // entry. In the first three the preferred device stands second, so simply taking the head of
    // the list would fail; in the second, a booted iPad beats an iPhone that is not booted.
    const Row rows[] = {
        {"booted iPhone after a booted iPad", {d("A", "iPad", true), d("B", "iPhone 15", true)}, "B"},
        {"any booted device", {d("A", "iPhone 15", false), d("B", "iPad", true)}, "B"},
        {"an iPhone", {d("A", "iPad", false), d("B", "iPhone 15", false)}, "B"},
        {"the first", {d("A", "iPad", false), d("B", "Apple TV", false)}, "A"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Catalog::preferredDevice(row.devices)->udid, QString::fromLatin1(row.preferred)) << row.what;
}
