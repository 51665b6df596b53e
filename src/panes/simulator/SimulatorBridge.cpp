/*
 * Gets a serve-sim helper running for one simulator device and returns the endpoints it answers
 * on. The blocking work is in ensureHelper, which stops a helper of another device, boots, reuses
 * or launches, and waits; start runs it on a thread of its own and posts the callbacks to the
 * application's thread. The helper reports itself through a state file named after the device,
 * which readHelperState checks before decoding. Copies of a bridge share one record of the helper
 * they own, and consent must be given before ensureHelper does any of this.
 */
#include "SimulatorBridge.h"

#include "SimulatorProcess.h"

#include "base/BundleSettings.h"
#include "base/FileOps.h"
#include "base/Preferences.h"
#include "base/PrivateRuntimeFolder.h"
#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <thread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

Q_LOGGING_CATEGORY(lcSimulatorBridge, "qv.simulator.bridge")

namespace {

constexpr qint64 kMaximumStateFileBytes = 64 * 1024;
// What the login-shell form runs. The UDID reaches npx as one argument from the environment,
// never as script text, so no device name or UDID can change what the line does.
constexpr const char* kUDIDVariable = "QVONE_SIMULATOR_UDID";

// Empty when the file cannot be opened, for example because the process has ended. Callers then
// find no uid and no command line, and so treat the process as not ours.
QByteArray readProcFile(qint32 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(256 * 1024);
}

// The real uid and the state letter of a process, from /proc/<pid>/status.
struct ProcStatus {
    // None when the process is gone or the line cannot be read; a comparison with getuid() is then
    // false.
    std::optional<uid_t> uid;
    bool zombie = false;
};

ProcStatus procStatus(qint32 pid)
{
    ProcStatus status;
    for (const QByteArray& line : readProcFile(pid, "status").split('\n')) {
        if (line.startsWith("Uid:")) {
            // The line holds several ids separated by tabs, the real uid first: "Uid:", 1000,
            // 1000, 1000, 1000. Here simplified turns the tabs into single spaces for the split.
            const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
            bool ok = false;
            const qulonglong uid = fields.value(0).toULongLong(&ok);
            if (ok)
                status.uid = uid_t(uid);
        } else if (line.startsWith("State:")) {
            status.zombie = line.mid(6).trimmed().startsWith('Z');
        }
    }
    return status;
}

// The version becomes part of the npx package name and stands unquoted in the login-shell script,
// so its characters are limited. 1.2.3-beta.1 passes, while ^1.2 and an empty text do not.
bool isPinnableVersion(const QString& version)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z][0-9A-Za-z.+_-]*$"));
    return pattern.match(version).hasMatch();
}

// Blocks the calling thread in a local event loop until the request ends. A redirect is not
// followed, since its status already shows that a server answered. When the transfer timeout
// aborts the request before a response, no status is set and the result is false.
bool answersHTTP(QNetworkAccessManager& network, const QUrl& url, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    // A reply that has already finished will not signal again, and the loop would then wait
    // forever.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Any status at all, an error one included, means a server answered.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

} // namespace

// Held by a shared pointer, so the copy of the bridge that start hands to its thread sees the same
// owned helper. The options and the folder error are written in the constructor and only read
// afterwards, which is why the lock guards `owned` alone.
struct SimulatorBridge::Shared {
    Options options;
    QString runtimeFolderError;
    mutable std::mutex lock;
    std::optional<SimulatorOwnedHelper> owned;
};

// Steady time, so setting the system clock neither shortens nor stretches the wait in
// ensureHelper.
SimulatorBridge::Clock SimulatorBridge::Clock::steady()
{
    return Clock{[] { return std::chrono::steady_clock::now(); },
                 [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }};
}

SimulatorBridge::SimulatorBridge() : SimulatorBridge(Options{}) {}

