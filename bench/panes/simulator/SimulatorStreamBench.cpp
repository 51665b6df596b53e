// The simulator pane's video path on a phone-sized screen: 1170 x 2532 JPEGs of a noisy
// picture (a few hundred KiB each, as a real screen with text and images gives).
//
// BM_ParserThroughput cuts a stream of such parts in chunks of 1 byte to 64 KiB, against
// BM_DecodeFrame, the JPEG decoding each frame needs anyway: the parser's share of a frame is
// the ratio of the two per frame. BM_StreamAtSixtyFps runs the real connection against the
// fake helper on 127.0.0.1 sending 60 frames a second, and reports the frames delivered per
// second, the time from the fake's write to the image reaching the main thread, and the main
// thread's CPU time per delivered frame.
#include "panes/simulator/MJPEGFrameParser.h"
#include "panes/simulator/SimulatorStreamConnection.h"

#include "FakeSimulatorHelper.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <mutex>

namespace {

using namespace qv;

QByteArray screenJPEG(int seed)
{
    QImage image(1170, 2532, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed) + 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(48));
            line[x] = qRgb((x / 9 + noise) & 0xFF, (y / 11 + noise) & 0xFF, ((x + y) / 13) & 0xFF);
        }
    }
    // A flat corner tells the four frames apart once decoded.
    for (int y = 0; y < 64; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 64; ++x)
            line[x] = qRgb(seed * 60 + 20, 0, 0);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

int frameIndex(const QImage& image)
{
    return qBound(0, qRound((qRed(image.pixel(32, 32)) - 20) / 60.0), 3);
}

const QList<QByteArray>& frames()
{
    static const QList<QByteArray> jpegs = [] {
        QList<QByteArray> list;
        for (int i = 0; i < 4; ++i)
            list.append(screenJPEG(i));
        return list;
    }();
    return jpegs;
}

QByteArray stream()
{
    QByteArray bytes;
    for (const QByteArray& jpeg : frames())
        bytes += "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n";
    return bytes;
}

void BM_ParserThroughput(benchmark::State& state)
{
    const QByteArray bytes = stream();
    const qsizetype chunk = state.range(0);
    qsizetype emitted = 0;
    for (auto _ : state) {
        MJPEGFrameParser parser({}, [&](QByteArray f) { emitted += f.size(); });
        for (qsizetype at = 0; at < bytes.size(); at += chunk)
            parser.append(QByteArrayView(bytes).sliced(at, std::min(chunk, bytes.size() - at)));
    }
    benchmark::DoNotOptimize(emitted);
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["frames"] = benchmark::Counter(double(state.iterations() * frames().size()), benchmark::Counter::kIsRate);
    state.counters["frame_bytes"] = double(frames().first().size());
}
BENCHMARK(BM_ParserThroughput)->Arg(1)->Arg(16)->Arg(512)->Arg(4096)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_DecodeFrame(benchmark::State& state)
{
    const QByteArray jpeg = frames().first();
    for (auto _ : state) {
        QImage image = QImage::fromData(jpeg, "JPEG");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrame)->Unit(benchmark::kMillisecond);

double threadCPUSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_StreamAtSixtyFps(benchmark::State& state)
{
    QThread thread;
    thread.start();
    auto* fake = new test::FakeSimulatorHelper;
    fake->moveToThread(&thread);
    quint16 port = 0;
    QMetaObject::invokeMethod(fake, [&] { fake->listen(); port = fake->port(); }, Qt::BlockingQueuedConnection);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const SimulatorEndpoints endpoints{QUrl(base), QUrl(base + QStringLiteral("/stream.mjpeg")),
                                       QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)), 2};

    std::mutex lock;
    QList<qint64> sentAt;
    QList<qint64> deliveredAt;
    QList<int> deliveredIndex;
    QElapsedTimer clock;
    clock.start();
    SimulatorStreamConnection connection;
    connection.onFrame = [&](const QImage& image) {
        benchmark::DoNotOptimize(image.constBits());
        deliveredAt.append(clock.nsecsElapsed());
        deliveredIndex.append(frameIndex(image));
    };
    for (auto _ : state) {
        sentAt.clear();
        deliveredAt.clear();
        deliveredIndex.clear();
        connection.connectTo(endpoints);
        int clients = 0;
        while (clients == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QMetaObject::invokeMethod(fake, [&] { clients = fake->streamClients(); }, Qt::BlockingQueuedConnection);
        }
        constexpr int kFrames = 180;
        QTimer* pump = nullptr;
        QMetaObject::invokeMethod(fake, [&] {
            pump = new QTimer;
            pump->setTimerType(Qt::PreciseTimer);
            QObject::connect(pump, &QTimer::timeout, fake, [&, pump] {
                std::lock_guard guard(lock);
                if (sentAt.size() == kFrames) {
                    pump->stop();
                    return;
                }
                sentAt.append(clock.nsecsElapsed());
                fake->sendFrame(frames().at(sentAt.size() % frames().size()));
            });
            pump->start(1000 / 60);
        }, Qt::BlockingQueuedConnection);
        const double cpuStart = threadCPUSeconds();
        const qint64 wallStart = clock.nsecsElapsed();
        QElapsedTimer limit;
        limit.start();
        QTimer wake; // so the wait below notices the limit when frames stop coming
        wake.start(100);
        // Until every frame was sent and nothing more arrived for a moment; a frame the newest
        // one replaced is never delivered.
        qint64 quietSince = clock.nsecsElapsed();
        qsizetype seen = 0;
        while (limit.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (deliveredAt.size() != seen) {
                seen = deliveredAt.size();
                quietSince = clock.nsecsElapsed();
            }
            bool allSent = false;
            {
                std::lock_guard guard(lock);
                allSent = sentAt.size() == kFrames;
            }
            if (allSent && clock.nsecsElapsed() - quietSince > 300'000'000)
                break;
        }
        const double cpu = threadCPUSeconds() - cpuStart;
        const double wall = deliveredAt.size() > 1 ? double(deliveredAt.last() - deliveredAt.first()) / 1e9 : 1.0;
        (void)wallStart;
        QMetaObject::invokeMethod(fake, [&] { delete pump; }, Qt::BlockingQueuedConnection);
        connection.close();

        QList<double> latencies;
        {
            std::lock_guard guard(lock);
            // Each delivery belongs to the newest frame of its kind written before it.
            for (qsizetype i = 0; i < deliveredAt.size(); ++i) {
                for (qsizetype j = sentAt.size() - 1; j >= 0; --j) {
                    if (sentAt[j] < deliveredAt[i] && (j + 1) % frames().size() == deliveredIndex[i]) {
                        latencies.append(double(deliveredAt[i] - sentAt[j]) / 1e6);
                        break;
                    }
                }
            }
        }
        std::sort(latencies.begin(), latencies.end());
        state.counters["delivered"] = double(deliveredAt.size());
        state.counters["fps"] = double(deliveredAt.size() - 1) / wall;
        state.counters["gui_ms_per_frame"] = deliveredAt.isEmpty() ? 0.0 : cpu * 1000.0 / double(deliveredAt.size());
        state.counters["latency_ms_median"] = latencies.isEmpty() ? 0.0 : latencies.at(latencies.size() / 2);
        state.counters["latency_ms_p99"] = latencies.isEmpty() ? 0.0 : latencies.at(latencies.size() * 99 / 100);
    }
    QMetaObject::invokeMethod(fake, [&] { delete fake; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}
BENCHMARK(BM_StreamAtSixtyFps)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
