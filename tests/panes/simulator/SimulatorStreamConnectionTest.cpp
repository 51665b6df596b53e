// The stream connection against the fake helper on 127.0.0.1, which runs on a thread of its
// own so that a test can block the main thread while frames keep coming.
#include "panes/simulator/SimulatorStreamConnection.h"

#include "support/EventLoopWait.h"
#include "FakeSimulatorHelper.h"

#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

using namespace qv;
using namespace std::chrono_literals;
using qv::test::FakeSimulatorHelper;
using qv::test::waitFor;

namespace {

// The fake helper on its own thread; `call` runs a function there and waits for it.
class FakeOnThread {
public:
    // Runs `f` on the helper's thread and hands back its result. It must be called from another
    // thread, since a blocking queued call to one's own thread deadlocks. `f` has to return a
    // value that can be default constructed; `run` covers functions that return nothing.
    template <class F>
    auto call(F f)
    {
        decltype(f(*m_fake)) result{};
        // Capturing by reference is sound here because the caller stays blocked until the function
        // has finished.
        QMetaObject::invokeMethod(m_fake, [&] { result = f(*m_fake); }, Qt::BlockingQueuedConnection);
        return result;
    }
    void run(std::function<void(FakeSimulatorHelper&)> f)
    {
        // The 0 is there only because `call` needs a result to store.
        call([&](FakeSimulatorHelper& fake) { f(fake); return 0; });
    }

    // The helper is created without a parent, since Qt does not move an object that has one to
    // another thread. Listening happens through `call`, after the move, so that it runs on the
    // helper's thread.
    FakeOnThread()
    {
        m_thread.start();
        m_fake = new FakeSimulatorHelper;
        m_fake->moveToThread(&m_thread);
        EXPECT_TRUE(call([](FakeSimulatorHelper& f) { return f.listen(); }));
    }
    ~FakeOnThread()
    {
        // The helper is deleted on the thread it lives on, and before quit(): a blocking call
        // needs that thread's event loop still running to answer it.
        call([](FakeSimulatorHelper& f) { delete &f; return 0; });
        m_thread.quit();
        m_thread.wait();
    }


    // The port is asked of the helper, so this is valid only after the constructor has made it
    // listen. Both channels share that one port.
    SimulatorEndpoints endpoints()
    {
        const quint16 port = call([](FakeSimulatorHelper& f) { return f.port(); });
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        return SimulatorEndpoints{QUrl(base), QUrl(base + QStringLiteral("/stream.mjpeg")),
                                  QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)), 4242};
    }
    // Waits until the connection has both channels open at the fake.
    bool waitConnected()
    {
        // The counts are compared for exactly one client each, so a leftover second connection
        // would fail the wait too.
        return waitFor([&] { return call([](FakeSimulatorHelper& f) { return f.streamClients() == 1 && f.controlClients() == 1; }); });
    }
    // The number is drawn into the JPEG and read back by numberIn() in the Recorder, which lets a
    // test tell which frame arrived. Without a length the receiver has to find the end of the
    // image by itself.
    void frame(int number, bool withLength = true)
    {
        run([=](FakeSimulatorHelper& f) { f.sendFrame(FakeSimulatorHelper::numberedJPEG(number), withLength); });
    }

private:
    QThread m_thread;
    FakeSimulatorHelper* m_fake = nullptr;
};

// What reached the callbacks.
struct Recorder {
    // Numbers of the decoded frames, in order of delivery. Compared with `firstFrames`, they tell
    // a frame that was noticed from one that was shown.
    QList<int> frames;
    int firstFrames = 0;
    QList<SimulatorScreenConfig> configs;
    // One entry for each reported stop, so a test can see a repeated report as well as a wrong
    // text.
    QStringList stops;

    void attach(SimulatorStreamConnection& c)
    {
        c.onFrame = [this](const QImage& image) { frames.append(FakeSimulatorHelper::numberIn(image)); };
        c.setHandlers({[this] { ++firstFrames; }, [this](const SimulatorScreenConfig& s) { configs.append(s); },
                       [this](const QString& m) { stops.append(m); }});
    }
};

const QString kEnded = QStringLiteral("The video stream ended. The helper may have exited.");
const QString kNoFrames = QStringLiteral("The stream connected but produced no frames. The simulator may have stopped.");
const QString kInvalid = QStringLiteral("The simulator sent an invalid video frame.");
const QString kLost = QStringLiteral("The control connection was lost.");

// A configuration travels as one tag byte, 0x82, followed by the JSON.
QByteArray config(const char* json)
{
    return QByteArray(1, char(0x82)) + json;
}

// Lets whatever is in flight arrive.
void settle(int ms = 300)
{
    // The condition never holds, so the wait always runs its full time while events are processed.
    // Tests use it before checking that something did not arrive.
    waitFor([] { return false; }, ms);
}

} // namespace

