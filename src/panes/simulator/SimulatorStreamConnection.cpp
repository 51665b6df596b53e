/*
 * Receives video and control messages on a worker thread and hands images, screen configs and stop
 * reports to the main thread. connectTo starts the worker; stream bytes pass through the parser to
 * handleFrame, which decodes the newest frame and parks it until deliverPending takes it. Results
 * cross over as queued calls on the application object. Both sides share one state object, whose
 * epoch close raises, so results stamped with an older epoch are dropped on arrival.
 */
#include "SimulatorStreamConnection.h"

#include "panes/simulator/MJPEGFrameParser.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QWebSocket>

#include <atomic>
#include <mutex>
#include <optional>

namespace qv {

namespace {

const QString kStreamEnded = QStringLiteral("The video stream ended. The helper may have exited.");
const QString kNoFrames = QStringLiteral("The stream connected but produced no frames. The simulator may have stopped.");
const QString kInvalidFrame = QStringLiteral("The simulator sent an invalid video frame.");
const QString kControlLost = QStringLiteral("The control connection was lost.");

constexpr int kRequestTimeoutMs = 10000;
constexpr int kStreamTimeoutMs = 60000;
// How long a closing control channel may take to say goodbye before its thread ends anyway.
constexpr int kCloseGraceMs = 1000;

} // namespace

// Held through shared_ptr by the connection, the worker, posted calls and pool jobs, so it
// outlives whichever goes first. gateLock guards the frame gate and pendingLock the waiting image;
// handleFrame lets go of the one before it takes the other.
struct SimulatorStreamConnection::Shared {
    // Written on the main thread; the worker reads them as a first filter only.
    std::atomic<quint64> epoch{0};
    // connectTo clears this again, so it cannot keep an old worker out by itself; the epoch
    // comparison in isCurrent does that.
    std::atomic<bool> closed{false};

    // The frame gate.
    std::mutex gateLock;
    // Survives a reconnect: connectTo resets the two fields below but not this one, so a hidden
    // pane goes on without decoding.
    bool wanted = true;
    // Still JPEG bytes, not an image; each newer frame replaces it while frames are not wanted.
    std::optional<QByteArray> held;
    bool announced = false;

    // The one decoded frame that waits for the main thread, and whether a call to take it is
    // already on its way.
    std::mutex pendingLock;
    std::optional<QImage> pending;
    quint64 pendingEpoch = 0;
    bool posted = false;

    QPointer<SimulatorStreamConnection> owner; // read on the main thread only

    bool isCurrent(quint64 e) const { return !closed.load() && epoch.load() == e; }

    // Goes through the application object because the connection may be destroyed while its worker
    // still runs. The owner is looked up only when the call arrives on the main thread, and a null
    // one drops the call. Without an application nothing is posted.
    static void post(const std::shared_ptr<Shared>& shared, std::function<void(SimulatorStreamConnection&)> call)
    {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [shared, call = std::move(call)] {
                if (SimulatorStreamConnection* owner = shared->owner)
                    call(*owner);
            }, Qt::QueuedConnection);
        }
    }

    // On the worker, or on a pool thread for a frame held while the pane was hidden.
    static void handleFrame(const std::shared_ptr<Shared>& shared, QByteArray frame, quint64 e)
    {
        if (!shared->isCurrent(e))
            return;
        {
            std::lock_guard guard(shared->gateLock);
            // Set for shown frames too, so hiding the pane later in the same connect does not
            // announce a first frame again.
            const bool wasAnnounced = std::exchange(shared->announced, true);
            if (!shared->wanted) {
                shared->held = std::move(frame);
                // The first frame must be made known even though it is not decoded, or the
                // watchdog would report a hidden pane's working stream as giving no frames.
                if (!wasAnnounced)
                    post(shared, [e](SimulatorStreamConnection& c) { c.announceFirstFrame(e); });
                return;
            }
        }
        // Decoded outside both locks, so the main thread never waits for a decode in
        // setWantsFrames or deliverPending. Bytes that do not decode are dropped and the stream
        // goes on.
        QImage image = QImage::fromData(frame, "JPEG");
        if (image.isNull())
            return;
        {
            std::lock_guard guard(shared->pendingLock);
            shared->pending = std::move(image);
            shared->pendingEpoch = e;
            // A call already on its way will pick up this image instead of the one it was posted
            // for: three frames during a busy spell lead to one deliverPending, which shows the
            // third.
            if (std::exchange(shared->posted, true))
                return;
        }
        post(shared, [](SimulatorStreamConnection& c) { c.deliverPending(); });
    }

    static void reportStopped(const std::shared_ptr<Shared>& shared, quint64 e, const QString& message, bool thenClose)
    {
        post(shared, [e, message, thenClose](SimulatorStreamConnection& c) { c.stopped(e, message, thenClose); });
    }

    static void reportScreenConfig(const std::shared_ptr<Shared>& shared, quint64 e, const SimulatorScreenConfig& config)
    {
        post(shared, [e, config](SimulatorStreamConnection& c) { c.screenConfig(e, config); });
    }
};