// Fills each option left empty with its default. A runtime folder that cannot be resolved does not
// fail here: the error is kept and launchHelper returns it, while readHelperState finds nothing in
// the meantime.
SimulatorBridge::SimulatorBridge(Options options) : m_shared(std::make_shared<Shared>())
{
    if (options.helperVersion.isEmpty())
        options.helperVersion = BundleSettings::main().text(QStringLiteral("QVOneServeSimVersion")).value_or(QString());
    if (!options.preferences)
        options.preferences = &Preferences::standard();
    if (options.runtimeFolder.isEmpty()) {
        const auto folder = PrivateRuntimeFolder::resolve();
        if (folder)
            options.runtimeFolder = *folder;
        else
            m_shared->runtimeFolderError = folder.error();
    }
    if (options.xcrun.isEmpty())
        options.xcrun = SimulatorTools::xcrunPath();
    if (options.loginShell.isEmpty())
        options.loginShell = SimulatorTools::loginShell();
    // Replaced as a pair even when only one half is missing, because the wait needs a sleep that
    // moves the same time that now reads.
    if (!options.clock.now || !options.clock.sleep)
        options.clock = Clock::steady();
    m_shared->options = std::move(options);
}

QString SimulatorBridge::helperVersion() const
{
    return m_shared->options.helperVersion;
}

// Consent is stored as the version it was given for. After a yes to 1.0.0, a build with 1.1.0 has
// no consent until giveConsent runs again, and a build without a version never has it.
bool SimulatorBridge::hasConsent() const
{
    const QString version = helperVersion();
    return !version.isEmpty()
           && m_shared->options.preferences->textValue(QString::fromLatin1(kConsentKey)) == version;
}

void SimulatorBridge::giveConsent()
{
    if (!helperVersion().isEmpty())
        m_shared->options.preferences->setText(QString::fromLatin1(kConsentKey), helperVersion());
}

std::optional<SimulatorOwnedHelper> SimulatorBridge::ownedHelper() const
{
    std::lock_guard guard(m_shared->lock);
    return m_shared->owned;
}

// Must match the place where the helper writes, which launchHelper sets through TMPDIR. With the
// folder /run/x and the device ABC this is /run/x/serve-sim/server-ABC.json.
QString SimulatorBridge::helperStatePath(const QString& udid) const
{
    return m_shared->options.runtimeFolder + QStringLiteral("/serve-sim/server-") + udid + QStringLiteral(".json");
}

std::optional<SimulatorHelperState> SimulatorBridge::readHelperState(const QString& udid) const
{
    if (m_shared->options.runtimeFolder.isEmpty())
        return std::nullopt;
    // Opened without following a link and judged by what was opened, so the file checked is
    // the file read.
    const int fd = ::open(QFile::encodeName(helperStatePath(udid)).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray bytes;
    // Mode 0644 passes and 0664 does not, since the group could write to it. O_NONBLOCK keeps the
    // open from hanging on a FIFO, which the regular-file test then turns away.
    const bool trusted = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
                         && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_size <= kMaximumStateFileBytes;
    if (trusted) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A signal interrupted the read before it got any data, so it is tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            bytes.append(buffer, n);
            // The file may have grown since fstat, so the limit is also applied to what was really
            // read. Going past it ends the loop, and the bytes are then dropped, not decoded in
            // part.
            if (bytes.size() > kMaximumStateFileBytes)
                break;
        }
    } else {
        qCWarning(lcSimulatorBridge, "ignoring the helper state file for %s: it is not a private file of ours",
                  qPrintable(udid));
    }
    ::close(fd);
    if (!trusted || bytes.size() > kMaximumStateFileBytes)
        return std::nullopt;
    return SimulatorHelperState::decode(bytes);
}

// A pid of 0 or below would address process groups in kill, and 1 is the init process, so both are
// refused. A zombie still answers signal 0, which is why its state is read as well.
bool SimulatorBridge::isOurLiveProcess(qint32 pid)
{
    if (pid < 2 || ::kill(pid, 0) != 0)
        return false; // EPERM included: a process we may not signal is not ours
    const ProcStatus status = procStatus(pid);
    return status.uid == ::getuid() && !status.zombie;
}

