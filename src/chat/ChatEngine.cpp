// Running one chat turn: the start checks, the child, and the way its events reach the
// owner.
#include "chat/ChatEngine.h"

#include "app/workspaces/FolderAccess.h"
#include "base/PrivateRuntimeFolder.h"
#include "chat/ChatTurnRequest.h"
#include "chat/ClaudeStreamParser.h"
#include "chat/CodexStreamParser.h"
#include "chat/GatewayReachNote.h"
#include "chat/PrivateTurnFile.h"
#include "chat/ResumeCursor.h"
#include "telemetry/Perf.h"
#include "terminal/agents/AgentLaunchCache.h"
#include "terminal/agents/ChildProcessHandle.h"
#include "terminal/agents/SupervisedChildProcess.h"

#include <QCoreApplication>

namespace qv {

namespace {

using namespace ChatEngineEvents;

constexpr qsizetype kBatchBytes = 1024 * 1024;
const QString kTokenVariable = QStringLiteral("QUORVANTEL_MCP_SESSION_TOKEN");

// What names an oversized argument in the error, by the option it follows.
QString argumentPart(const QStringList& arguments, qsizetype index, bool promptIsLast)
{
    if (promptIsLast && index == arguments.size() - 1)
        return QStringLiteral("the prompt");
    const QString option = index > 0 ? arguments.at(index - 1) : QString();
    if (option == QLatin1String("--append-system-prompt"))
        return QStringLiteral("the system prompt");
    if (option == QLatin1String("--settings"))
        return QStringLiteral("the permission settings");
    if (option == QLatin1String("--mcp-config"))
        return QStringLiteral("the MCP configuration");
    if (option == QLatin1String("--allowedTools"))
        return QStringLiteral("the allowed-tool list");
    if (option == QLatin1String("--add-dir") || option == QLatin1String("--cd"))
        return QStringLiteral("a folder path");
    return QStringLiteral("an argument");
}

// Linux refuses to start a program with one argument of 128 KiB or more, or with more
// than ARG_MAX in all; both are told apart before anything starts.
std::optional<QString> commandLineProblem(const QString& executable, const QStringList& arguments,
                                          const QMap<QString, QString>& environment, bool promptIsLast)
{
    const QString tooLong = QStringLiteral(" is too long for the command line (over %1 KiB).")
                                .arg(ChildProcessHandle::kMaxArgumentBytes / 1024);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (!ChildProcessHandle::fitsOneArgument(arguments.at(i).toUtf8().size()))
            return argumentPart(arguments, i, promptIsLast) + tooLong;
    }
    QStringList entries;
    entries.reserve(environment.size());
    for (auto it = environment.begin(); it != environment.end(); ++it) {
        entries.append(it.key() + QLatin1Char('=') + it.value());
        if (!ChildProcessHandle::fitsOneArgument(entries.last().toUtf8().size()))
            return QStringLiteral("the environment variable ") + it.key() + tooLong;
    }
    const qsizetype limit = ChildProcessHandle::commandLineLimit();
    if (ChildProcessHandle::commandLineBytes(executable, arguments, entries) > limit)
        return QStringLiteral("the command line and environment are too long (over %1 KiB).").arg(limit / 1024);
    return std::nullopt;
}

ChatItem resumeNote(const QString& seed)
{
    ChatItem note;
    note.id = seed + QStringLiteral("-resume-note");
    note.kind = ChatItem::Kind::note;
    note.text = QStringLiteral("The saved conversation id couldn't be used, so this turn starts a new conversation.");
    note.createdAt = QDateTime::currentDateTimeUtc();
    return note;
}

} // namespace

// The engine's main-thread state. Blocks queued from the child's queue hold it weakly and
// name the run they belong to, so a released engine or a stopped run hears nothing more.
struct ChatEngine::State {
    uint64_t generation = 0;
    std::unique_ptr<SupervisedChildProcess> child;
    // The running turn's MCP configuration, which holds the lease's bearer; it goes once
    // the tool has read it, and with the child at the latest.
    std::optional<PrivateTurnFile> mcpConfig;

    void endRun()
    {
        child.reset();
        mcpConfig.reset();
        ++generation;
    }

