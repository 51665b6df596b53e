// The helper bridge with real child processes: stand-in xcrun and npx programs, the fake
// helper as a process of its own, and /proc read to see what was signalled and what is left.
#include "panes/simulator/SimulatorBridge.h"
#include "panes/simulator/SimulatorProcess.h"

#include "FakeSimulatorHelper.h"
#include "base/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using namespace std::chrono_literals;

namespace {

const QString kStandins = QStringLiteral(QV_SIMULATOR_STANDINS);
// Used both as the pinned version in options() and as the recorded consent. The expected npx
// arguments spell it out again, so a change here has to be made there as well.
const QString kVersion = QStringLiteral("0.1.47");

// A zombie counts as gone: a killed process keeps its /proc entry until its parent reaps it, and a
// plain check for the entry would report it as still running. A status file that cannot be opened
// also means gone.
bool processExists(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    return !status.readAll().contains("State:\tZ");
}

// Waits in real time, not on the fixture's fake clock, because the death of a signalled process is
// up to the system. Returns false if the process is still there after the given time.
bool waitGone(pid_t pid, std::chrono::milliseconds within = 5s)
{
    QElapsedTimer timer;
    timer.start();
    while (processExists(pid)) {
        if (timer.elapsed() > within.count())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Pids of live processes whose command line holds every one of these arguments.
QList<pid_t> processesWith(const QList<QByteArray>& arguments)
{
    // Each argument has to match a whole entry of the command line, not a part of one. Folders
    // whose name is no number are skipped, and so is a process that ends between the listing and
    // the read.
    QList<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        if (!ok || !processExists(pid))
            continue;
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> argv = file.readAll().split('\0');
        bool all = true;
        for (const QByteArray& a : arguments)
            all = all && argv.contains(a);
        if (all)
            found.append(pid);
    }
    return found;
}

// The name is built from the UDID, so a device B appears in error messages as "iPhone B".
SimulatorDevice device(const QString& udid, bool booted = true)
{
    return SimulatorDevice{udid, QStringLiteral("iPhone ") + udid, QStringLiteral("iOS 18.2"), booted, true};
}

class SimulatorBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path();
        ::chmod(QFile::encodeName(m_root).constData(), 0700);
        m_runtime = m_root + QStringLiteral("/runtime");
        QDir().mkpath(m_runtime);
        ::chmod(QFile::encodeName(m_runtime).constData(), 0700);
        m_prefs = std::make_unique<Preferences>(m_root + QStringLiteral("/preferences.json"));
        // Consent is stored as the version it was given for. It is in place from the start so that
        // the tests can go straight to launching; the consent test removes it first.
        m_prefs->setText(QString::fromLatin1(SimulatorBridge::kConsentKey), kVersion);
        for (const auto& [name, value] : std::initializer_list<std::pair<const char*, QString>>{
                 {"QVONE_TEST_FAKE_HELPER", QStringLiteral(QV_FAKE_SERVE_SIM)},
                 {"QVONE_TEST_HELPER_PIDS", m_root + QStringLiteral("/helper-pids")},
                 {"QVONE_TEST_NPX_LOG", m_root + QStringLiteral("/npx.log")},
                 {"QVONE_TEST_XCRUN_LOG", m_root + QStringLiteral("/xcrun.log")},
                 {"QVONE_TEST_GUARD_LOG", m_root + QStringLiteral("/guard.log")}})
            qputenv(name, value.toUtf8());
        for (const char* name : {"QVONE_TEST_NPX_MODE", "QVONE_TEST_BOOT_DELAY", "QVONE_TEST_BOOT_STATUS",
                                 "QVONE_FAKE_HELPER_DELAY_MS", "QVONE_FAKE_HELPER_NO_STATE", "QVONE_FAKE_HELPER_STATUS"})
            qunsetenv(name);
    }

