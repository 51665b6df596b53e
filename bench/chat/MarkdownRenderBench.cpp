// What a streaming answer costs the markdown view on every update, and what saving the
// largest allowed download costs in memory.
//
// Render: the answer (of ChatAnswerText.h: mixed scripts, emoji, lists, code, quotes, links,
// media) grows by one delta; the model parses it again, finds the first changed block and
// rebuilds the documents of the segments whose revision moved, as the view does.
//
// Download: a 104,857,600-byte body (the limit) streamed from a loopback server into a file
// through the saver; the counter is how far the process's peak resident memory rose during
// the save (the kernel's high-water mark, reset first).
#include "ChatAnswerText.h"
#include "chat/ChatMarkdownModel.h"
#include "chat/ChatMediaSaver.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

QList<quint64> revisions(const qv::ChatMarkdownModel& model)
{
    QList<quint64> out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row).data(qv::ChatMarkdownModel::RevisionRole).toULongLong();
    return out;
}

void BM_RenderUpdateAfterDelta(benchmark::State& state)
{
    const QString answer = qvbench::answerOf(state.range(0), 10);
    const QString delta = QStringLiteral(" and *then* some more `words`");
    qv::ChatMarkdownModel model;
    model.setText(answer);
    for (int row = 0; row < model.rowCount(); ++row)
        benchmark::DoNotOptimize(model.buildDocument(row));
    QString text = answer;
    qint64 rebuilt = 0;
    for (auto _ : state) {
        const QList<quint64> before = revisions(model);
        text += delta;
        model.setText(text);
        const QList<quint64> after = revisions(model);
        for (int row = 0; row < after.size(); ++row) {
            if (row >= before.size() || before[row] != after[row]) {
                benchmark::DoNotOptimize(model.buildDocument(row));
                ++rebuilt;
            }
        }
        if (text.size() > answer.size() + 4096) {
            state.PauseTiming();
            text.truncate(answer.size());
            model.setText(text);
            state.ResumeTiming();
        }
    }
    state.counters["segments_rebuilt_per_update"] = double(rebuilt) / double(state.iterations());
    state.counters["segments"] = model.rowCount();
}
BENCHMARK(BM_RenderUpdateAfterDelta)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void BM_CappedDownloadPeakMemory(benchmark::State& state)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(qv::ChatMediaSaver::kDownloadLimit) + "\r\n\r\n");
            auto left = std::make_shared<qint64>(qv::ChatMediaSaver::kDownloadLimit);
            auto refill = [socket, left] {
                static const QByteArray chunk(1 << 20, 'd');
                while (*left > 0 && socket->bytesToWrite() < (2 << 20)) {
                    socket->write(chunk.constData(), std::min<qint64>(*left, chunk.size()));
                    *left -= std::min<qint64>(*left, chunk.size());
                }
                if (*left == 0) {
                    *left = -1;
                    socket->disconnectFromHost();
                }
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
            refill();
        });
    });
    QTemporaryDir dir;
    qv::ChatMediaSaver saver;
    QObject context;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/big.bin").arg(server.serverPort()));
    qint64 growth = 0;
    for (auto _ : state) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // resets the peak to the current resident size
        clear.close();
        const qint64 start = peakResidentKiB();
        bool done = false;
        saver.save(url, dir.filePath(QStringLiteral("big.bin")), &context, [&done](auto) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        growth = std::max(growth, peakResidentKiB() - start);
    }
    state.counters["peak_rss_growth_MiB"] = double(growth) / 1024.0;
    state.SetBytesProcessed(state.iterations() * qv::ChatMediaSaver::kDownloadLimit);
}
BENCHMARK(BM_CappedDownloadPeakMemory)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
