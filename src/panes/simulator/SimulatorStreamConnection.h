#pragma once

#include "panes/simulator/SimulatorStreamPort.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace qv {

// A simulator pane's two channels to its helper, for the pane's whole life: the MJPEG video
// over HTTP, cut into frames and decoded into images, and the WebSocket control channel.
//
// Each connect runs on a worker thread of its own, which owns the network objects, the
// parser and the JPEG decoding. Every connect is a new epoch: the worker drops what belongs
// to an older one as a first filter, and the main thread checks every result again before
// a callback sees it, so nothing of an earlier connect ever reaches the pane. Decoded frames
// do not queue up behind a busy main thread: at most one waits, the newest, and only the first
// of a run posts a call. While frames are not wanted nothing is decoded and only the newest
// frame is kept, to be shown at once when the pane is visible again.
//
// Main thread only, callbacks included.
class SimulatorStreamConnection : public QObject, public SimulatorStreamPort {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFirstFrameWatchdog{6000};

    explicit SimulatorStreamConnection(QObject* parent = nullptr);
    ~SimulatorStreamConnection() override;

    // Every decoded frame; set by the stream view.
    std::function<void(const QImage&)> onFrame;

    void setHandlers(Handlers handlers) override { m_handlers = std::move(handlers); }
    void connectTo(const SimulatorEndpoints& endpoints) override;
    void close() override;
    void setWantsFrames(bool wanted) override;
    void sendControlMessage(const QByteArray& message) override;

    // Tests shorten the first-frame watchdog.
    void setWatchdogInterval(std::chrono::milliseconds interval) { m_watchdog.setInterval(int(interval.count())); }
    bool isConnected() const { return m_worker != nullptr; }

    struct Shared;

private:
    friend struct Shared;
    void deliverPending();
    void announceFirstFrame(quint64 epoch);
    void firstFrame();
    void watchdogFired();
    void stopped(quint64 epoch, const QString& message, bool thenClose);
    void screenConfig(quint64 epoch, const SimulatorScreenConfig& config);

    Handlers m_handlers;
    std::shared_ptr<Shared> m_shared;
    QObject* m_worker = nullptr; // lives on its own thread; ended by close
    bool m_sawFrame = false;
    QTimer m_watchdog;
};

} // namespace qv