TEST(SimulatorStreamConnectionTest, NothingOfAnEarlierConnectReachesTheCallbacks)
{
    FakeOnThread first, second;
    SimulatorStreamConnection connection;
    Recorder seen;
    seen.attach(connection);
    connection.connectTo(first.endpoints());
    ASSERT_TRUE(first.waitConnected());
    // There is no close() in between: connecting anew must itself retire the first connection.
    connection.connectTo(second.endpoints());
    ASSERT_TRUE(second.waitConnected());

    // The first helper sends one of everything after it has been replaced: a frame, a
    // configuration, a dropped control channel and an ended stream. Each would leave its own trace
    // in the Recorder.
    first.frame(7);
    first.run([](FakeSimulatorHelper& f) {
        f.sendControl(config(R"({"width":1,"height":2})"));
        f.dropControl();
        f.endStreams();
    });
    second.frame(9);
    second.run([](FakeSimulatorHelper& f) { f.sendControl(config(R"({"width":3,"height":4})")); });
    ASSERT_TRUE(waitFor([&] { return !seen.frames.isEmpty() && !seen.configs.isEmpty(); }));
    // The second helper's data is here; strays of the first get extra time to show up before the
    // lists are compared.
    settle();
    EXPECT_EQ(seen.frames, QList<int>{9});
    EXPECT_EQ(seen.firstFrames, 1);
    EXPECT_EQ(seen.configs, (QList<SimulatorScreenConfig>{{3, 4, std::nullopt}}));
    EXPECT_TRUE(seen.stops.isEmpty()) << qPrintable(seen.stops.join(u'|'));
    // The first connect's control channel was closed as going away.
    EXPECT_TRUE(waitFor([&] { return first.call([](FakeSimulatorHelper& f) { return f.closeCodes(); }) == QList<int>{1001}; }));
}

TEST(SimulatorStreamConnectionTest, AHiddenPaneHearsOfItsFirstFrameAndShowsTheNewestOnceVisible)
{
    FakeOnThread fake;
    SimulatorStreamConnection connection;
    Recorder seen;
    seen.attach(connection);
    // Set before connecting, so that no frame can slip through while the pane counts as visible.
    connection.setWantsFrames(false);
    connection.connectTo(fake.endpoints());
    ASSERT_TRUE(fake.waitConnected());
    for (int n : {1, 2, 3})
        fake.frame(n);
    // The first frame is announced although nothing has been decoded for the pane.
    ASSERT_TRUE(waitFor([&] { return seen.firstFrames == 1; }));
    settle();
    EXPECT_TRUE(seen.frames.isEmpty()) << "a hidden pane decodes nothing";

    // The second call repeats a state already in force and must not deliver the held frame again.
    connection.setWantsFrames(true);
    connection.setWantsFrames(true);
    ASSERT_TRUE(waitFor([&] { return !seen.frames.isEmpty(); }));
    settle();
    EXPECT_EQ(seen.frames, QList<int>{3}) << "the newest held frame, decoded once";
    EXPECT_EQ(seen.firstFrames, 1);

    fake.frame(4, false);
    ASSERT_TRUE(waitFor([&] { return seen.frames.size() == 2; }));
    EXPECT_EQ(seen.frames.last(), 4) << "a part without a length is framed by its markers";
}

TEST(SimulatorStreamConnectionTest, TheWatchdogReportsNoFramesAndALateFrameStillCounts)
{
    FakeOnThread fake;
    SimulatorStreamConnection connection;
    // Shortened before connecting so that the wait stays brief. The helper sends nothing on its
    // own, so the interval runs out.
    connection.setWatchdogInterval(200ms);
    Recorder seen;
    seen.attach(connection);
    connection.connectTo(fake.endpoints());
    ASSERT_TRUE(waitFor([&] { return !seen.stops.isEmpty(); }));
    EXPECT_EQ(seen.stops, QStringList{kNoFrames});
    // The report leaves the connection open, which is why frame 5 can still arrive.
    EXPECT_TRUE(connection.isConnected());
    fake.frame(5);
    ASSERT_TRUE(waitFor([&] { return seen.frames == QList<int>{5}; }));
    EXPECT_EQ(seen.firstFrames, 1);
}

TEST(SimulatorStreamConnectionTest, AnOversizePartClosesTheConnection)
{
    FakeOnThread fake;
    SimulatorStreamConnection connection;
    Recorder seen;
    seen.attach(connection);
    connection.connectTo(fake.endpoints());
    ASSERT_TRUE(fake.waitConnected());
    // The length announced is 12 * 1024 * 1024 + 1, but only two bytes of the body follow. The
    // refusal must therefore come from the header, without waiting for the data.
    fake.run([](FakeSimulatorHelper& f) { f.sendRaw("--frame\r\nContent-Length: 12582913\r\n\r\n\xFF\xD8"); });
    ASSERT_TRUE(waitFor([&] { return !seen.stops.isEmpty(); }));
    EXPECT_EQ(seen.stops, QStringList{kInvalid});
    EXPECT_FALSE(connection.isConnected());
    EXPECT_TRUE(waitFor([&] { return fake.call([](FakeSimulatorHelper& f) { return f.closeCodes(); }) == QList<int>{1001}; }));
    // Traffic after the refusal must change nothing, and the closing itself must not add a second
    // stop.
    fake.frame(6);
    fake.run([](FakeSimulatorHelper& f) { f.sendControl(config(R"({"width":1,"height":2})")); });
    settle();
    EXPECT_TRUE(seen.frames.isEmpty());
    EXPECT_TRUE(seen.configs.isEmpty());
    EXPECT_EQ(seen.stops.size(), 1);
}

