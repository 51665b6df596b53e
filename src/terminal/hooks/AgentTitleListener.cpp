#include "AgentTitleListener.h"

#include "AgentHookTarget.h"
#include "app/store/JSONCodec.h"
#include "base/AtomicFile.h"
#include "base/FileOps.h"
#include "base/PrivateRuntimeFolder.h"
#include "base/SecureRandom.h"
#include "net/LoopbackRequestCheck.h"
#include "net/PluginLoopbackHTTPServer.h"
#include "telemetry/log/PerfCategory.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr qsizetype kTokenBytes = 32;

// Claude Code's hook events the listener asks for, with how long the tool waits for each.
// The permission hook holds up the tool's own prompt, so it gets the shortest wait.
struct ClaudeHook {
    const char* event;
    int timeout;
};
constexpr ClaudeHook kClaudeHooks[] = {
    {"Notification", 2}, {"PermissionRequest", 1}, {"Stop", 2}, {"StopFailure", 2}, {"UserPromptSubmit", 2},
};

const QLoggingCategory& hookLog() { return Perf::logger(PerfCategory::pty); }

// The curl invocation without its program word and its body source.
QString curlArguments(const QString& body, const QUrl& endpoint, const QString& headerFile)
{
    return QStringLiteral(" -sS -m 1 -X POST --data-binary %1 -H 'Content-Type: application/json' -H @%2 %3 >/dev/null 2>&1 || true")
        .arg(body, CodingAgent::shellQuoted(headerFile), CodingAgent::shellQuoted(endpoint.toString(QUrl::FullyEncoded)));
}

bool isIgnorablePrompt(const QString& prompt)
{
    const QString text = prompt.trimmed();
    return text.isEmpty() || text.startsWith(QLatin1Char('/'));
}

} // namespace

AgentTitleListener& AgentTitleListener::shared()
{
    static AgentTitleListener* const listener = [] {
        auto* made = new AgentTitleListener([] { return PrivateRuntimeFolder::resolve(); });
        // The process keeps its listener; only the hook files must not outlive it.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, [made] { made->removeHookFolder(); });
        return made;
    }();
    return *listener;
}

AgentTitleListener::AgentTitleListener(RuntimeFolder runtimeFolder, QObject* parent)
    : QObject(parent), m_runtimeFolder(std::move(runtimeFolder))
{
}

AgentTitleListener::~AgentTitleListener()
{
    removeHookFolder();
}

QString AgentTitleListener::makeToken()
{
    const auto bytes = secureRandomBytes(kTokenBytes);
    if (!bytes)
        return {};
    return QString::fromLatin1(bytes->toHex());
}

QString AgentTitleListener::endpointPath(const QUuid& paneID)
{
    return QStringLiteral("/t/") + paneID.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject AgentTitleListener::hookGroup(int timeout, const QString& command)
{
    const QJsonObject hook{{QStringLiteral("command"), command},
                           {QStringLiteral("timeout"), timeout},
                           {QStringLiteral("type"), QStringLiteral("command")}};
    return QJsonObject{{QStringLiteral("hooks"), QJsonArray{hook}}};
}

QString AgentTitleListener::claudeHookCommand(const QUrl& endpoint, const QString& headerFile)
{
    return QStringLiteral("curl") + curlArguments(QStringLiteral("@-"), endpoint, headerFile);
}

QByteArray AgentTitleListener::claudeHookSettings(const QUrl& endpoint, const QString& headerFile)
{
    const QString command = claudeHookCommand(endpoint, headerFile);
    QJsonObject hooks;
    for (const ClaudeHook& hook : kClaudeHooks)
        hooks.insert(QLatin1StringView(hook.event), QJsonArray{hookGroup(hook.timeout, command)});
    return QJsonDocument(QJsonObject{{QStringLiteral("hooks"), hooks}}).toJson(QJsonDocument::Compact);
}

QByteArray AgentTitleListener::codexNotifyScript(const QUrl& endpoint, const QString& headerFile)
{
    // Codex runs the program with its payload as the only argument, and not necessarily
    // with the user's PATH.
    return "#!/bin/sh\n" + (QStringLiteral("/usr/bin/curl") + curlArguments(QStringLiteral("\"$1\""), endpoint, headerFile)).toUtf8();
}

bool AgentTitleListener::ensureStarted()
{
    if (m_server)
        return true;
    const QString token = makeToken();
    if (token.isEmpty()) {
        qCWarning(hookLog) << "agent hook listener: no random token; agent tools start without hooks";
        return false;
    }
    m_token = token.toLatin1();
    auto server = std::make_unique<PluginLoopbackHTTPServer>(
        [this](PluginHTTPRequest request, PluginHTTPResponder respond) { handle(request, respond); },
        LoopbackConnectionLimits{}, QByteArrayLiteral("ai.quorvantel.one.agent-hooks"));
    const auto port = server->start();
    if (!port) {
        // The server has logged why; the next prepare tries again with a new server.
        return false;
    }
    m_port.store(*port);
    m_server = std::move(server);
    return true;
}

std::optional<QString> AgentTitleListener::ensureHookFolder()
{
    if (!m_folder.isEmpty() && PrivateRuntimeFolder::isPrivate(m_folder))
        return m_folder;
    if (!m_folder.isEmpty()) {
        qCWarning(hookLog) << "agent hook folder" << m_folder << "is gone or no longer private; making a new one";
        m_folder.clear();
        if (m_folderLock >= 0)
            ::close(m_folderLock);
        m_folderLock = -1;
    }
    const auto runtime = m_runtimeFolder();
    if (!runtime) {
        qCWarning(hookLog) << "agent hook folder: no private runtime folder:" << runtime.error();
        return std::nullopt;
    }
    QByteArray pattern = QFile::encodeName(*runtime + QLatin1Char('/') + QLatin1String(kHookFolderPrefix) + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        qCWarning(hookLog) << "agent hook folder could not be made in" << *runtime << ":" << qt_error_string(errno);
        return std::nullopt;
    }
    const QString folder = QFile::decodeName(pattern);
    // mkdtemp makes it 0700 and ours; check anyway, without following a link.
    if (!PrivateRuntimeFolder::isPrivate(folder)) {
        qCWarning(hookLog) << "agent hook folder" << folder << "is not a private folder of this user";
        return std::nullopt;
    }
    // Locked for as long as the folder is ours; the lock goes with the process however it ends.
    const int lock = ::open(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kLockFileName)).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0)
        qCWarning(hookLog) << "agent hook folder" << folder << "could not be locked:" << qt_error_string(errno);
    m_folderLock = lock;
    m_folder = folder;
    return m_folder;
}