    // Queues `batch` for the owner on the main thread, unless the run is over by then.
    static void post(const std::weak_ptr<State>& weak, uint64_t run, const std::shared_ptr<ChatEngineBatchHandler>& onBatch,
                     ChatEngineEventBatch batch, bool exit)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, run, onBatch, batch = std::move(batch), exit] {
                const std::shared_ptr<State> self = weak.lock();
                if (!self || self->generation != run)
                    return;
                if (exit)
                    self->endRun();
                if (batch.isEmpty())
                    return;
                // Claude Code prints its session (the init line) once it has read its MCP
                // configuration and connected; from then on the bearer need not wait on
                // disk where the model's own commands could read it.
                if (self->mcpConfig && std::any_of(batch.begin(), batch.end(), [](const ChatEngineEvent& event) {
                        return std::holds_alternative<Cursor>(event);
                    }))
                    self->mcpConfig.reset();
                const PerfToken token = Perf::begin(PerfSignpostID::chatBatch);
                (*onBatch)(batch);
                Perf::end(token, {{"events", batch.size()}});
            },
            Qt::QueuedConnection);
    }
};

ChatEngine::ChatEngine(CodingAgent agent) : m_agent(agent), m_state(std::make_shared<State>()) {}

// The child's own destructor stops it gracefully; the state goes first, so nothing queued
// reaches the owner.
ChatEngine::~ChatEngine() = default;

bool ChatEngine::isRunning() const { return m_state->child != nullptr; }

QMap<QString, QString> ChatEngine::parseEnvironmentAssignments(const QStringList& assignments)
{
    QMap<QString, QString> environment;
    for (const QString& assignment : assignments) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        environment.insert(assignment.left(equals), assignment.mid(equals + 1));
    }
    return environment;
}

std::optional<QByteArray> ChatEngine::moveCodexPromptToInput(const QString& executable, QStringList& arguments,
                                                             const QMap<QString, QString>& environment)
{
    if (arguments.isEmpty() || !commandLineProblem(executable, arguments, environment, true))
        return std::nullopt;
    // "codex exec" (and its "resume") read the prompt from standard input when it is "-".
    std::optional<QByteArray> input = arguments.takeLast().toUtf8();
    arguments << QStringLiteral("-");
    return input;
}

Expected<Ok, ChatEngineError> ChatEngine::start(const ChatTurnRequest& request, ChatEngineEventHandler onEvent)
{
    return startBatched(request, [onEvent = std::move(onEvent)](const ChatEngineEventBatch& batch) {
        deliverChatEngineEvents(batch, onEvent);
    });
}