namespace {

// One connect's network side, on a thread of its own.
class StreamWorker : public QObject {
public:
    using Shared = SimulatorStreamConnection::Shared;

    StreamWorker(std::shared_ptr<Shared> shared, quint64 epoch, SimulatorEndpoints endpoints)
        : m_shared(std::move(shared)), m_epoch(epoch), m_endpoints(std::move(endpoints))
    {
    }

    void start()
    {
        auto* network = new QNetworkAccessManager(this);
        network->setProxy(QNetworkProxy::NoProxy);
        network->setTransferTimeout(kRequestTimeoutMs);
        m_parser = std::make_unique<MJPEGFrameParser>(
            MJPEGFrameParser::Limits{},
            [this](QByteArray frame) { m_newest = std::move(frame); },
            [this](MJPEGFrameParser::Failure) {
                // Set from inside append, which is why the readyRead handler tests it again after
                // that call.
                m_parserFailed = true;
                report(kInvalidFrame, true);
            });

        QNetworkRequest request(m_endpoints.streamURL);
        // Takes the place of the manager's shorter timeout for this request. It counts time
        // without any bytes, so a running stream may last far longer.
        request.setTransferTimeout(kStreamTimeoutMs);
        m_stream = network->get(request);
        connect(m_stream, &QNetworkReply::readyRead, this, [this] {
            // Read before the check so that unwanted bytes still leave the reply's buffer instead
            // of piling up there.
            const QByteArray bytes = m_stream->readAll();
            if (m_parserFailed || !m_shared->isCurrent(m_epoch))
                return;
            // Of the frames one read completes only the newest is decoded: the others would be
            // replaced before anyone saw them, and decoding them only delays the newest.
            m_parser->append(bytes);
            if (m_newest && !m_parserFailed)
                Shared::handleFrame(m_shared, *std::exchange(m_newest, std::nullopt), m_epoch);
            // Drops a frame that was completed in the same read in which the parser then failed.
            m_newest.reset();
        });
        connect(m_stream, &QNetworkReply::finished, this, [this] {
            // The abort in shutdown also makes the reply finish; m_ending keeps that from being
            // reported as a lost stream.
            if (!m_ending && m_shared->isCurrent(m_epoch))
                report(kStreamEnded, false);
        });

        m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        m_socket->setProxy(QNetworkProxy::NoProxy);
        connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& message) {
            if (m_parserFailed || !m_shared->isCurrent(m_epoch))
                return;
            // Messages that do not decode to a screen config are ignored.
            if (const auto config = decodeControlMessage(message)) {
                Shared::reportScreenConfig(m_shared, m_epoch, *config);
            }
        });
        // A failing socket can signal both an error and a disconnect; m_controlLost lets only the
        // first through.
        const auto lost = [this] {
            if (m_ending || m_controlLost || !m_shared->isCurrent(m_epoch))
                return;
            m_controlLost = true;
            report(kControlLost, false);
        };
        connect(m_socket, &QWebSocket::disconnected, this, lost);
        connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, lost);
        m_socket->open(m_endpoints.wsURL);
    }

    void send(const QByteArray& message)
    {
        // Messages sent before the socket is open, or once it is closing, are dropped and not
        // queued.
        if (!m_ending && m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->sendBinaryMessage(message);
    }

    void shutdown()
    {
        // Must come first, since aborting the reply and closing the socket trigger the handlers
        // that would otherwise report a failure.
        m_ending = true;
        if (m_stream)
            m_stream->abort();
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            connect(m_socket, &QWebSocket::disconnected, this, &StreamWorker::finish);
            QTimer::singleShot(kCloseGraceMs, this, &StreamWorker::finish);
            m_socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        } else {
            finish();
        }
    }

private:
    void report(const QString& message, bool thenClose)
    {
        Shared::reportStopped(m_shared, m_epoch, message, thenClose);
    }

    void finish()
    {
        // The disconnect and the grace timer can both arrive here; the first one ends the thread's
        // event loop.
        if (std::exchange(m_finished, true))
            return;
        thread()->quit();
    }

    std::shared_ptr<Shared> m_shared;
    const quint64 m_epoch;
    const SimulatorEndpoints m_endpoints;
    std::unique_ptr<MJPEGFrameParser> m_parser;
    std::optional<QByteArray> m_newest;
    QNetworkReply* m_stream = nullptr;
    QWebSocket* m_socket = nullptr;
    bool m_parserFailed = false;
    bool m_controlLost = false;
    bool m_ending = false;
    bool m_finished = false;
};

} // namespace

SimulatorStreamConnection::SimulatorStreamConnection(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(int(kFirstFrameWatchdog.count()));
    connect(&m_watchdog, &QTimer::timeout, this, &SimulatorStreamConnection::watchdogFired);
}

// Does not wait for the thread: close only queues the shutdown, and the worker finishes by itself
// on the shared state.
SimulatorStreamConnection::~SimulatorStreamConnection()
{
    close();
}