    void TearDown() override
    {
        // Ends helpers that a test left running, some of them on purpose, such as the one that
        // never announces itself. The pids come from the helpers' own list, so this works even
        // where the bridge never learned of them.
        for (pid_t pid : helperPids())
            ::kill(pid, SIGKILL);
        // These were forked by the test program itself, so they also have to be reaped, or they
        // would stay as zombies.
        for (pid_t pid : m_strangers) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        EXPECT_EQ(read(QStringLiteral("guard.log")), QByteArray()) << "an npx other than the stand-in ran";
    }

    SimulatorBridge::Options options()
    {
        SimulatorBridge::Options o;
        o.helperVersion = kVersion;
        o.preferences = m_prefs.get();
        o.runtimeFolder = m_runtime;
        o.xcrun = kStandins + QStringLiteral("/bin/xcrun");
        o.loginShell = QStringLiteral("/bin/sh");
        // Polls advance the fake clock by their interval and really wait a little, so the
        // helper's state file appears after a few polls and the 30 s pass in moments.
        o.clock.now = [this] { return m_now; };
        // A wait of 300 ms moves the fake clock by 300 ms but takes about 20 ms. The full 30 s
        // therefore take 100 polls and roughly 2 s, while a real helper process still gets time to
        // start.
        o.clock.sleep = [this](std::chrono::milliseconds d) {
            m_now += d;
            ++m_polls;
            QThread::msleep(20);
        };
        return o;
    }

    // Calls ensureHelper() on the current thread and returns its result, so m_phases is complete
    // when this returns; it is cleared first and holds the phases of the latest call only. Passing
    // no npx selects the form that goes through the login shell. whileStarting runs inside the
    // report of startingHelper, which lets a test act in the middle of an attach.
    SimulatorBridge::Result attach(SimulatorBridge& bridge, const SimulatorDevice& d,
                                   std::optional<QString> npx = kStandins + QStringLiteral("/bin/npx"),
                                   SimulatorBridge::CancelFlag cancel = {}, std::function<void()> whileStarting = {})
    {
        m_phases.clear();
        // The guard folder comes before the system's, so an npx looked up on this PATH instead of
        // taken from the given path would be noticed: TearDown expects the guard's log to be
        // empty.
        const QString loginPATH = kStandins + QStringLiteral("/guard:/usr/bin:/bin");
        return bridge.ensureHelper(d, npx, loginPATH, [&](SimulatorBridge::Phase p) {
            m_phases.append(p);
            if (p == SimulatorBridge::Phase::startingHelper && whileStarting)
                whileStarting();
        }, cancel);
    }