Expected<Ok, ChatEngineError> ChatEngine::startBatched(const ChatTurnRequest& request, ChatEngineBatchHandler onBatch)
{
    if (isRunning())
        return unexpected(ChatEngineError::alreadyRunning());
    const bool claude = m_agent == CodingAgent::claude;
    if (!claude && m_agent != CodingAgent::codex)
        return unexpected(ChatEngineError::unsupported(m_agent));
    if (!request.enabledPluginIDs.isEmpty() && !request.pluginGateway)
        return unexpected(ChatEngineError::missingPluginGateway());
    // Opening the folders is all it takes here; a folder that cannot be listed is the
    // tool's to report.
    FolderAccess::acquireAll(request.currentDirectory, request.additionalDirectories);
    const std::optional<std::pair<QString, QStringList>> context = AgentLaunchCache::shared().launchContext(m_agent);
    if (!context)
        return unexpected(ChatEngineError::notInstalled(m_agent));

    const QString couldNotStart = QStringLiteral("Couldn't start ") + m_agent.displayName() + QStringLiteral(": ");
    QStringList ownServers;
    if (request.pluginGateway) {
        ownServers << kAgentToolsServer;
        if (offersPluginTools(request))
            ownServers << kPluginToolsServer;
    }
    std::shared_ptr<ChatStreamParser> parser;
    QString seed = ClaudeStreamParser::makeSeed();
    QStringList arguments;
    std::optional<QByteArray> input;
    std::optional<PrivateTurnFile> mcpConfig;
    QMap<QString, QString> environment = parseEnvironmentAssignments(context->second);
    if (claude) {
        // Claude Code reads the bearer from a private file named on its command line, so it
        // is in no environment the model's own commands inherit.
        if (request.pluginGateway) {
            const Expected<QString, QString> folder = PrivateRuntimeFolder::resolve();
            if (!folder)
                return unexpected(ChatEngineError::spawn(couldNotStart + folder.error()));
            Expected<PrivateTurnFile, QString> file = PrivateTurnFile::create(
                *folder, QStringLiteral("claude-mcp-"), QStringLiteral(".json"),
                mcpConfigJSON(*request.pluginGateway, offersPluginTools(request)).toUtf8());
            if (!file)
                return unexpected(ChatEngineError::spawn(couldNotStart + file.error()));
            mcpConfig = std::move(*file);
        }
        const QString mode = claudePermissionMode(request);
        auto claudeParser = std::make_shared<ClaudeStreamParser>(seed);
        claudeParser->expect(mode, ownServers);
        parser = claudeParser;
        arguments = claudeArguments(request, mode, mcpConfig ? mcpConfig->path() : QString());
        input = request.prompt.toUtf8() + '\n';
    } else {
        parser = std::make_shared<CodexStreamParser>(seed);
        arguments = codexArguments(request);
        // Codex names the variable in its server entries and keeps variables named like a
        // token out of the commands it runs.
        if (request.pluginGateway)
            environment.insert(kTokenVariable, request.pluginGateway->bearerToken);
    }
    if (!claude)
        input = moveCodexPromptToInput(context->first, arguments, environment);
    if (std::optional<QString> problem = commandLineProblem(context->first, arguments, environment, !claude && !input))
        return unexpected(ChatEngineError::spawn(couldNotStart + *problem));

    const uint64_t run = ++m_state->generation;
    const std::weak_ptr<State> weak = m_state;
    const auto handler = std::make_shared<ChatEngineBatchHandler>(std::move(onBatch));
    auto onLines = [weak, run, handler, parser](const QStringList& lines) {
        const PerfToken token = Perf::beginVerbose(PerfSignpostID::chatParse);
        ChatEngineEventBatch batch;
        qsizetype events = 0;
        qsizetype bytes = 0;
        for (const QString& line : lines) {
            const QByteArray utf8 = line.toUtf8();
            batch += parser->parseLine(utf8);
            // A group read while the main thread lagged can hold megabytes; each block the
            // main thread runs stays within a MiB of lines.
            bytes += utf8.size();
            if (bytes >= kBatchBytes && !batch.isEmpty()) {
                events += batch.size();
                State::post(weak, run, handler, std::exchange(batch, {}), false);
                bytes = 0;
            }
        }
        events += batch.size();
        Perf::end(token, {{"lines", lines.size()}, {"events", events}});
        if (!batch.isEmpty())
            State::post(weak, run, handler, std::move(batch), false);
    };
    auto onExit = [weak, run, handler, parser, seed, ownServers, claude](const SupervisedChildProcess::Exit& exit) {
        ChatEngineEventBatch closing;
        // Codex reports a server it could not start only on its standard error.
        if (!claude) {
            for (const GatewayReachFailure& failure : codexGatewayFailures(exit.markedStderrLines, ownServers))
                closing.append(Upsert{gatewayReachNote(seed, QStringLiteral("Codex"), failure, QDateTime::currentDateTimeUtc())});
        }
        closing += parser->finish(exit.code, exit.stderrTail);
        State::post(weak, run, handler, std::move(closing), true);
    };
    auto child = std::make_unique<SupervisedChildProcess>(context->first, arguments, environment, request.currentDirectory,
                                                          std::move(input), kMaximumLineBytes, std::move(onLines),
                                                          std::move(onExit));
    if (!claude && !ownServers.isEmpty())
        child->markStderrLines(codexGatewayFailureMarkers());
    // Queued ahead of anything the child prints; a failed start drops it with the run.
    if (checkResumeCursor(request.resumeCursor).refused)
        State::post(weak, run, handler, {Upsert{resumeNote(seed)}}, false);
    const PerfToken spawnToken = Perf::begin(PerfSignpostID::chatSpawn, {{"agent", m_agent.rawValue()}});
    const Expected<Ok, QString> started = child->start();
    Perf::end(spawnToken, {{"ok", bool(started)}});
    if (!started) {
        ++m_state->generation;
        return unexpected(ChatEngineError::spawn(couldNotStart + started.error()));
    }
    m_state->child = std::move(child);
    m_state->mcpConfig = std::move(mcpConfig);
    return Ok{};
}

void ChatEngine::stop()
{
    if (!m_state->child)
        return;
    m_state->child->terminate(true);
    m_state->endRun();
}

void ChatEngine::terminate(bool immediately)
{
    if (m_state->child)
        m_state->child->terminate(immediately);
}

bool ChatEngine::stopIfRunning()
{
    const bool running = isRunning();
    stop();
    return running;
}

} // namespace qv
