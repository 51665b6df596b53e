#pragma once

#include "panes/simulator/SimulatorControlProtocol.h"
#include "panes/simulator/SimulatorEndpoints.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace qv {

// What a simulator session drives of its stream connection, so that the session stays core
// code and tests can hand it a fake. The connection (SimulatorStreamConnection) reports on the
// main thread, and only for its current connect.
class SimulatorStreamPort {
public:
    struct Handlers {
        std::function<void()> onFirstFrame;
        std::function<void(const SimulatorScreenConfig&)> onScreenConfig;
        std::function<void(const QString&)> onStreamStopped;
    };

    virtual ~SimulatorStreamPort() = default;

    virtual void setHandlers(Handlers handlers) = 0;
    // Opens the video stream and the control channel; a connect first closes the previous one.
    virtual void connectTo(const SimulatorEndpoints& endpoints) = 0;
    // Ends both channels; safe at any time and again.
    virtual void close() = 0;
    // Whether frames are decoded and shown (the pane is visible).
    virtual void setWantsFrames(bool wanted) = 0;
    // One encoded control message, sent while the control channel is open, dropped otherwise.
    virtual void sendControlMessage(const QByteArray& message) = 0;
};

// Made by the app, which knows the view library that implements the port.
using SimulatorStreamPortFactory = std::function<std::unique_ptr<SimulatorStreamPort>()>;

} // namespace qv
