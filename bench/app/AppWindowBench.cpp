// The app as a user starts it, on the display of DISPLAY (an X server such as Xvfb; the
// benchmarks skip without one): launch to the first mapped window against a bare Qt Quick
// Controls window in the same run, idle CPU, and the resident memory terminal floods leave.
// Each case restores a layout written to a private data folder; terminal panes run the login
// shell, which the private HOME's profile points at the flood.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Lines of words, each word in its own 24-bit colour, to at least `bytes`.
QByteArray colourfulText(qint64 bytes)
{
    static const char* const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "lorem",
                                        "ipsum", "dolor", "sit", "amet", "flood", "colour", "terminal"};
    QByteArray out;
    out.reserve(bytes + 512);
    uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    while (out.size() < bytes) {
        for (int w = 0; w < 12; ++w) {
            out += "\x1b[38;2;" + QByteArray::number(next() % 256) + ';' + QByteArray::number(next() % 256) + ';'
                + QByteArray::number(next() % 256) + 'm' + words[next() % 16] + ' ';
        }
        out += "\x1b[0m\r\n";
    }
    return out;
}

// A private home for one run of the app: the dev flavour's data and settings folders, a
// workspace folder, and tabs of panes restored at launch.
class AppHome {
public:
    enum class Pane { terminal, files, thread };

    AppHome()
    {
        QDir().mkpath(folder());
        QDir().mkpath(m_root.filePath(QStringLiteral("run")));
        QFile::setPermissions(m_root.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(folder() + QStringLiteral("/notes.txt"), QByteArray("a file left open in the files pane\n").repeated(2000));
        writeFile(config() + QStringLiteral("/preferences.json"),
                  QJsonDocument(QJsonObject{{QStringLiteral("qvone.workMode"), QStringLiteral("code")},
                                            {QStringLiteral("qvone.selectedWorkspace"), folder()}})
                      .toJson());
        writeFile(data() + QStringLiteral("/workspaces.json"),
                  QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("addedAt"), QStringLiteral("2026-01-01T00:00:00Z")},
                                                       {QStringLiteral("icon"), QStringLiteral("folder")},
                                                       {QStringLiteral("lastOpenedAt"), QStringLiteral("2026-01-01T00:00:00Z")},
                                                       {QStringLiteral("path"), folder()}}})
                      .toJson());
        // A login shell of the private home prints the file its environment names, if any,
        // then says so in a file of its own.
        writeFile(m_root.filePath(QStringLiteral(".bash_profile")),
                  "if [ -n \"$QV_BENCH_FLOOD\" ]; then sleep \"$QV_BENCH_FLOOD_DELAY\"; cat \"$QV_BENCH_FLOOD\";"
                  " touch \"$QV_BENCH_FLOOD.$$.done\"; fi\n");
    }

    QString root() const { return m_root.path(); }
    QString folder() const { return m_root.filePath(QStringLiteral("work")); }
    QString config() const { return m_root.filePath(QStringLiteral("config/QuorvantelOne-Dev")); }
    QString data() const { return m_root.filePath(QStringLiteral("data/QuorvantelOne-Dev")); }

    // Tabs side by side in one workspace, the first one shown.
    void restore(const QList<QList<Pane>>& tabs)
    {
        QJsonArray records;
        QJsonArray tabList;
        for (const QList<Pane>& panes : tabs) {
            QJsonArray leaves;
            QJsonArray sizes;
            for (Pane pane : panes) {
                const QString id = newID();
                QJsonObject payload{{QStringLiteral("id"), id}, {QStringLiteral("workspaceID"), folder()}};
                QString kind;
                switch (pane) {
                case Pane::terminal:
                    kind = QStringLiteral("terminal");
                    payload.insert(QStringLiteral("agent"), QStringLiteral("shell"));
                    payload.insert(QStringLiteral("currentDirectory"), folder());
                    break;
                case Pane::files:
                    kind = QStringLiteral("files");
                    payload.insert(QStringLiteral("expandedPaths"), QJsonArray{});
                    payload.insert(QStringLiteral("openDocumentPaths"), QJsonArray{QStringLiteral("notes.txt")});
                    payload.insert(QStringLiteral("selectedDocumentPath"), QStringLiteral("notes.txt"));
                    break;
                case Pane::thread:
                    kind = QStringLiteral("thread");
                    payload.insert(QStringLiteral("draft"), QString());
                    payload.insert(QStringLiteral("thread"),
                                   QJsonObject{{QStringLiteral("createdAt"), QStringLiteral("2026-01-01T00:00:00Z")},
                                               {QStringLiteral("id"), newID()},
                                               {QStringLiteral("items"), QJsonArray{}},
                                               {QStringLiteral("mode"), QStringLiteral("acceptEdits")},
                                               {QStringLiteral("places"), QJsonArray{}},
                                               {QStringLiteral("plan"), false},
                                               {QStringLiteral("provider"), QStringLiteral("claude")},
                                               {QStringLiteral("providerOptions"), QJsonArray{}},
                                               {QStringLiteral("status"), QStringLiteral("idle")},
                                               {QStringLiteral("title"), QStringLiteral("New chat")},
                                               {QStringLiteral("updatedAt"), QStringLiteral("2026-01-01T00:00:00Z")},
                                               {QStringLiteral("usage"),
                                                QJsonObject{{QStringLiteral("costUsd"), 0},
                                                            {QStringLiteral("inputTokens"), 0},
                                                            {QStringLiteral("outputTokens"), 0}}}});
                    break;
                }
                records.append(QJsonObject{{QStringLiteral("kind"), kind}, {QStringLiteral("payload"), payload}});
                leaves.append(QJsonObject{{QStringLiteral("id"), newID()}, {QStringLiteral("kind"), QStringLiteral("leaf")},
                                          {QStringLiteral("paneID"), id}});
                sizes.append(1.0 / double(panes.size()));
            }
            const QJsonObject root = leaves.size() == 1
                ? leaves.first().toObject()
                : QJsonObject{{QStringLiteral("axis"), QStringLiteral("vertical")}, {QStringLiteral("children"), leaves},
                              {QStringLiteral("id"), newID()}, {QStringLiteral("kind"), QStringLiteral("split")},
                              {QStringLiteral("sizes"), sizes}};
            tabList.append(QJsonObject{{QStringLiteral("focusedPaneID"), leaves.first().toObject().value(QStringLiteral("paneID"))},
                                       {QStringLiteral("id"), newID()},
                                       {QStringLiteral("root"), root},
                                       {QStringLiteral("workspaceID"), folder()}});
        }
        const QJsonObject session{
            {QStringLiteral("activeTabByWorkspace"),
             QJsonObject{{folder(), tabList.first().toObject().value(QStringLiteral("id"))}}},
            {QStringLiteral("panes"), records},
            {QStringLiteral("savedAt"), QStringLiteral("2026-01-01T00:00:00Z")},
            {QStringLiteral("schemaVersion"), 1},
            {QStringLiteral("tabs"), tabList}};
        writeFile(data() + QStringLiteral("/session.json"), QJsonDocument(session).toJson());
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QVONE_FLAVOR"), QStringLiteral("dev"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), root());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        return env;
    }

