// Main-thread time of the notification store's two everyday operations at its full size of
// 100 records, each with the real owner-only atomic save queued behind it: a run event that
// becomes a record (which also prunes the oldest away) and marking one record read; and of
// an account save. Reports p50 and p99 of single operations besides the mean. The argument 1
// runs the case while another writer keeps the disk busy with fsync; every case checks at
// its end that the last change reached the disk.
#include "account/EncryptedFileCredentialStore.h"
#include "notifications/AppNotificationStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace qv;

namespace {

AgentRunEvent event(const QDateTime& at, int i)
{
    AgentRunEvent e;
    e.runID = QUuid::createUuid();
    e.target = {i % 3 == 0 ? AgentRunSource::agentChat : AgentRunSource::codeTerminal, QUuid::createUuid()};
    e.profileID = QUuid::createUuid();
    if (i % 5 == 0)
        e.routineID = QUuid::createUuid();
    e.agentName = QStringLiteral("Release captain \u00e9\u2603 %1").arg(i);
    e.occurredAt = at;
    e.kind = i % 4 == 0 ? AgentRunEventKind::needsInput({AgentInputRequestKind::toolApproval})
                        : AgentRunEventKind::settled(i % 7 == 0 ? AgentRunOutcome::failed : AgentRunOutcome::completed);
    return e;
}

struct FullStore {
    QTemporaryDir dir;
    QDateTime now = QDateTime::currentDateTimeUtc().addDays(-1);
    AppNotificationStore store{dir.path(), AppNotificationStoreServices{nullptr, nullptr, nullptr, [this] { return now; }, {}}};
    int next = 0;

    FullStore()
    {
        while (store.records().size() < AppNotificationStore::maxRecords)
            add();
    }
    void add()
    {
        now = now.addSecs(1);
        store.receive(event(now, next++));
    }
};

void report(benchmark::State& state, std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    if (micros.empty())
        return;
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// Times one operation as the iteration's time and keeps it for the percentiles.
template <class Op>
void timed(benchmark::State& state, std::vector<double>& micros, Op op)
{
    QElapsedTimer clock;
    clock.start();
    op();
    const double us = double(clock.nsecsElapsed()) / 1e3;
    micros.push_back(us);
    state.SetIterationTime(us / 1e6);
}

// Another writer keeping the disk busy flushing (1 MiB written and fsynced in a loop in the
// same folder) while the case runs, when its argument is 1: the main thread's share must not
// grow with it.
struct FlushLoad {
    FlushLoad(const benchmark::State& state, const QString& folder)
        : path(QFile::encodeName(folder + QStringLiteral("/load.bin")))
    {
        if (state.range(0) == 0)
            return;
        worker = std::thread([this] {
            const std::string block(1 << 20, 'x');
            while (!stop.load()) {
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0)
                    return;
                if (::write(fd, block.data(), block.size()) < 0) {
                }
                ::fsync(fd);
                ::close(fd);
            }
        });
    }
    ~FlushLoad()
    {
        stop.store(true);
        if (worker.joinable())
            worker.join();
    }
    QByteArray path;
    std::atomic<bool> stop{false};
    std::thread worker;
};

// The archive on disk holds what the store shows.
bool savedAsShown(FullStore& f)
{
    f.store.waitForSaves();
    const JSONStoreDocumentLoad<AppNotificationArchive> loaded = f.store.file().loadDocument<AppNotificationArchive>();
    if (!loaded.document || loaded.document->records.size() != f.store.records().size())
        return false;
    for (qsizetype i = 0; i < f.store.records().size(); ++i) {
        const AppNotificationRecord& shown = f.store.records()[i];
        const AppNotificationRecord& stored = loaded.document->records[i];
        if (stored.id != shown.id || stored.isRead != shown.isRead)
            return false;
    }
    return true;
}

void BM_AddRecordAt100(benchmark::State& state)
{
    FullStore f;
    FlushLoad load(state, f.dir.path());
    std::vector<double> micros;
    for (auto _ : state)
        timed(state, micros, [&] { f.add(); });
    if (f.store.pendingEventCount() != 0 || f.store.records().size() != AppNotificationStore::maxRecords
        || !savedAsShown(f))
        state.SkipWithError("the store did not keep up");
    report(state, micros);
}
BENCHMARK(BM_AddRecordAt100)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400)->Arg(0)->Arg(1);

void BM_MarkReadAt100(benchmark::State& state)
{
    FullStore f;
    FlushLoad load(state, f.dir.path());
    std::vector<double> micros;
    for (auto _ : state) {
        f.add();
        const QUuid newest = f.store.records().first().id;
        timed(state, micros, [&] { f.store.markRead({newest}); });
    }
    if (!f.store.records().first().isRead || !savedAsShown(f))
        state.SkipWithError("the mark was not saved");
    report(state, micros);
}
BENCHMARK(BM_MarkReadAt100)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400)->Arg(0)->Arg(1);

// An account save as the sign-in store makes one (the sealed session file).
void BM_AccountSave(benchmark::State& state)
{
    QTemporaryDir dir;
    EncryptedFileCredentialStore credentials(dir.path());
    FlushLoad load(state, dir.path());
    StoredCredentials session{AuthUser{QStringLiteral("u1"), QStringLiteral("dev@example.com"), true, {}},
                              QStringLiteral("at-1"), QDateTime::currentDateTimeUtc().addSecs(3600),
                              QStringLiteral("rt-1"), QStringLiteral("fp-1")};
    std::vector<double> micros;
    int i = 0;
    for (auto _ : state) {
        session.accessToken = QStringLiteral("at-%1").arg(++i);
        timed(state, micros, [&] {
            if (!credentials.save(session))
                state.SkipWithError("the save failed");
        });
    }
    auto loaded = credentials.load();
    if (!loaded || !*loaded || (*loaded)->accessToken != session.accessToken)
        state.SkipWithError("the last save did not reach the disk");
    report(state, micros);
}
BENCHMARK(BM_AccountSave)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400)->Arg(0)->Arg(1);

} // namespace