// Pids are reused, so a recorded number may by now belong to another program. The command line
// must name both serve-sim and the device. An empty UDID is refused because every command line
// would contain it.
bool SimulatorBridge::isOurHelperProcess(qint32 pid, const QString& udid)
{
    if (pid < 2 || udid.isEmpty() || procStatus(pid).uid != ::getuid())
        return false;
    const QByteArray commandLine = readProcFile(pid, "cmdline");
    return commandLine.contains("serve-sim") && commandLine.contains(udid.toUtf8());
}

// Sends SIGTERM and does not wait for the process to end. The state file is removed even when no
// signal was sent, so that later reads do not come upon a helper that was given up.
void SimulatorBridge::stopHelper(qint32 pid, const QString& udid) const
{
    if (isOurHelperProcess(pid, udid))
        ::kill(pid, SIGTERM);
    else
        qCWarning(lcSimulatorBridge, "not signalling pid %d: it is not our serve-sim helper for %s", pid, qPrintable(udid));
    removeItemIfPresent(helperStatePath(udid));
}

void SimulatorBridge::stopOwnedHelper()
{
    std::optional<SimulatorOwnedHelper> helper;
    {
        std::lock_guard guard(m_shared->lock);
        // Taking the record out under the lock means that of two callers only one gets the helper.
        // The signal and the file removal then happen without holding the lock.
        helper.swap(m_shared->owned);
    }
    if (helper)
        stopHelper(helper->pid, helper->udid);
}