void SimulatorStreamConnection::connectTo(const SimulatorEndpoints& endpoints)
{
    close();
    // Only after close has raised the epoch, so the previous worker stays outdated although the
    // flag is false again.
    m_shared->closed = false;
    m_sawFrame = false;
    {
        // A frame kept from the previous connect has to go, because setWantsFrames passes it on
        // under the epoch of that moment, which the check would accept.
        std::lock_guard guard(m_shared->gateLock);
        m_shared->held.reset();
        m_shared->announced = false;
    }
    const quint64 e = m_shared->epoch.load();

    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("simulator-stream"));
    auto* worker = new StreamWorker(m_shared, e, endpoints);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &StreamWorker::start);
    // Emitted on the worker's thread, where its deferred deletion still runs and takes the network
    // objects with it. The QThread object itself belongs to the thread that called connectTo and
    // is deleted there.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The started signal comes before the new event loop runs, so start has created the reply and
    // socket before any queued send or shutdown is handled.
    thread->start();
    // Valid until close takes it away, because the thread quits only through finish, which only
    // shutdown leads to.
    m_worker = worker;
    m_watchdog.start();
}

void SimulatorStreamConnection::close()
{
    m_shared->closed = true;
    // Raised before the shutdown is queued, so results are refused from here on even while the
    // sockets are still open.
    ++m_shared->epoch;
    m_watchdog.stop();
    // Taking the pointer out first makes a second close, such as the destructor's, harmless: it
    // finds null and queues nothing.
    if (auto* worker = static_cast<StreamWorker*>(std::exchange(m_worker, nullptr)))
        QMetaObject::invokeMethod(worker, [worker] { worker->shutdown(); }, Qt::QueuedConnection);
}

void SimulatorStreamConnection::setWantsFrames(bool wanted)
{
    std::optional<QByteArray> taken;
    {
        std::lock_guard guard(m_shared->gateLock);
        const bool was = std::exchange(m_shared->wanted, wanted);
        // Only the change from unwanted to wanted takes the kept frame; repeating the same value
        // does nothing.
        if (wanted && !was)
            taken.swap(m_shared->held);
    }
    // Decoded on a pool thread so that showing the pane does not stall the main thread. The gate
    // is open by now, so handleFrame treats it like a live frame.
    if (taken) {
        QThreadPool::globalInstance()->start([shared = m_shared, frame = std::move(*taken), e = m_shared->epoch.load()] {
            Shared::handleFrame(shared, frame, e);
        });
    }
}

void SimulatorStreamConnection::sendControlMessage(const QByteArray& message)
{
    if (auto* worker = static_cast<StreamWorker*>(m_worker))
        QMetaObject::invokeMethod(worker, [worker, message] { worker->send(message); }, Qt::QueuedConnection);
}

void SimulatorStreamConnection::deliverPending()
{
    std::optional<QImage> image;
    quint64 e = 0;
    {
        std::lock_guard guard(m_shared->pendingLock);
        // Taking the image and clearing posted under one lock means that a frame arriving later
        // posts its own call. Apart, a frame could slip in between and wait with no call to fetch
        // it.
        image.swap(m_shared->pending);
        e = m_shared->pendingEpoch;
        m_shared->posted = false;
    }
    if (!image || !m_shared->isCurrent(e))
        return;
    // Comes before onFrame, so the first-frame handler runs before the first image is shown.
    firstFrame();
    if (onFrame)
        onFrame(*image);
}

void SimulatorStreamConnection::announceFirstFrame(quint64 epoch)
{
    if (m_shared->isCurrent(epoch))
        firstFrame();
}

void SimulatorStreamConnection::firstFrame()
{
    // Reached both by the announcement of a hidden frame and by each delivered image, but acts
    // once per connect, as connectTo resets the flag.
    if (std::exchange(m_sawFrame, true))
        return;
    m_watchdog.stop();
    if (m_handlers.onFirstFrame)
        m_handlers.onFirstFrame();
}

void SimulatorStreamConnection::watchdogFired()
{
    // Reports without closing, so a stream that is slow to begin can still deliver its frames
    // afterwards.
    if (!m_shared->closed && !m_sawFrame && m_handlers.onStreamStopped)
        m_handlers.onStreamStopped(kNoFrames);
}

// Only an invalid frame comes with thenClose. After a lost control channel or an ended stream the
// other channel keeps running unless the handler closes it.
void SimulatorStreamConnection::stopped(quint64 epoch, const QString& message, bool thenClose)
{
    if (!m_shared->isCurrent(epoch))
        return;
    if (m_handlers.onStreamStopped)
        m_handlers.onStreamStopped(message);
    if (thenClose)
        close();
}

void SimulatorStreamConnection::screenConfig(quint64 epoch, const SimulatorScreenConfig& config)
{
    if (m_shared->isCurrent(epoch) && m_handlers.onScreenConfig)
        m_handlers.onScreenConfig(config);
}

} // namespace qv