    QByteArray read(const QString& name) const
    {
        QFile f(m_root + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // One pid per line. The list may still name helpers that have ended since, so a test that
    // cares checks with processExists() or waitGone().
    QList<pid_t> helperPids() const
    {
        QList<pid_t> pids;
        for (const QByteArray& line : read(QStringLiteral("helper-pids")).split('\n'))
            if (!line.isEmpty())
                pids.append(pid_t(line.toInt()));
        return pids;
    }

    // Has to match the place where the bridge looks for a helper's state, or the forged files
    // would simply go unseen.
    QString statePath(const QString& udid) const { return m_runtime + QStringLiteral("/serve-sim/server-") + udid + QStringLiteral(".json"); }

    // Forges the state a helper would leave, replacing any earlier one. The mode is set after
    // writing so that the umask cannot alter it; one test depends on the file being writable by
    // others.
    void writeState(const QString& udid, const QByteArray& json, mode_t mode = 0600)
    {
        QDir().mkpath(m_runtime + QStringLiteral("/serve-sim"));
        ::chmod(QFile::encodeName(m_runtime + QStringLiteral("/serve-sim")).constData(), 0700);
        QFile f(statePath(udid));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
        f.close();
        ::chmod(QFile::encodeName(statePath(udid)).constData(), mode);
    }

    // A `sleep` of our own, or run as nobody; ended in TearDown.
    pid_t stranger(bool asNobody)
    {
        const pid_t pid = ::fork();
        // The child must never return into the test code. If exec fails it leaves through _exit,
        // which skips the destructors and the rest of the tests that it inherited with the fork.
        if (pid == 0) {
            if (asNobody)
                ::execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sleep", "60", nullptr);
            else
                ::execl("/bin/sleep", "sleep", "60", nullptr);
            ::_exit(127);
        }
        m_strangers.append(pid);
        // Until exec has happened /proc still shows us.
        for (int i = 0; i < 400; ++i) {
            // Looks at the first argument only. For the nobody form that is setpriv until the
            // second exec, so seeing sleep also means that the user has been changed. Gives up
            // after 400 rounds of 5 ms, about 2 s.
            QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (f.open(QIODevice::ReadOnly) && f.readAll().split('\0').value(0).endsWith("sleep"))
                break;
            QThread::msleep(5);
        }
        return pid;
    }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_runtime;
    std::unique_ptr<Preferences> m_prefs;
    // Moves only through options().clock.sleep and keeps its value from one attach to the next.
    std::chrono::steady_clock::time_point m_now{};
    // Counts the waits over the whole test, not per attach.
    int m_polls = 0;
    QList<SimulatorBridge::Phase> m_phases;
    QList<pid_t> m_strangers;
};

using Phase = SimulatorBridge::Phase;

} // namespace

TEST(SimulatorEndpointsTest, OnlyPlainLoopbackURLsOnOnePortMakeEndpoints)
{
    struct Row {
        const char* what;
        // The pid may later be sent a signal, so 0, which kill() takes as the caller's own process
        // group, and 1, the init process, are refused.
        qint32 pid;
        // Wider than a port so that a value like 65536 arrives unchanged and is refused, rather
        // than wrapping round to 0.
        qint64 port;
        const char* url;
        const char* stream;
        const char* ws;
        bool accepted;
    };
    const Row rows[] = {
        {"plain 127.0.0.1", 4242, 3100, "http://127.0.0.1:3100", "http://127.0.0.1:3100/stream", "ws://127.0.0.1:3100/ws", true},
        {"LOCALHOST in capitals", 4242, 3100, "http://LOCALHOST:3100", "http://localhost:3100/s", "WS://LocalHost:3100/ws", true},
        {"bracketed IPv6", 4242, 3100, "http://[::1]:3100/", "http://[::1]:3100/s", "ws://[::1]:3100/ws", true},
        {"https base", 4242, 3100, "https://127.0.0.1:3100", "http://127.0.0.1:3100/s", "ws://127.0.0.1:3100/ws", false},
        {"wss control", 4242, 3100, "http://127.0.0.1:3100", "http://127.0.0.1:3100/s", "wss://127.0.0.1:3100/ws", false},
        {"unspecified address", 4242, 3100, "http://0.0.0.0:3100", "http://0.0.0.0:3100/s", "ws://0.0.0.0:3100/ws", false},
        {"LAN host", 4242, 3100, "http://192.168.1.20:3100", "http://192.168.1.20:3100/s", "ws://192.168.1.20:3100/ws", false},
        {"no explicit port", 4242, 80, "http://127.0.0.1", "http://127.0.0.1/s", "ws://127.0.0.1/ws", false},
        {"port differs from the file's", 4242, 3100, "http://127.0.0.1:3101", "http://127.0.0.1:3101/s", "ws://127.0.0.1:3101/ws", false},
        {"hosts differ", 4242, 3100, "http://localhost:3100", "http://127.0.0.1:3100/s", "ws://localhost:3100/ws", false},
        {"pid 0", 0, 3100, "http://127.0.0.1:3100", "http://127.0.0.1:3100/s", "ws://127.0.0.1:3100/ws", false},
        {"pid 1", 1, 3100, "http://127.0.0.1:3100", "http://127.0.0.1:3100/s", "ws://127.0.0.1:3100/ws", false},
        {"port 0", 4242, 0, "http://127.0.0.1:0", "http://127.0.0.1:0/s", "ws://127.0.0.1:0/ws", false},
        {"port 65536", 4242, 65536, "http://127.0.0.1:65536", "http://127.0.0.1:65536/s", "ws://127.0.0.1:65536/ws", false},
        {"no scheme", 4242, 3100, "127.0.0.1:3100", "http://127.0.0.1:3100/s", "ws://127.0.0.1:3100/ws", false},
    };
    for (const Row& row : rows) {
        const SimulatorHelperState state{row.pid, row.port, QStringLiteral("D"), QString::fromLatin1(row.url),
                                         QString::fromLatin1(row.stream), QString::fromLatin1(row.ws)};
        const auto endpoints = SimulatorEndpoints::fromHelperState(state);
        EXPECT_EQ(endpoints.has_value(), row.accepted) << row.what;
        if (endpoints) {
            EXPECT_EQ(endpoints->helperPID, row.pid) << row.what;
            EXPECT_EQ(endpoints->streamURL, QUrl(QString::fromLatin1(row.stream))) << row.what;
        }
    }
}

TEST(SimulatorEndpointsTest, StateFilesDecodeOnlyWithEveryKeyOfItsType)
{
    // Holds all the required keys but pid and leaves out the opening brace, so each line below
    // differs only in what it says about pid. The first one also shows that an unknown key does no
    // harm.
    const char* base = R"("port":3100,"device":"D","url":"http://127.0.0.1:3100","streamUrl":"http://127.0.0.1:3100/s","wsUrl":"ws://127.0.0.1:3100/w")";
    EXPECT_TRUE(SimulatorHelperState::decode(QByteArray("{\"pid\":42,") + base + ",\"extra\":[1]}"));
    EXPECT_FALSE(SimulatorHelperState::decode(QByteArray("{") + base + "}")) << "pid missing";
    EXPECT_FALSE(SimulatorHelperState::decode(QByteArray("{\"pid\":\"42\",") + base + "}")) << "pid as text";
    EXPECT_FALSE(SimulatorHelperState::decode(QByteArray("{\"pid\":42.5,") + base + "}")) << "fractional pid";
    EXPECT_FALSE(SimulatorHelperState::decode("not json"));
    EXPECT_FALSE(SimulatorHelperState::decode("[1,2]"));
}

TEST(SimulatorBridgeErrorTest, EveryFailureReadsAsASentence)
{
    EXPECT_EQ(SimulatorBridgeError::bootFailed(QStringLiteral("iPhone 16")).message(),
              QStringLiteral("iPhone 16 didn't finish booting. Try again, or boot it once in Simulator.app."));
    // Without a reason the sentence ends after "started". With one, a colon and the reason follow,
    // and the reason has to bring its own full stop, as the next check shows.
    EXPECT_EQ(SimulatorBridgeError::launchFailed({}).message(), QStringLiteral("The serve-sim streaming helper could not be started."));
    EXPECT_EQ(SimulatorBridgeError::launchFailed(QStringLiteral("npx serve-sim exited with status 1.")).message(),
              QStringLiteral("The serve-sim streaming helper could not be started: npx serve-sim exited with status 1."));
    EXPECT_EQ(SimulatorBridgeError::neverReady().message(),
              QStringLiteral("The streaming helper started but never began serving. It may be incompatible with this Xcode version."));
    EXPECT_EQ(SimulatorBridgeError::consentNeeded(kVersion).message(),
              QStringLiteral("Streaming uses the serve-sim helper 0.1.47 from the npm registry. It is downloaded and run on this computer."));
}

TEST_F(SimulatorBridgeTest, WithoutConsentNothingRunsAndOnceGivenThePinnedHelperIsLaunched)
{
    m_prefs->remove(QString::fromLatin1(SimulatorBridge::kConsentKey));
    SimulatorBridge bridge(options());
    // The device is not booted, so going ahead without consent would show up in the xcrun log as
    // well as in npx's; both are expected to be empty.
    auto result = attach(bridge, device(QStringLiteral("U1"), false));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), SimulatorBridgeError::consentNeeded(kVersion));
    EXPECT_TRUE(m_phases.isEmpty());
    EXPECT_EQ(read(QStringLiteral("xcrun.log")) + read(QStringLiteral("npx.log")), QByteArray());

    bridge.giveConsent();
    EXPECT_EQ(m_prefs->textValue(QString::fromLatin1(SimulatorBridge::kConsentKey)), kVersion);
    result = attach(bridge, device(QStringLiteral("U1"), false));
    ASSERT_TRUE(result) << qPrintable(result.error().message());
    EXPECT_EQ(m_phases, (QList<Phase>{Phase::booting, Phase::startingHelper}));
    EXPECT_EQ(read(QStringLiteral("xcrun.log")), QByteArray("xcrun [simctl] [bootstatus] [U1] [-b]\n"));
    EXPECT_EQ(read(QStringLiteral("npx.log")),
              QByteArray("npx [--yes] [serve-sim@0.1.47] [U1] [--detach] [--quiet]\nTMPDIR=") + m_runtime.toUtf8() + "\n");
    EXPECT_GT(m_polls, 0);
    bridge.stopOwnedHelper();
}