// Blocks for as long as the boot, npx and the wait take, and calls onPhase on the calling thread.
// The cancel flag is read at two points, after the boot step and once the helper is ready, so a
// cancel during the wait takes effect when the wait ends.
SimulatorBridge::Result SimulatorBridge::ensureHelper(const SimulatorDevice& device, const std::optional<QString>& npxPath,
                                                      const std::optional<QString>& loginPATH,
                                                      const std::function<void(Phase)>& onPhase, const CancelFlag& cancel)
{
    const Options& options = m_shared->options;
    const auto report = [&](Phase phase) {
        if (onPhase)
            onPhase(phase);
    };
    const auto cancelled = [&] { return cancel && cancel->load(); };

    // A UDID becomes an argument of xcrun and npx: one that reads as an option is refused.
    if (device.udid.isEmpty() || device.udid.startsWith(u'-'))
        return unexpected(SimulatorBridgeError::launchFailed(QStringLiteral("The device has no usable UDID.")));
    // Tested before the first step, so without consent no helper is stopped, no device is booted
    // and npx is not run.
    if (!hasConsent())
        return unexpected(SimulatorBridgeError::consentNeeded(options.helperVersion));

    // 1. A helper of another device goes first.
    std::optional<SimulatorOwnedHelper> other;
    {
        std::lock_guard guard(m_shared->lock);
        if (m_shared->owned && m_shared->owned->udid != device.udid)
            other.swap(m_shared->owned);
    }
    if (other)
        stopHelper(other->pid, other->udid);

    // 2. Boot.
    if (!device.isBooted) {
        report(Phase::booting);
        // With -b, bootstatus boots the device if needed and returns once the boot has finished,
        // so no separate wait is needed.
        const SimulatorRunResult boot = runWithStatus(
            options.xcrun, {QStringLiteral("simctl"), QStringLiteral("bootstatus"), device.udid, QStringLiteral("-b")},
            std::nullopt, options.bootBound);
        if (boot.timedOut)
            qCWarning(lcSimulatorBridge, "booting %s did not finish within %.1f s", qPrintable(device.udid),
                      double(options.bootBound.count()) / 1000.0);
        if (!boot.output || boot.status != 0)
            return unexpected(SimulatorBridgeError::bootFailed(device.name));
    }
    if (cancelled())
        return unexpected(SimulatorBridgeError::cancelled());

    // Created here so that it belongs to the thread that runs the probes. Without a proxy, the
    // answer comes from the endpoint itself and a proxy's error page cannot count as one.
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    const auto serving = [&](const SimulatorEndpoints& endpoints) {
        return answersHTTP(network, endpoints.baseURL, options.probeTimeout);
    };

    // 3. Reuse a helper of ours that serves this device.
    if (const auto state = readHelperState(device.udid); state && isOurLiveProcess(state->pid)) {
        // A live process is not enough: the helper must also answer. One that is reused is not
        // entered in `owned`, so stopOwnedHelper stops it only if this bridge had already recorded
        // it.
        if (const auto endpoints = SimulatorEndpoints::fromHelperState(*state); endpoints && serving(*endpoints))
            return *endpoints;
    }

    // 4. Launch. An older helper of ours for this device no longer serves: it goes.
    std::optional<SimulatorOwnedHelper> older;
    {
        // Reached only when the reuse above failed, so a helper still on record for this device is
        // of no more use.
        std::lock_guard guard(m_shared->lock);
        if (m_shared->owned && m_shared->owned->udid == device.udid)
            older.swap(m_shared->owned);
    }
    if (older)
        stopHelper(older->pid, older->udid);
    // Whatever file is left names no helper we could use, and the wait must not take it for
    // the one about to start.
    removeItemIfPresent(helperStatePath(device.udid));
    report(Phase::startingHelper);
    if (auto launched = launchHelper(device.udid, npxPath, loginPATH); !launched)
        return unexpected(launched.error());

    // 5. Wait for the state file and an answer.
    std::optional<SimulatorEndpoints> ready;
    // Counted from the moment npx has returned, so a slow launch does not use up this time. The
    // deadline is tested before each round, so the last probe and sleep may run past it.
    const auto deadline = options.clock.now() + options.readyWait;
    while (options.clock.now() < deadline) {
        // The file can appear before the server listens, so each round tests the file, the process
        // and the answer anew.
        if (const auto state = readHelperState(device.udid); state && isOurLiveProcess(state->pid)) {
            if (const auto endpoints = SimulatorEndpoints::fromHelperState(*state); endpoints && serving(*endpoints)) {
                ready = endpoints;
                break;
            }
        }
        options.clock.sleep(options.pollInterval);
    }

    // 6. and 7.
    if (!ready) {
        // A helper may have written its file and still not answer. It is stopped here because it
        // was never recorded in `owned`, and no later call to stopOwnedHelper would find it.
        if (const auto state = readHelperState(device.udid)) {
            if (const auto endpoints = SimulatorEndpoints::fromHelperState(*state))
                stopHelper(endpoints->helperPID, device.udid);
        }
        return unexpected(SimulatorBridgeError::neverReady());
    }
    if (cancelled()) {
        // Not yet recorded either, so it has to be stopped before returning.
        stopHelper(ready->helperPID, device.udid);
        return unexpected(SimulatorBridgeError::cancelled());
    }
    {
        std::lock_guard guard(m_shared->lock);
        // Recorded only once it answers. From here on stopOwnedHelper, or ensureHelper for another
        // device, can stop it.
        m_shared->owned = SimulatorOwnedHelper{ready->helperPID, device.udid};
    }
    return *ready;
}

