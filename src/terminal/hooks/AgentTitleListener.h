#pragma once

#include "base/Expected.h"
#include "net/PluginHTTPResponder.h"
#include "terminal/hooks/AgentTerminalHookEvent.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AgentHookTarget;
class PluginLoopbackHTTPServer;

// Tells terminal panes what their Claude Code or Codex tool is doing, through the tools'
// own hooks. Before a pane launches its tool, prepare() writes a hook file for it and
// returns the arguments that make the tool run it; the hook posts the tool's JSON payload
// with curl to this listener's loopback endpoint, "/t/<pane id>", and the listener hands
// what it reads to the pane on the main thread.
//
// Hook files live in a folder of this listener's own, made fresh (mkdtemp) inside the
// private runtime folder and removed when the listener goes. While the folder is in use the
// listener holds a lock on a file in it, so a later start can tell the folders that a
// crashed run left behind from those of a run still going, and remove only the former. The per-launch token travels
// in a header that curl reads from a 0600 file ("-H @file"), so it appears on no command
// line; the endpoint accepts a request only from a loopback page-less client (Host and
// Origin), for a pane id, with that token.
//
// prepare, forget and every delivery run on the main thread, and the pane registrations are
// read there only; handle() runs on the server's thread and touches nothing but the token,
// which is fixed before the server starts.
class AgentTitleListener : public QObject {
    Q_OBJECT
public:
    // The private runtime folder, or why there is none.
    using RuntimeFolder = std::function<Expected<QString, QString>()>;

    static constexpr const char* kTokenHeader = "X-Quorvantel-Title";

    // The process's listener, made on first use; its hook folder goes when the app quits.
    static AgentTitleListener& shared();

    explicit AgentTitleListener(RuntimeFolder runtimeFolder, QObject* parent = nullptr);
    ~AgentTitleListener() override;

    // The arguments that make the pane's tool report to this listener, or none when the
    // tool takes no hooks or the listener or its files could not be set up (the tool then
    // starts without them, and the next launch tries again). Registers the pane, replacing
    // an earlier registration of the same id.
    std::optional<QStringList> prepare(AgentHookTarget& session);
    // Unregisters the pane and deletes its hook files. An unknown id changes nothing.
    void forget(const QUuid& paneID);

    // The server's handler: checks and reads one request and answers at once; what it read
    // reaches the pane later, on the main thread, in the order the requests came.
    void handle(const PluginHTTPRequest& request, const PluginHTTPResponder& respond);

    bool isStarted() const { return m_server != nullptr; }
    // 0 until started.
    quint16 port() const { return m_port.load(); }
    // The folder of the hook files; empty until the first prepare made it.
    QString hookFolder() const { return m_folder; }
    bool isRegistered(const QUuid& paneID) const { return m_sessions.contains(paneID); }

    // 32 random bytes as 64 lowercase hex digits, or empty when the random source failed.
    static QString makeToken();
    static QString endpointPath(const QUuid& paneID);
    // One hook group of Claude Code's settings: {"hooks": [{command, timeout, type}]}.
    static QJsonObject hookGroup(int timeout, const QString& command);
    // The shell line a hook runs: curl posting its input to `endpoint`, with the token's
    // header line read from `headerFile`; it gives up after a second and always succeeds.
    static QString claudeHookCommand(const QUrl& endpoint, const QString& headerFile);
    static QByteArray claudeHookSettings(const QUrl& endpoint, const QString& headerFile);
    static QByteArray codexNotifyScript(const QUrl& endpoint, const QString& headerFile);

    // Removes the hook folders in `runtimeFolder` that no running listener holds: those with
    // an unlocked lock file, and those without one that are older than `unlockedAge` (a run
    // that ended between making the folder and locking it). Only real folders of ours with
    // the listener's name pattern are touched; no link is followed. Returns how many went.
    static int removeStaleHookFolders(const QString& runtimeFolder, std::chrono::seconds unlockedAge = std::chrono::minutes(1));
    static constexpr const char* kHookFolderPrefix = "agent-hooks-";
    static constexpr const char* kLockFileName = ".lock";

private:
    struct Registration {
        QPointer<QObject> lifetime;
        AgentHookTarget* session = nullptr;
        QStringList files;
    };

    bool ensureStarted();
    std::optional<QString> ensureHookFolder();
    void removeHookFolder();
    void deliver(const QUuid& paneID, const std::optional<QUuid>& agentSessionID,
                 const std::optional<AgentTerminalHookEvent>& event);
    bool tokenMatches(QStringView offered) const;

    RuntimeFolder m_runtimeFolder;
    QString m_folder;
    int m_folderLock = -1; // the locked file in m_folder
    // Written only while no server runs, so the server's thread reads it without a lock.
    QByteArray m_token;
    std::atomic<quint16> m_port{0};
    QHash<QUuid, Registration> m_sessions;
    // Last member: destroyed first, so no request is handled by a half-destroyed listener.
    std::unique_ptr<PluginLoopbackHTTPServer> m_server;
};

} // namespace qv
