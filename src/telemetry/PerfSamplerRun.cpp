// The process sampler at work: its tick, snapshots on request, hangs, start and stop.
#include "PerfSampler.h"

#include "MainThreadWatchdog.h"
#include "Perf.h"
#include "PerfClock.h"
#include "PerfCounters.h"
#include "PerfFrameProbe.h"
#include "PerfSink.h"
#include "PerfStats.h"
#include "base/FileOps.h"
#include "base/NumericClamp.h"
#include "telemetry/log/PerfCategory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace qv {

namespace {

// SIGUSR1: the handler writes a byte to a pipe; a small thread blocked on the pipe hands
// each signal to the sampler's queue, so nothing runs in signal context.
int g_signalPipe[2] = {-1, -1};
std::atomic<PerfSampler*> g_signalTarget{nullptr};

void onSnapshotSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // Non-blocking: a full pipe already holds a pending request.
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void readSignals()
{
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(g_signalPipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        if (PerfSampler* sampler = g_signalTarget.load())
            sampler->queue().async([sampler] { sampler->handleSnapshotSignal(); });
    }
}

// The pipe and its reader, made once per process; false when the pipe cannot be had.
bool ensureSignalPipe()
{
    static const bool ready = [] {
        // The read end blocks (its thread waits there); the write end never does.
        if (::pipe2(g_signalPipe, O_CLOEXEC) != 0)
            return false;
        ::fcntl(g_signalPipe[1], F_SETFL, ::fcntl(g_signalPipe[1], F_GETFL) | O_NONBLOCK);
        std::thread reader([] {
            ::pthread_setname_np(::pthread_self(), "perf.signal");
            readSignals();
        });
        reader.detach();
        return true;
    }();
    return ready;
}

uint64_t steadyNow()
{
    return Perf::uptimeNanoseconds();
}

double millisecondsSinceLaunch()
{
    return double(Perf::processStart().msecsTo(QDateTime::currentDateTimeUtc()));
}

} // namespace

void PerfSampler::setTickSources(CounterReader read, Clock clock)
{
    m_read = std::move(read);
    m_clock = clock;
}

PerfSample PerfSampler::sampleOf(const ProcessCounters& c, const std::optional<ProcessCounters>& previous, double dt,
                                 double uptimeMs)
{
    PerfSample s;
    s.uptimeMs = uptimeMs;
    s.footprintBytes = c.footprint;
    s.residentBytes = c.resident;
    s.threads = c.threads;
    s.samplerWakeupsPerSecond = 20.0;
    if (!previous)
        return s;
    // Unsigned differences wrap around instead of trapping.
    const auto rate = [dt](uint64_t now, uint64_t before) { return double(now - before) / dt; };
    s.cpuPercent = double((c.userNs - previous->userNs) + (c.systemNs - previous->systemNs)) / (dt * 1e9) * 100.0;
    s.contextSwitchesPerSecond = rate(c.contextSwitches, previous->contextSwitches);
    s.wakeupsPerSecond = rate(c.wakeups, previous->wakeups);
    s.machSyscallsPerSecond = rate(c.machSyscalls, previous->machSyscalls);
    s.unixSyscallsPerSecond = rate(c.unixSyscalls, previous->unixSyscalls);
    s.pageFaultsPerSecond = rate(c.faults, previous->faults);
    s.energyNanojoulesPerSecond = rate(c.energy, previous->energy);
    return s;
}

