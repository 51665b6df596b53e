#pragma once

#include <QString>

namespace qv {

// Why putting a streaming helper in place failed, with the sentence the pane shows.
struct SimulatorBridgeError {
    enum class Kind {
        bootFailed,          // detail: the device's name
        helperLaunchFailed,  // detail: what went wrong, may be empty
        helperNeverReady,
        helperConsentNeeded, // detail: the helper version that waits for the user's yes
        cancelled,           // the attach was cancelled; nobody is told
    };
    Kind kind = Kind::helperNeverReady;
    QString detail;

    static SimulatorBridgeError bootFailed(QString name) { return {Kind::bootFailed, std::move(name)}; }
    static SimulatorBridgeError launchFailed(QString detail) { return {Kind::helperLaunchFailed, std::move(detail)}; }
    static SimulatorBridgeError neverReady() { return {Kind::helperNeverReady, {}}; }
    static SimulatorBridgeError consentNeeded(QString version) { return {Kind::helperConsentNeeded, std::move(version)}; }
    static SimulatorBridgeError cancelled() { return {Kind::cancelled, {}}; }

    QString message() const;
    bool operator==(const SimulatorBridgeError&) const = default;
};

} // namespace qv