TEST_F(SimulatorBridgeTest, OwnershipFollowsWhoLaunchedTheHelper)
{
    // Found serving: used, not owned; a 404 still counts as an answer.
    test::FakeSimulatorHelper serving;
    serving.setStatus(404);
    ASSERT_TRUE(serving.listen());
    // The fake helper lives in the test program, so the state names the program's own pid. It has
    // to be a live process of this user, or the bridge would not reuse the helper.
    writeState(QStringLiteral("FOUND"), serving.stateJSON(QStringLiteral("FOUND"), ::getpid()));
    SimulatorBridge bridge(options());
    auto found = attach(bridge, device(QStringLiteral("FOUND")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->helperPID, ::getpid());
    EXPECT_TRUE(m_phases.isEmpty()) << "a booted device that is served reports no phase";
    EXPECT_FALSE(bridge.ownedHelper());
    EXPECT_GE(serving.requests(), 1);
    EXPECT_EQ(read(QStringLiteral("npx.log")), QByteArray());

    // Launched: owned.
    auto a = attach(bridge, device(QStringLiteral("A")));
    ASSERT_TRUE(a) << qPrintable(a.error().message());
    EXPECT_EQ(m_phases, QList<Phase>{Phase::startingHelper});
    // Ownership is the pid together with the device, which is what stopping needs to find both the
    // process and its state file.
    EXPECT_EQ(bridge.ownedHelper(), (SimulatorOwnedHelper{a->helperPID, QStringLiteral("A")}));
    EXPECT_TRUE(processExists(a->helperPID));

    // Re-attaching while it serves reuses it and keeps it owned.
    auto again = attach(bridge, device(QStringLiteral("A")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->helperPID, a->helperPID);
    EXPECT_EQ(bridge.ownedHelper()->pid, a->helperPID);

    // A relaunch for the same device stops the older helper.
    QFile::remove(statePath(QStringLiteral("A")));
    // With its state file gone the running helper can no longer be found, so the bridge launches
    // another. It still remembers the pid of the old one and has to end it, or two helpers would
    // serve the same device.
    auto relaunched = attach(bridge, device(QStringLiteral("A")));
    ASSERT_TRUE(relaunched);
    EXPECT_NE(relaunched->helperPID, a->helperPID);
    EXPECT_TRUE(waitGone(a->helperPID)) << "the older helper of the device was left running";
    EXPECT_EQ(bridge.ownedHelper()->pid, relaunched->helperPID);

    // Device B stops A's helper first, even when B then fails to boot.
    qputenv("QVONE_TEST_BOOT_STATUS", "1");
    // The helper for A goes before the boot of B is tried, so after the failure neither device has
    // one: the process has ended, its file is removed and nothing is owned.
    auto b = attach(bridge, device(QStringLiteral("B"), false));
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error(), SimulatorBridgeError::bootFailed(QStringLiteral("iPhone B")));
    EXPECT_TRUE(waitGone(relaunched->helperPID));
    EXPECT_FALSE(QFile::exists(statePath(QStringLiteral("A"))));
    EXPECT_FALSE(bridge.ownedHelper());

    // Nothing owned: stopping does nothing.
    bridge.stopOwnedHelper();
    EXPECT_FALSE(bridge.ownedHelper());
}

TEST_F(SimulatorBridgeTest, StopOwnedHelperEndsTheProcessAndRemovesItsFile)
{
    SimulatorBridge bridge(options());
    auto a = attach(bridge, device(QStringLiteral("S")));
    ASSERT_TRUE(a);
    bridge.stopOwnedHelper();
    // Polled rather than checked at once, because this allows a signalled process a moment to end.
    EXPECT_TRUE(waitGone(a->helperPID));
    EXPECT_FALSE(QFile::exists(statePath(QStringLiteral("S"))));
    EXPECT_FALSE(bridge.ownedHelper());
}

TEST_F(SimulatorBridgeTest, ACancelDuringTheWaitStopsWhatItLaunchedAndOwnsNothing)
{
    // Spans several of the 20 ms polls, so the cancel comes before the helper has made itself
    // known and its pid can be read.
    qputenv("QVONE_FAKE_HELPER_DELAY_MS", "150");
    SimulatorBridge bridge(options());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The flag is raised from within the report of startingHelper. One helper is launched all the
    // same, so the bridge has to learn its pid in order to stop it; returning at once would leave
    // it running with no owner.
    auto result = attach(bridge, device(QStringLiteral("C")), kStandins + QStringLiteral("/bin/npx"), cancel,
                         [&] { cancel->store(true); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SimulatorBridgeError::Kind::cancelled);
    ASSERT_EQ(helperPids().size(), 1);
    EXPECT_TRUE(waitGone(helperPids().first())) << "the cancelled attach left its helper running";
    EXPECT_FALSE(QFile::exists(statePath(QStringLiteral("C"))));
    EXPECT_FALSE(bridge.ownedHelper());
}

TEST_F(SimulatorBridgeTest, AHelperThatNeverAnnouncesItselfIsNeverReadyAndNotSignalled)
{
    // The helper runs but writes no state file, so the bridge never learns a pid. The process is
    // left for TearDown, which finds it through the helpers' own list.
    qputenv("QVONE_FAKE_HELPER_NO_STATE", "1");
    SimulatorBridge bridge(options());
    auto result = attach(bridge, device(QStringLiteral("N")));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), SimulatorBridgeError::neverReady());
    EXPECT_EQ(m_polls, 100) << "30 s of 0.3 s polls on the fake clock";
    ASSERT_EQ(helperPids().size(), 1);
    EXPECT_TRUE(processExists(helperPids().first())) << "no pid was known, so nothing may be signalled";
    EXPECT_FALSE(bridge.ownedHelper());
}