void PerfSampler::tick()
{
    const Clock clock = m_clock ? m_clock : &steadyNow;
    const uint64_t t0 = clock();
    const std::optional<ProcessCounters> c = m_read ? m_read() : ProcessCounters::read();
    if (!c)
        return;
    const uint64_t now = clock();
    QueueState& q = m_queueState;
    const double dt = q.previousAt == 0 ? 1.0 : std::max(double(now - q.previousAt) / 1e9, 0.001);
    const PerfSample sample = sampleOf(*c, q.previous, dt, millisecondsSinceLaunch());
    q.previous = c;
    q.previousAt = now;
    setLatestSample(sample);

    const PerfRates rates = PerfCounters::shared().takeRates(now);
    const std::optional<PerfFrameStats> frames = frameStats();
    const PerfHangSummary hangs = hangSummary();
    PerfSink::shared().enqueueLine(PerfSink::sampleLine(sample, rates.perSecond, rates.bodyEvalsPerSecond, frames,
                                                        hangs.count, hangs.worstMs, clock()));
    checkSnapshotRequest();

    if (Perf::level() != 0) {
        const double ms = double(clock() - t0) / 1e6;
        const uint16_t raw = rawValue(PerfSignpostID::sampleTick);
        PerfStats::shared().record(raw, ms);
        PerfSink::shared().enqueue(PerfSink::Kind::interval, raw, ms, {});
    }
}

void PerfSampler::handleSnapshotSignal()
{
    const auto path = PerfSink::writeSnapshot();
    if (!path)
        return;
    qCInfo(Perf::logger(PerfCategory::sampler), "perf snapshot written to %s", qUtf8Printable(*path));
    PerfSink::shared().requestFlush();
}

void PerfSampler::checkSnapshotRequest()
{
    const auto folder = PerfSink::directory();
    if (!folder)
        return;
    const QString request = *folder + QStringLiteral("/snapshot.request");
    const QFileInfo info(request);
    if (!info.exists())
        return;
    const QDateTime stamp = info.lastModified();
    if (!stamp.isValid() || stamp == m_queueState.lastRequestStamp)
        return;
    m_queueState.lastRequestStamp = stamp;
    PerfSink::writeSnapshot();
    removeItemIfPresent(request);
}

void PerfSampler::recordHang(const PerfHangSummary::Hang& hang)
{
    PerfCounters::shared().add(PerfCounter::appHangs, 1);
    addToHangSummary(hang);
    const QString during = hang.during.value_or(QStringLiteral("unknown"));
    PerfSink::shared().enqueue(PerfSink::Kind::event, rawValue(PerfSignpostID::appHang), hang.durationMs,
                               {{QStringLiteral("during"), during}});
    qCCritical(Perf::logger(PerfCategory::app), "main thread stalled %lldms during %s",
               static_cast<long long>(clampToInt64(hang.durationMs)), qUtf8Printable(during));
}

void PerfSampler::start(Lifecycle& lifecycle)
{
    if (lifecycle.running)
        return;
    lifecycle.running = true;
    auto watchdog = std::make_shared<MainThreadWatchdog>(
        [this](const PerfHangSummary::Hang& hang) { recordHang(hang); }, *this);
    watchdog->start();
    lifecycle.watchdog = std::move(watchdog);
    m_queue.startTimer(std::chrono::seconds(1), std::chrono::seconds(1), [this] { tick(); });

    // A handler, not an ignored signal: a child inherits an ignored signal but has its
    // handlers reset, so the shells and agents started meanwhile keep SIGUSR1's default.
    if (ensureSignalPipe()) {
        g_signalTarget = this;
        struct sigaction action {};
        action.sa_handler = onSnapshotSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR1, &action, nullptr);
    } else {
        qCCritical(Perf::logger(PerfCategory::sampler), "SIGUSR1: could not make the wake-up pipe");
    }
}

void PerfSampler::stop()
{
    withLifecycle([this](Lifecycle& lifecycle) {
        lifecycle.running = false;
        m_queue.cancelTimer();
        // A tick already running finishes before stop returns.
        m_queue.sync([] {});
        // Ignored from now on, so a late request cannot end the process.
        ::signal(SIGUSR1, SIG_IGN);
        PerfSampler* self = this;
        g_signalTarget.compare_exchange_strong(self, nullptr);
        if (lifecycle.watchdog)
            lifecycle.watchdog->stop();
        lifecycle.watchdog.reset();
    });
    // The probe's driver is deleted on its window's thread whichever thread drops it.
    if (const std::shared_ptr<PerfFrameProbe> probe = frameProbe()) {
        setFrameProbe(nullptr);
        probe->setDriver(nullptr);
    }
}

} // namespace qv