int AgentTitleListener::removeStaleHookFolders(const QString& runtimeFolder, std::chrono::seconds unlockedAge)
{
    DIR* listing = openFolderListing(runtimeFolder);
    if (!listing)
        return 0;
    const int rootFd = ::dirfd(listing);
    const QByteArray root = QFile::encodeName(runtimeFolder);
    const QByteArray prefix(kHookFolderPrefix);
    const time_t now = ::time(nullptr);
    QStringList stale;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        // mkdtemp's six characters after the prefix, nothing else.
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;
        struct stat info {};
        if (::fstatat(rootFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != ::geteuid())
            continue;
        const int folderFd = ::openat(rootFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        const int lock = ::openat(folderFd, kLockFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folderFd);
        bool unused;
        if (lock >= 0) {
            unused = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
            ::close(lock);
        } else {
            unused = errno == ENOENT && now - info.st_mtime > time_t(unlockedAge.count());
        }
        if (unused)
            stale << QFile::decodeName(root + '/' + name);
    }
    ::closedir(listing);
    int removed = 0;
    for (const QString& folder : std::as_const(stale))
        removed += removeItemIfPresent(folder) ? 1 : 0;
    if (removed > 0)
        qCInfo(hookLog) << "removed" << removed << "agent hook folders left by an earlier run";
    return removed;
}

void AgentTitleListener::removeHookFolder()
{
    if (m_folder.isEmpty())
        return;
    removeItemIfPresent(m_folder);
    m_folder.clear();
    if (m_folderLock >= 0)
        ::close(m_folderLock);
    m_folderLock = -1;
    for (Registration& registration : m_sessions)
        registration.files.clear();
}

std::optional<QStringList> AgentTitleListener::prepare(AgentHookTarget& session)
{
    const CodingAgent agent = session.hookAgent();
    if (agent != CodingAgent::claude && agent != CodingAgent::codex)
        return std::nullopt;
    if (!ensureStarted())
        return std::nullopt;
    const auto folder = ensureHookFolder();
    if (!folder)
        return std::nullopt;

    const QUuid paneID = session.hookPaneID();
    const QString stem = *folder + QLatin1Char('/') + paneID.toString(QUuid::WithoutBraces).toUpper();
    QUrl endpoint;
    endpoint.setScheme(QStringLiteral("http"));
    endpoint.setHost(QStringLiteral("127.0.0.1"));
    endpoint.setPort(port());
    endpoint.setPath(endpointPath(paneID));
    if (!endpoint.isValid())
        return std::nullopt;

    const QString headerFile = stem + QStringLiteral(".header");
    QString hookFile;
    QByteArray hookContent;
    FileMode hookMode = FileMode::OwnerOnly;
    QStringList arguments;
    if (agent == CodingAgent::claude) {
        hookFile = stem + QStringLiteral(".json");
        hookContent = claudeHookSettings(endpoint, headerFile);
        arguments = {QStringLiteral("--settings"), hookFile};
    } else {
        hookFile = stem + QStringLiteral(".sh");
        hookContent = codexNotifyScript(endpoint, headerFile);
        hookMode = FileMode::OwnerExecutable;
        const QByteArray notify = QJsonDocument(QJsonArray{hookFile}).toJson(QJsonDocument::Compact);
        arguments = {QStringLiteral("-c"), QStringLiteral("notify=") + QString::fromUtf8(notify)};
    }

    const QByteArray headerLine = QByteArray(kTokenHeader) + ": " + m_token + "\n";
    for (const auto& [path, content, mode] : {std::tuple{headerFile, headerLine, FileMode::OwnerOnly},
                                              std::tuple{hookFile, hookContent, hookMode}}) {
        if (auto saved = saveFileAtomically(path, content, mode); !saved) {
            // The error names the file and the system's reason, never the content.
            qCWarning(hookLog) << "agent hook file not written:" << saved.error().message;
            return std::nullopt;
        }
    }

    Registration& registration = m_sessions[paneID];
    // A pane that changed tools since its last launch leaves no stale file behind.
    const QStringList files{headerFile, hookFile};
    for (const QString& old : std::as_const(registration.files)) {
        if (!files.contains(old))
            QFile::remove(old);
    }
    registration = Registration{session.hookLifetime(), &session, files};
    return arguments;
}

void AgentTitleListener::forget(const QUuid& paneID)
{
    const auto found = m_sessions.constFind(paneID);
    if (found == m_sessions.cend())
        return;
    const QStringList files = found->files;
    m_sessions.erase(found);
    for (const QString& file : files)
        QFile::remove(file);
}

bool AgentTitleListener::tokenMatches(QStringView offered) const
{
    if (m_token.isEmpty() || offered.size() != m_token.size())
        return false;
    const QByteArray bytes = offered.toLatin1();
    return CRYPTO_memcmp(bytes.constData(), m_token.constData(), size_t(m_token.size())) == 0;
}

void AgentTitleListener::handle(const PluginHTTPRequest& request, const PluginHTTPResponder& respond)
{
    if (!loopbackHostAndOriginAllowed(request, port())) {
        respond(PluginHTTPResponse::jsonError(403, QStringLiteral("forbidden")));
        return;
    }
    if (request.method != u"POST") {
        respond(PluginHTTPResponse::jsonError(404, QStringLiteral("not found")));
        return;
    }
    static constexpr QStringView prefix = u"/t/";
    const auto paneID = request.path.startsWith(prefix) ? parseUUID(QStringView(request.path).sliced(prefix.size()))
                                                        : std::nullopt;
    if (!paneID) {
        respond(PluginHTTPResponse::jsonError(404, QStringLiteral("not found")));
        return;
    }
    const auto offered = request.header(QString::fromLatin1(kTokenHeader));
    if (!offered || !tokenMatches(*offered)) {
        respond(PluginHTTPResponse::jsonError(401, QStringLiteral("unauthorized")));
        return;
    }

    auto event = AgentTerminalHookEvent::parse(request.body);
    auto agentSessionID = AgentTerminalHookEvent::agentSessionID(request.body);
    if (event || agentSessionID) {
        // Posted events to one object run in the order they were posted, and this thread
        // handles one request at a time, so each pane hears its hooks in order.
        QMetaObject::invokeMethod(
            this,
            [this, paneID = *paneID, agentSessionID = std::move(agentSessionID), event = std::move(event)] {
                deliver(paneID, agentSessionID, event);
            },
            Qt::QueuedConnection);
    }
    respond(PluginHTTPResponse::accepted);
}

void AgentTitleListener::deliver(const QUuid& paneID, const std::optional<QUuid>& agentSessionID,
                                 const std::optional<AgentTerminalHookEvent>& event)
{
    const auto found = m_sessions.constFind(paneID);
    AgentHookTarget* session = found != m_sessions.cend() && found->lifetime ? found->session : nullptr;
    if (!session)
        return;
    if (agentSessionID && session->hookAgent() != CodingAgent::shell)
        session->noteAgentSessionID(*agentSessionID);
    if (!event)
        return;
    if (const auto* prompt = event->prompt()) {
        session->notePromptSubmitted();
        if (!isIgnorablePrompt(prompt->text))
            session->notePromptTitle(prompt->text);
    } else if (const auto* waiting = event->needsInput()) {
        session->noteNeedsInput(AgentInputRequest{waiting->kind});
    } else if (const auto* settled = event->settled()) {
        session->noteTurnSettled(settled->outcome, settled->providerEventID);
    }
}

} // namespace qv