TEST_F(SimulatorBridgeTest, HostileStateFilesAndStrangersAreNeverReusedNorSignalled)
{
    test::FakeSimulatorHelper serving;
    ASSERT_TRUE(serving.listen());
    SimulatorBridge bridge(options());
    // Changing a file's owner and starting a process as another user both need root, so that part
    // is left out for an ordinary user.
    const bool root = ::getuid() == 0;

    // A symlinked state file, even to a file that would serve, is no state.
    const QString real = m_root + QStringLiteral("/elsewhere.json");
    {
        // The inner block closes the file at its end, so the content is on disk before the link to
        // it is read.
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(serving.stateJSON(QStringLiteral("L"), ::getpid()));
    }
    QDir().mkpath(m_runtime + QStringLiteral("/serve-sim"));
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(statePath(QStringLiteral("L"))).constData()), 0);
    EXPECT_FALSE(bridge.readHelperState(QStringLiteral("L")));

    // Writable by others: no state.
    writeState(QStringLiteral("W"), serving.stateJSON(QStringLiteral("W"), ::getpid()), 0622);
    EXPECT_FALSE(bridge.readHelperState(QStringLiteral("W")));
    // The same content with mode 0600 is accepted, which shows that the refusal above came from
    // the mode alone.
    writeState(QStringLiteral("W"), serving.stateJSON(QStringLiteral("W"), ::getpid()), 0600);
    EXPECT_TRUE(bridge.readHelperState(QStringLiteral("W")));

    if (root) {
        // Owned by nobody: no state.
        writeState(QStringLiteral("O"), serving.stateJSON(QStringLiteral("O"), ::getpid()));
        ASSERT_EQ(::chown(QFile::encodeName(statePath(QStringLiteral("O"))).constData(), 65534, 65534), 0);
        EXPECT_FALSE(bridge.readHelperState(QStringLiteral("O")));

        // A serving state naming another user's process is not reused: a new helper is launched,
        // and the stranger is never signalled.
        const pid_t nobody = stranger(true);
        // The server named here does answer, so the owner of the process is the only reason left
        // not to reuse this state.
        writeState(QStringLiteral("P"), serving.stateJSON(QStringLiteral("P"), nobody));
        EXPECT_FALSE(SimulatorBridge::isOurLiveProcess(nobody));
        auto launched = attach(bridge, device(QStringLiteral("P")));
        ASSERT_TRUE(launched);
        EXPECT_NE(launched->helperPID, nobody);
        EXPECT_EQ(m_phases, QList<Phase>{Phase::startingHelper});
        bridge.stopOwnedHelper();
        // Called directly with the stranger's pid, to show that stopHelper() makes its own check
        // and does not leave it to the caller.
        bridge.stopHelper(nobody, QStringLiteral("P"));
        EXPECT_TRUE(processExists(nobody));
    }

    // Our own unrelated process named by a state file that never serves: when the wait gives up
    // the file goes, the process stays.
    qputenv("QVONE_FAKE_HELPER_NO_STATE", "1");
    const pid_t ours = stranger(false);
    // Replaces the port throughout the text, in the number and in the URLs alike, so the state
    // stays consistent but points away from the fake server. The helper launched meanwhile writes
    // no state, so this file is not overwritten and the wait runs to its end.
    writeState(QStringLiteral("Q"), serving.stateJSON(QStringLiteral("Q"), ours).replace(
                                         QByteArray::number(serving.port()), "1"));
    auto never = attach(bridge, device(QStringLiteral("Q")));
    ASSERT_FALSE(never);
    EXPECT_EQ(never.error(), SimulatorBridgeError::neverReady());
    EXPECT_FALSE(QFile::exists(statePath(QStringLiteral("Q"))));
    EXPECT_TRUE(processExists(ours)) << "a process that is not our helper was signalled";

    // A UDID that reads as an option never reaches a child.
    auto dashed = attach(bridge, device(QStringLiteral("-rf"), false));
    ASSERT_FALSE(dashed);
    EXPECT_EQ(dashed.error().kind, SimulatorBridgeError::Kind::helperLaunchFailed);
    EXPECT_FALSE(read(QStringLiteral("xcrun.log")).contains("-rf"));
    EXPECT_FALSE(read(QStringLiteral("npx.log")).contains("-rf"));
}

