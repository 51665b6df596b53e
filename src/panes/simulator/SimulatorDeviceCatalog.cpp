/*
 * Asks simctl for the simulator devices and turns its JSON into a sorted list. `loadDevices` runs
 * the tool and passes the output to `parseDeviceList`, which decodes the rows, labels each with
 * its runtime, drops the unavailable ones and sorts the rest. `preferredDevice` then picks a
 * default from such a list. Failures on the way end as an empty list, so callers can't tell them
 * from having no devices.
 */
#include "SimulatorDeviceCatalog.h"

#include "SimulatorProcess.h"

#include "app/store/JSONObjectReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace qv {

namespace {

// One device as the JSON has it, before the runtime label, which comes from the enclosing map key,
// is added.
struct DeviceRow {
    QString udid;
    QString name;
    QString state;
    std::optional<bool> isAvailable;
};

// Goes by the device's name alone, so a device under a name of another form doesn't count.
bool isIPhone(const SimulatorDevice& device)
{
    return device.name.startsWith(QLatin1String("iPhone"));
}

} // namespace

// Lets the reader decode rows nested in maps and lists. It must be declared before
// `parseDeviceList` asks for that type.
template <>
struct JSONCodec<DeviceRow> {
    static Expected<DeviceRow, JSONDecodeError> decode(const QJsonValue& value)
    {
        JSONObjectReader r(value);
        DeviceRow row;
        row.udid = r.required<QString>(u"udid");
        row.name = r.required<QString>(u"name");
        row.state = r.required<QString>(u"state");
        row.isAvailable = r.optional<bool>(u"isAvailable");
        return r.result(std::move(row));
    }
};

namespace SimulatorDeviceCatalog {

QList<SimulatorDevice> loadDevices(const QString& xcrun, std::chrono::milliseconds bound)
{
    const SimulatorRunResult run = runWithStatus(
        xcrun, {QStringLiteral("simctl"), QStringLiteral("list"), QStringLiteral("devices"), QStringLiteral("--json")},
        std::nullopt, bound);
    // A run without output becomes empty bytes, which fail to parse and so give the empty list.
    return parseDeviceList(run.output.value_or(QByteArray()));
}

QString runtimeLabel(const QString& runtimeKey)
{
    static const QString kPrefix = QStringLiteral("com.apple.CoreSimulator.SimRuntime.");
    if (!runtimeKey.startsWith(kPrefix))
        return runtimeKey;
    const QString rest = runtimeKey.mid(kPrefix.size());
    // For "iOS-17-5" the first hyphen is at 3: "iOS" stands before it, and "17-5" after it becomes
    // "17.5". A rest without a hyphen is returned without the prefix.
    const qsizetype hyphen = rest.indexOf(u'-');
    if (hyphen < 0)
        return rest;
    QString version = rest.mid(hyphen + 1);
    version.replace(u'-', u'.');
    return rest.first(hyphen) + QLatin1Char(' ') + version;
}

QList<SimulatorDevice> parseDeviceList(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    JSONObjectReader r(document.object());
    if (!document.isObject())
        return {};
    const auto runtimes = r.required<QMap<QString, QList<DeviceRow>>>(u"devices");
    if (r.hasFailed())
        return {};
    QList<SimulatorDevice> devices;
    for (auto it = runtimes.cbegin(); it != runtimes.cend(); ++it) {
        const QString label = runtimeLabel(it.key());
        for (const DeviceRow& row : it.value()) {
            // A row that doesn't say whether it is available counts as unavailable, so the `true`
            // passed here holds for every device listed.
            if (row.isAvailable.value_or(false))
                devices.append(SimulatorDevice{row.udid, row.name, label, row.state == QLatin1String("Booted"), true});
        }
    }
    sortDevices(devices);
    return devices;
}

void sortDevices(QList<SimulatorDevice>& devices)
{
    // Each key decides only when the ones before it are equal, which keeps the ordering consistent
    // as the sort requires. Full ties keep their earlier order.
    std::stable_sort(devices.begin(), devices.end(), [](const SimulatorDevice& a, const SimulatorDevice& b) {
        if (a.isBooted != b.isBooted)
            return a.isBooted;
        if (isIPhone(a) != isIPhone(b))
            return isIPhone(a);
        // Compares text, not numbers: "iPhone 15" comes before "iPhone 9".
        if (a.name != b.name)
            return a.name < b.name;
        return a.runtime < b.runtime;
    });
}

std::optional<SimulatorDevice> preferredDevice(const QList<SimulatorDevice>& devices)
{
    const auto first = [&](auto predicate) -> std::optional<SimulatorDevice> {
        const auto it = std::find_if(devices.cbegin(), devices.cend(), predicate);
        return it == devices.cend() ? std::nullopt : std::optional<SimulatorDevice>(*it);
    };
    // In a list from `sortDevices` each of these steps would find the first element; searching
    // keeps the same preference for a list in any order.
    if (auto d = first([](const SimulatorDevice& d) { return d.isBooted && isIPhone(d); }))
        return d;
    if (auto d = first([](const SimulatorDevice& d) { return d.isBooted; }))
        return d;
    if (auto d = first([](const SimulatorDevice& d) { return isIPhone(d); }))
        return d;
    if (devices.isEmpty())
        return std::nullopt;
    return devices.first();
}

} // namespace SimulatorDeviceCatalog

} // namespace qv
