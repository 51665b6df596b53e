#include "MainThreadWatchdog.h"

#include "PerfClock.h"
#include "PerfSampler.h"
#include "PerfSignpostID.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <pthread.h>
#include <unistd.h>

namespace qv {

namespace {

// Lives on the main thread while the watchdog runs and owns a reference to it, so a beat
// never reaches a watchdog that is gone; deleting it removes every hook.
class Hooks final : public QObject {
public:
    explicit Hooks(std::shared_ptr<MainThreadWatchdog> watchdog) : m_watchdog(std::move(watchdog)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        m_watchdog->noteActivity(true);
        return QObject::eventFilter(watched, event);
    }

    MainThreadWatchdog& watchdog() { return *m_watchdog; }

private:
    std::shared_ptr<MainThreadWatchdog> m_watchdog;
};

void install(Hooks* hooks)
{
    QCoreApplication* app = QCoreApplication::instance();
    // The filter of the application object sees every event delivered to an object of the
    // main thread, just before it is handled.
    app->installEventFilter(hooks);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread())) {
        MainThreadWatchdog* watchdog = &hooks->watchdog();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, hooks,
                         [watchdog] { watchdog->noteActivity(true); }, Qt::DirectConnection);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, hooks,
                         [watchdog] { watchdog->noteActivity(false); }, Qt::DirectConnection);
    }
}

bool onMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void* watcherBody(void* argument)
{
    // Held weakly until the thread runs, then strongly while it loops.
    std::unique_ptr<std::weak_ptr<MainThreadWatchdog>> weak(static_cast<std::weak_ptr<MainThreadWatchdog>*>(argument));
    if (std::shared_ptr<MainThreadWatchdog> watchdog = weak->lock()) {
        weak.reset();
        watchdog->watch();
    }
    return nullptr;
}

} // namespace

MainThreadWatchdog::MainThreadWatchdog(HangHandler onHang, const PerfSampler& intervals, Clock clock, Sleep sleep)
    : m_onHang(std::move(onHang))
    , m_intervals(intervals)
    , m_clock(clock ? clock : &Perf::uptimeNanoseconds)
    , m_sleep(sleep ? std::move(sleep) : Sleep([] { ::usleep(kPauseMicroseconds); }))
{
}

MainThreadWatchdog::~MainThreadWatchdog() = default;

void MainThreadWatchdog::start()
{
    if (QCoreApplication::instance()) {
        auto* hooks = new Hooks(shared_from_this());
        {
            std::lock_guard lock(m_hooksLock);
            m_hooks = hooks;
        }
        if (onMainThread()) {
            install(hooks);
        } else {
            hooks->moveToThread(QCoreApplication::instance()->thread());
            QMetaObject::invokeMethod(hooks, [hooks] { install(hooks); }, Qt::QueuedConnection);
        }
    }

    auto* weak = new std::weak_ptr<MainThreadWatchdog>(weak_from_this());
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int created = pthread_create(&thread, &attributes, &watcherBody, weak);
    if (created != 0) {
        // The C library carves a large static thread-local block out of the stack as well;
        // when that leaves too little of 64 KiB, the default stack serves.
        pthread_attr_destroy(&attributes);
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        created = pthread_create(&thread, &attributes, &watcherBody, weak);
    }
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        delete weak;
        return;
    }
    // Linux keeps 15 bytes of a thread's name: the tail that says what it is.
    pthread_setname_np(thread, "perf.watchdog");
}

void MainThreadWatchdog::stop()
{
    {
        std::lock_guard lock(m_stoppingLock);
        m_stopping = true;
    }
    removeHooks();
}

void MainThreadWatchdog::removeHooks()
{
    QObject* hooks = nullptr;
    {
        std::lock_guard lock(m_hooksLock);
        hooks = std::exchange(m_hooks, nullptr);
    }
    if (!hooks)
        return;
    if (onMainThread())
        delete hooks;
    else
        hooks->deleteLater();
}

bool MainThreadWatchdog::stopping() const
{
    std::lock_guard lock(m_stoppingLock);
    return m_stopping;
}

MainThreadWatchdog::Beat MainThreadWatchdog::beat() const
{
    std::lock_guard lock(m_beatLock);
    return m_beat;
}

void MainThreadWatchdog::check(WatchState& state)
{
    const Beat latest = beat();
    if (latest.at == 0)
        return;
    const uint64_t now = m_clock();
    const bool stalled = latest.busy && now >= latest.at && now - latest.at >= kStallNs;
    if (stalled) {
        if (state.stallStart == 0) {
            state.stallStart = latest.at;
            if (const auto top = m_intervals.topMainInterval())
                state.during = Perf::signpostName(*top);
            else
                state.during.reset();
        }
        return;
    }
    if (state.stallStart == 0)
        return;
    PerfHangSummary::Hang hang;
    hang.durationMs = double(latest.at - state.stallStart) / 1e6;
    const double sinceLaunchMs = double(Perf::processStart().msecsTo(QDateTime::currentDateTimeUtc()));
    hang.atUptimeMs = sinceLaunchMs - hang.durationMs;
    hang.during = std::move(state.during);
    state = {};
    if (m_onHang)
        m_onHang(hang);
}

void MainThreadWatchdog::watch()
{
    WatchState state;
    while (!stopping()) {
        m_sleep();
        check(state);
    }
}

} // namespace qv