TEST_F(SimulatorBridgeTest, BoundsEndToolsThatNeverExit)
{
    auto o = options();
    o.bootBound = 400ms;
    o.launchBound = 400ms;
    SimulatorBridge bridge(o);

    qputenv("QVONE_TEST_BOOT_DELAY", "987.25");
    auto boot = attach(bridge, device(QStringLiteral("T"), false));
    ASSERT_FALSE(boot);
    EXPECT_EQ(boot.error(), SimulatorBridgeError::bootFailed(QStringLiteral("iPhone T")));
    EXPECT_TRUE(processesWith({"sleep", "987.25"}).isEmpty()) << "the boot command's group was left running";
    qunsetenv("QVONE_TEST_BOOT_DELAY");

    qputenv("QVONE_TEST_NPX_MODE", "hang");
    // The device counts as booted from here on, so xcrun is not needed and only the launch limit
    // is at work.
    auto hung = attach(bridge, device(QStringLiteral("T")));
    ASSERT_FALSE(hung);
    EXPECT_EQ(hung.error(), SimulatorBridgeError::launchFailed(QStringLiteral("npx did not finish in time.")));
    EXPECT_TRUE(processesWith({"sleep", "1013.75"}).isEmpty()) << "npx's group was left running";

    // A helper left on npx's standard output stalls nothing.
    qputenv("QVONE_TEST_NPX_MODE", "keep-stdout");
    QElapsedTimer timer;
    timer.start();
    auto kept = attach(bridge, device(QStringLiteral("T")));
    // The helper holds npx's standard output open for as long as it lives. Success within the 400
    // ms launch limit means that the bridge goes by the exit of npx and does not wait for that
    // output to close.
    ASSERT_TRUE(kept) << qPrintable(kept.error().message());
    EXPECT_TRUE(processExists(kept->helperPID));
    bridge.stopOwnedHelper();
    EXPECT_TRUE(waitGone(kept->helperPID));
}