// Runs npx directly when its path is known, and otherwise lets the login shell find it. Success
// means only that npx exited with 0 after detaching the helper; ensureHelper still has to wait for
// an answer.
Expected<Ok, SimulatorBridgeError> SimulatorBridge::launchHelper(const QString& udid, const std::optional<QString>& npxPath,
                                                                  const std::optional<QString>& loginPATH) const
{
    const Options& options = m_shared->options;
    if (!isPinnableVersion(options.helperVersion))
        return unexpected(SimulatorBridgeError::launchFailed(QStringLiteral("No serve-sim version is set for this build.")));
    if (options.runtimeFolder.isEmpty())
        return unexpected(SimulatorBridgeError::launchFailed(m_shared->runtimeFolderError));
    // The folder has to be ready before the launch, because the state file will be written and
    // looked for there.
    if (const auto folder = PrivateRuntimeFolder::preparePrivateFolder(options.runtimeFolder + QStringLiteral("/serve-sim")); !folder)
        return unexpected(SimulatorBridgeError::launchFailed(folder.error()));

    const QString package = QStringLiteral("serve-sim@") + options.helperVersion;
    const QStringList npxArguments{QStringLiteral("--yes"), package, udid, QStringLiteral("--detach"), QStringLiteral("--quiet")};
    // The helper writes its state file under $TMPDIR: our private folder, not the shared /tmp.
    QStringList overrides{QStringLiteral("TMPDIR=") + options.runtimeFolder};
    const QStringList own = QProcessEnvironment::systemEnvironment().toStringList();

    SimulatorRunResult run;
    if (npxPath) {
        // The npx script looks up node through PATH, so the login shell's PATH goes along where it
        // is known.
        if (loginPATH)
            overrides << QStringLiteral("PATH=") + *loginPATH;
        run = runWithStatus(*npxPath, npxArguments, AgentLaunchCache::mergeEnvironment(own, overrides), options.launchBound);
    } else {
        const QString script = QStringLiteral("set -- \"$%1\"\nexec npx --yes %2 \"$1\" --detach --quiet")
                                   .arg(QLatin1String(kUDIDVariable), package);
        const AgentAvailability::ShellInvocation invocation = AgentAvailability::loginInvocation(options.loginShell, script);
        overrides << QLatin1String(kUDIDVariable) + QLatin1Char('=') + udid;
        overrides << invocation.extraEnvironment;
        run = runWithStatus(options.loginShell, invocation.arguments, AgentLaunchCache::mergeEnvironment(own, overrides),
                            options.launchBound, invocation.argv0);
    }
    if (run.timedOut)
        return unexpected(SimulatorBridgeError::launchFailed(QStringLiteral("npx did not finish in time.")));
    if (!run.output)
        return unexpected(SimulatorBridgeError::launchFailed(QStringLiteral("npx could not be run.")));
    if (run.status != 0)
        return unexpected(SimulatorBridgeError::launchFailed(QStringLiteral("npx serve-sim exited with status %1.").arg(run.status)));
    return Ok{};
}

// Returns at once; setting the returned flag to true asks for a cancel. The callbacks run on the
// application's thread in the order they were posted, phases before the result, and are dropped
// once `context` is gone. The context should live on that thread, since it is tested there.
SimulatorBridge::CancelFlag SimulatorBridge::start(const SimulatorDevice& device, const std::optional<QString>& npxPath,
                                                   const std::optional<QString>& loginPATH, QObject* context,
                                                   std::function<void(Phase)> onPhase, std::function<void(Result)> onDone)
{
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    QPointer<QObject> receiver(context);
    const auto post = [receiver](std::function<void()> call) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [receiver, call = std::move(call)] {
                if (receiver)
                    call();
            }, Qt::QueuedConnection);
        }
    };
    // Everything is captured by value because the thread may outlive both the caller and this
    // bridge object.
    QThread* worker = QThread::create([bridge = *this, device, npxPath, loginPATH, cancel, post,
                                       onPhase = std::move(onPhase), onDone = std::move(onDone)]() mutable {
        Result result = bridge.ensureHelper(device, npxPath, loginPATH, [&](Phase phase) {
            post([onPhase, phase] {
                if (onPhase)
                    onPhase(phase);
            });
        }, cancel);
        post([onDone, result = std::move(result)] {
            if (onDone)
                onDone(result);
        });
    });
    worker->setObjectName(QStringLiteral("simulator-bridge"));
    // Nobody else holds the thread object, so it deletes itself when its work is done.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return cancel;
}

} // namespace qv