TEST(SimulatorStreamConnectionTest, ControlMessagesBothWays)
{
    FakeOnThread fake;
    SimulatorStreamConnection connection;
    Recorder seen;
    seen.attach(connection);
    connection.sendControlMessage(encodeButtonMessage(SimulatorButton::home)); // no socket yet: dropped
    connection.connectTo(fake.endpoints());
    ASSERT_TRUE(fake.waitConnected());

    fake.run([](FakeSimulatorHelper& f) {
        // Broken JSON and a text message go first, the valid binary message last. Messages on one
        // socket keep their order, so once the last has arrived the other two have been passed
        // over.
        f.sendControl(config("{bad"));
        f.sendControlText(QStringLiteral(R"({"width":5,"height":6})"));
        f.sendControl(config(R"({"width":1170,"height":2532,"orientation":"portrait"})"));
    });
    ASSERT_TRUE(waitFor([&] { return !seen.configs.isEmpty(); }));
    EXPECT_EQ(seen.configs, (QList<SimulatorScreenConfig>{{1170, 2532, SimulatorOrientation::portrait}}));

    const QByteArray lock = encodeButtonMessage(SimulatorButton::lock);
    connection.sendControlMessage(lock);
    ASSERT_TRUE(waitFor([&] { return !fake.call([](FakeSimulatorHelper& f) { return f.received(); }).isEmpty(); }));
    EXPECT_EQ(fake.call([](FakeSimulatorHelper& f) { return f.received(); }), QList<QByteArray>{lock});

    connection.close();
    // A second close() is harmless: the helper still sees a single close code.
    connection.close();
    EXPECT_TRUE(waitFor([&] { return fake.call([](FakeSimulatorHelper& f) { return f.closeCodes(); }) == QList<int>{1001}; }));
    EXPECT_TRUE(seen.stops.isEmpty()) << "closing is no stop to report";
}

TEST(SimulatorStreamConnectionTest, ALostControlChannelAndAnEndedStreamAreToldApart)
{
    FakeOnThread fake;
    SimulatorStreamConnection connection;
    Recorder seen;
    seen.attach(connection);
    connection.connectTo(fake.endpoints());
    ASSERT_TRUE(fake.waitConnected());

    // Only the control channel goes; the video stream is separate and must keep delivering.
    fake.run([](FakeSimulatorHelper& f) { f.dropControl(); });
    ASSERT_TRUE(waitFor([&] { return !seen.stops.isEmpty(); }));
    EXPECT_EQ(seen.stops, QStringList{kLost});
    fake.frame(8);
    ASSERT_TRUE(waitFor([&] { return seen.frames == QList<int>{8}; })) << "the video goes on";

    fake.run([](FakeSimulatorHelper& f) { f.endStreams(); });
    ASSERT_TRUE(waitFor([&] { return seen.stops.size() == 2; }));
    EXPECT_EQ(seen.stops.last(), kEnded);
}

TEST(SimulatorStreamConnectionTest, ABusyMainThreadGetsOnlyTheNewestFrame)
{
    FakeOnThread fake;
    SimulatorStreamConnection connection;
    Recorder seen;
    seen.attach(connection);
    connection.connectTo(fake.endpoints());
    ASSERT_TRUE(fake.waitConnected());
    fake.run([](FakeSimulatorHelper& f) { f.startFrames(60, QSize(64, 128)); });
    ASSERT_TRUE(waitFor([&] { return !seen.frames.isEmpty(); }));

    // Frames delivered before the block do not count.
    seen.frames.clear();
    // A plain sleep runs no event loop, so deliveries to this thread can only wait.
    QThread::msleep(1000);
    // Stopping and counting happen in one call on the helper's thread, so no frame can be sent
    // between the two.
    const int sent = fake.call([](FakeSimulatorHelper& f) {
        f.stopFrames();
        return f.framesSent();
    });
    QThread::msleep(300); // the worker decodes the last frames meanwhile
    settle(200);
    // Proves that frames really kept coming during the block; otherwise a single delivery would
    // say nothing.
    EXPECT_GE(sent, 40);
    ASSERT_EQ(seen.frames.size(), 1) << "decoded frames queued up behind the busy main thread";
    EXPECT_EQ(seen.frames.first(), sent) << "the delivery is the newest frame";
}