TEST_F(SimulatorBridgeTest, TheLoginShellFormPassesTheUDIDAsOneArgument)
{
    // The login shell's start-up file puts the stand-in npx first, as a user's would put theirs.
    const QString home = m_root + QStringLiteral("/home");
    QDir().mkpath(home);
    const auto profile = [&](const QByteArray& path) {
        QFile f(home + QStringLiteral("/.profile"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("PATH=" + path + "\nexport PATH\n");
    };
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    profile((kStandins + QStringLiteral("/bin:/usr/bin:/bin")).toUtf8());

    SimulatorBridge bridge(options());
    // Holds a space, both kinds of quote, a command substitution and a semicolon. Pasted into the
    // command text it would be split or would run touch; handed over as an argument it arrives
    // unchanged, in a single pair of brackets in the log.
    const QString udid = QStringLiteral("A B'\"$(touch pwned);x");
    auto result = attach(bridge, device(udid), std::nullopt);
    ASSERT_TRUE(result) << qPrintable(result.error().message());
    EXPECT_TRUE(read(QStringLiteral("npx.log")).contains("[--yes] [serve-sim@0.1.47] [" + udid.toUtf8() + "] [--detach] [--quiet]"));
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/pwned")));
    bridge.stopOwnedHelper();

    // A shell that finds no npx reports its status.
    profile("/nonexistent");
    auto missing = attach(bridge, device(QStringLiteral("M")), std::nullopt);
    // Put back before the assertions below, as a failed ASSERT leaves the test at once.
    qputenv("HOME", oldHome);
    ASSERT_FALSE(missing);
    // 127 is the status a shell gives for a command it cannot find. The bridge passes it on in the
    // reason instead of waiting for a helper that was never started.
    EXPECT_EQ(missing.error(), SimulatorBridgeError::launchFailed(QStringLiteral("npx serve-sim exited with status 127.")));
}

TEST_F(SimulatorBridgeTest, StartReportsPhasesAndTheResultOnTheMainThread)
{
    SimulatorBridge bridge(options());
    QObject context;
    QList<Phase> phases;
    std::optional<SimulatorBridge::Result> done;
    QThread* main = QThread::currentThread();
    // Stays true only while each callback has run on the main thread; a single one elsewhere turns
    // it false for good.
    bool offMain = true;
    bridge.start(device(QStringLiteral("Q1"), false), kStandins + QStringLiteral("/bin/npx"), std::nullopt, &context,
                 [&](Phase p) { phases.append(p); offMain = offMain && QThread::currentThread() == main; },
                 [&](SimulatorBridge::Result r) { done = std::move(r); offMain = offMain && QThread::currentThread() == main; });
    QElapsedTimer timer;
    timer.start();
    // The callbacks are delivered through this thread's event loop, so a plain sleep here would
    // never see the result. After 20 s the loop gives up and the next assertion fails.
    while (!done && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(done);
    // The outer value says that the attach has finished, the inner one that it succeeded.
    ASSERT_TRUE(*done);
    EXPECT_TRUE(offMain);
    EXPECT_EQ(phases, (QList<Phase>{Phase::booting, Phase::startingHelper}));
    bridge.stopOwnedHelper();
}