private:
    QTemporaryDir m_root;
};

// Hears every window the X server maps.
class MapWatch {
public:
    MapWatch()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ok = true;
    }
    ~MapWatch() { xcb_disconnect(m_connection); }
    bool ok() const { return m_ok; }

    void drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_connection))
            free(e);
    }

    // Waits for a window other than an override-redirect one to be mapped; false after `ms`.
    bool waitForMap(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (clock.elapsed() < ms) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_connection)) {
                const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY
                    && !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
                free(e);
                if (mapped)
                    return true;
            }
            ::poll(&fd, 1, int(std::max<qint64>(1, ms - clock.elapsed())));
        }
        return false;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    bool m_ok = false;
};

void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Milliseconds from the start of `program` to its first mapped window; negative when none
// comes within 20 s.
double launchToMap(MapWatch& watch, const QString& program, const QProcessEnvironment& env)
{
    watch.drain();
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    const bool mapped = watch.waitForMap(20000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    stop(process);
    return mapped ? ms : -1;
}

// The app restoring 2 tabs of 4 panes, and a bare Controls window, launched in turns.
void BM_LaunchToMappedWindowAgainstBareControls(benchmark::State& state)
{
    MapWatch watch;
    if (!watch.ok()) {
        state.SkipWithError("no X display: run under Xvfb");
        return;
    }
    AppHome home;
    home.restore({{AppHome::Pane::terminal, AppHome::Pane::files},
                  {AppHome::Pane::terminal, AppHome::Pane::thread}});
    const QString app = binDir() + QStringLiteral("/quorvantel-one");
    const QString bare = binDir() + QStringLiteral("/bench_bare_controls_window");
    // The first launches warm the disk cache and the shader caches of both.
    launchToMap(watch, bare, home.environment());
    launchToMap(watch, app, home.environment());
    std::vector<double> apps, bares;
    for (auto _ : state) {
        const double b = launchToMap(watch, bare, home.environment());
        const double a = launchToMap(watch, app, home.environment());
        if (a < 0 || b < 0) {
            state.SkipWithError("a window never appeared");
            return;
        }
        bares.push_back(b);
        apps.push_back(a);
        state.SetIterationTime(a / 1000);
    }
    state.counters["app_ms"] = median(apps);
    state.counters["bare_ms"] = median(bares);
    state.counters["ratio"] = median(apps) / median(bares);
}
BENCHMARK(BM_LaunchToMappedWindowAgainstBareControls)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1; // utime, stime
}

long residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Idle CPU of the app left alone over 10 s with the same restored layout, once its carets
// rest: percent of one core.
void BM_IdleCpuOverTenSeconds(benchmark::State& state)
{
    MapWatch watch;
    if (!watch.ok()) {
        state.SkipWithError("no X display: run under Xvfb");
        return;
    }
    AppHome home;
    home.restore({{AppHome::Pane::terminal, AppHome::Pane::files},
                  {AppHome::Pane::terminal, AppHome::Pane::thread}});
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(home.environment());
        app.setStandardErrorFile(QProcess::nullDevice());
        app.start(binDir() + QStringLiteral("/quorvantel-one"), {});
        if (!watch.waitForMap(20000)) {
            state.SkipWithError("the window never appeared");
            return;
        }
        QThread::sleep(8);
        const long before = cpuTicks(app.processId());
        QThread::sleep(10);
        const long after = cpuTicks(app.processId());
        state.counters["cpu_percent"] = 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / 10.0;
        stop(app);
    }
}
BENCHMARK(BM_IdleCpuOverTenSeconds)->Iterations(1)->Unit(benchmark::kSecond);

// Resident memory the process holds once `panes` terminal panes (4 to a tab) have each
// printed `file` after a few seconds: the kilobytes before the floods and after.
struct FloodRss {
    long freshKilobytes = -1;
    long afterKilobytes = -1;
};

FloodRss floodedPanes(MapWatch& watch, int panes, const QByteArray& text, int repeats)
{
    AppHome home;
    QList<QList<AppHome::Pane>> tabs;
    for (int i = 0; i < panes; ++i) {
        if (i % 4 == 0)
            tabs.append(QList<AppHome::Pane>{});
        tabs.last().append(AppHome::Pane::terminal);
    }
    home.restore(tabs);
    const QString file = home.root() + QStringLiteral("/flood.txt");
    writeFile(file, text);
    QStringList cats;
    for (int i = 0; i < repeats; ++i)
        cats << file;
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("QV_BENCH_FLOOD"), file);
    env.insert(QStringLiteral("QV_BENCH_FLOOD_DELAY"), QStringLiteral("12"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setStandardErrorFile(QProcess::nullDevice());
    app.start(binDir() + QStringLiteral("/quorvantel-one"), {});
    FloodRss rss;
    if (!watch.waitForMap(20000))
        return rss;
    // Fresh: the window has settled and its stores have loaded; the shells still wait.
    QThread::sleep(10);
    rss.freshKilobytes = residentKilobytes(app.processId());
    QElapsedTimer clock;
    clock.start();
    const auto done = [&] {
        return QDir(home.root()).entryList({QStringLiteral("flood.txt.*.done")}, QDir::Files).size();
    };
    while (done() < panes && clock.elapsed() < 180000)
        QThread::msleep(200);
    if (done() < panes)
        return {};
    // The terminals parse what the reader still holds, then the flood's end trims the heaps.
    QThread::sleep(5);
    rss.afterKilobytes = residentKilobytes(app.processId());
    stop(app);
    return rss;
}

// One pane after a 52 MB colourful flood, minus the same pane fresh.
void BM_RssOfOnePaneAfterA52MBFlood(benchmark::State& state)
{
    MapWatch watch;
    if (!watch.ok()) {
        state.SkipWithError("no X display: run under Xvfb");
        return;
    }
    const QByteArray text = colourfulText(52ll << 20);
    for (auto _ : state) {
        const FloodRss rss = floodedPanes(watch, 1, text, 1);
        if (rss.afterKilobytes < 0) {
            state.SkipWithError("the flood never ended");
            return;
        }
        state.counters["fresh_MB"] = double(rss.freshKilobytes) / 1024;
        state.counters["after_MB"] = double(rss.afterKilobytes) / 1024;
        state.counters["growth_MB"] = double(rss.afterKilobytes - rss.freshKilobytes) / 1024;
    }
}
BENCHMARK(BM_RssOfOnePaneAfterA52MBFlood)->Iterations(1)->Unit(benchmark::kSecond);

// Ten panes, each having printed more colourful lines than its default scrollback keeps.
void BM_RssOfTenPanesWithFullScrollback(benchmark::State& state)
{
    MapWatch watch;
    if (!watch.ok()) {
        state.SkipWithError("no X display: run under Xvfb");
        return;
    }
    const QByteArray text = colourfulText(1ll << 20); // about 6000 lines
    for (auto _ : state) {
        const FloodRss rss = floodedPanes(watch, 10, text, 1);
        if (rss.afterKilobytes < 0) {
            state.SkipWithError("the panes never finished printing");
            return;
        }
        state.counters["process_MB"] = double(rss.afterKilobytes) / 1024;
        state.counters["fresh_MB"] = double(rss.freshKilobytes) / 1024;
    }
}
BENCHMARK(BM_RssOfTenPanesWithFullScrollback)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
