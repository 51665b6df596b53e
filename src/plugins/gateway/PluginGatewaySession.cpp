/*
 * Runs one agent session behind two MCP servers, one for plugin tools and one for the agent's own
 * tools. A request enters through handle, which picks a transport, and the server behind it calls
 * back into the session through the shared link. A plugin call passes the limits, grant and risk
 * checks in callTool, waits in approve and decided if it is not a safe read, then goes through
 * dispatch to its provider and ends in finish. Agent tools take a shorter path, rate-limited and
 * queued to the main thread. start must come before handle, and after close a new call is refused
 * before it reaches a tool.
 */
#include "PluginGatewaySession.h"

#include "base/NumericClamp.h"
#include "mcp/MCPArgumentCheck.h"
#include "plugins/PluginActionFingerprint.h"
#include "plugins/PluginCallRisk.h"
#include "plugins/ToolArgumentSummary.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>

namespace qv {

namespace {

// The subsystem and the category, joined as every category of the application is.
Q_LOGGING_CATEGORY(lcPluginAudit, "ai.quorvantel.one.plugin-audit")

const QString kServerInstructions
    = QStringLiteral("Only tools enabled for this named agent are listed. Approval is enforced by Quorvantel One.");
const QString kAgentServerInstructions
    = QStringLiteral("Memory and skill tools for this named agent. Writes go to its home folder.");

using Outcome = Expected<MCPCallToolResult, PluginCallFailure>;

Outcome refusal(const QString& text) { return unexpected(PluginCallFailure(PluginGatewayError::denied(text))); }

// The shared head of the audit lines about a known route; callers append the policy or status
// fields, each starting with a space. The tool's name comes from upstream, so it is escaped.
QString callLine(const GatewayToolRoute& route)
{
    return QStringLiteral("plugin_call plugin=%1 tool=%2").arg(pluginIDRawValue(route.pluginID), auditLogToken(route.originalName));
}

std::optional<ToolApprovalRisk> approvalRisk(PluginToolRisk::Kind kind)
{
    switch (kind) {
    case PluginToolRisk::Kind::creditUse:
        return ToolApprovalRisk::creditUse;
    case PluginToolRisk::Kind::externalWrite:
        return ToolApprovalRisk::externalWrite;
    case PluginToolRisk::Kind::unknown:
        return ToolApprovalRisk::unknown;
    // Neither kind reaches an approval card: callTool refuses a blocked call and dispatches a safe
    // read before approve is called.
    case PluginToolRisk::Kind::blocked:
    case PluginToolRisk::Kind::safeRead:
        break;
    }
    return std::nullopt;
}

} // namespace

QString auditLogToken(const QString& text)
{
    // An upstream names its tools; a newline or a space in one must not forge a line or a
    // field of the audit log, so only visible ASCII other than the escape itself stands as is.
    QString token;
    token.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 0x20 && u < 0x7F && u != u'\\')
            token.append(c);
        else if (u == u'\\')
            token.append(QStringLiteral("\\\\"));
        else
            token.append(QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0')));
    }
    return token;
}

// One plugin call from admission to its answer. A call that is dropped unanswered (its
// session went while it waited) answers that the session ended.
struct PluginGatewaySession::Call {
    // The exposed name the agent called, which is the key into the routes; the provider is given
    // the route's original name instead.
    QString name;
    std::optional<QJsonObject> arguments;
    GatewayToolRoute route;
    // The one decision on this call, from its name and the arguments that will be sent.
    PluginToolRisk risk = PluginToolRisk::safeRead();
    // Set in approve. When it stays empty, an approval for the whole session cannot be remembered
    // and the same call asks again.
    std::optional<QString> fingerprint;
    // Taken on entry to callTool, so the logged latency includes the time spent waiting for an
    // approval.
    std::chrono::steady_clock::time_point start;
    CallCompletion done;

    ~Call()
    {
        // finish empties `done` before calling it, so an answered call does nothing here. This
        // uses nothing of the session, which may already be gone.
        if (done)
            done(unexpected(PluginCallFailure(PluginGatewayError::unavailable(kPluginSessionEndedText))));
    }
};

PluginGatewaySession::PluginGatewaySession(PluginGatewaySessionSetup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_now(m_setup.steadyNow ? m_setup.steadyNow : SteadyNow([] { return std::chrono::steady_clock::now(); }))
    , m_link(std::make_shared<Link>(this))
{
    // The session's own ids replace whatever the agent context carried, so agent tools act for the
    // same profile and thread as the session.
    m_setup.agent.profileID = m_setup.profileID;
    m_setup.agent.threadID = m_setup.threadID;
}

PluginGatewaySession::~PluginGatewaySession()
{
    // Handlers, approvals and provider answers may outlive the session and hold the link, not the
    // session, so it must be cleared before the members go.
    m_link->clear();
}

void PluginGatewaySession::start()
{
    // The handlers capture the link by value instead of `this`, and must check its target before
    // each use.
    const std::shared_ptr<Link> link = m_link;
    m_pluginServer = std::make_shared<MCPServer>(
        MCPServerInfo{QStringLiteral("Quorvantel Plugins"), m_setup.appVersion, kServerInstructions});
    // The handlers run on this session's thread (the transport's), where it is read directly.
    m_pluginServer->setToolsListHandler([link](MCPReply<QList<MCPTool>> reply) {
        reply(link->target() ? link->target()->pluginTools() : QList<MCPTool>());
    });
    m_pluginServer->setToolsCallHandler([link](MCPToolCall call, MCPReply<MCPCallToolResult> reply) {
        PluginGatewaySession* session = link->target();
        if (!session)
            return reply(MCPCallToolResult::text(kPluginSessionEndedText, true));
        // A failure goes back as a tool result carrying its text, not as a JSON-RPC error, so the
        // agent can read why the call failed.
        session->callTool(call.name, call.arguments, [reply](Outcome outcome) {
            reply(outcome ? *outcome : MCPCallToolResult::text(failureText(outcome.error()), true));
        });
    });
    m_pluginTransport = std::make_unique<MCPStatelessHTTPTransport>(m_pluginServer);

    m_agentServer = std::make_shared<MCPServer>(
        MCPServerInfo{QStringLiteral("Quorvantel Agent"), m_setup.appVersion, kAgentServerInstructions});
    // Fixed once here and copied into both handlers, so the tools that are listed and the schemas
    // that are checked come from the same set.
    const QList<MCPTool> agentTools = agentServerTools(m_setup.agent.allowScheduling, m_setup.agent.allowMessaging);
    m_agentServer->setToolsListHandler([agentTools](MCPReply<QList<MCPTool>> reply) { reply(agentTools); });
    m_agentServer->setToolsCallHandler([link, agentTools](MCPToolCall call, MCPReply<MCPCallToolResult> reply) {
        // Arguments that do not fit the tool's schema are the caller's mistake, answered as
        // such with the field named, before any tool reads them.
        const auto tool = std::find_if(agentTools.begin(), agentTools.end(),
                                       [&](const MCPTool& t) { return t.name == call.name; });
        // A name that is not in the list skips the schema check and is passed on to callAgentTool
        // as it is.
        if (tool != agentTools.end()) {
            // This comes before admitAgentCall, so a call with bad arguments does not use up a
            // place in the rate window.
            if (const std::optional<QString> why = checkToolArguments(tool->inputSchema, call.arguments))
                return reply(unexpected(JSONRPCError{JSONRPCError::invalidParams, QStringLiteral("Invalid params: ") + *why, {}}));
        }
        PluginGatewaySession* session = link->target();
        if (!session)
            return reply(MCPCallToolResult::text(kAgentSessionEndedText, true));
        session->callAgentTool(call.name, call.arguments, std::move(reply));
    });
    m_agentTransport = std::make_unique<MCPStatelessHTTPTransport>(m_agentServer);
}

void PluginGatewaySession::handle(const PluginHTTPRequest& request, PluginHTTPResponder respond)
{
    // Only this exact path selects the agent server; any other path is served by the plugin
    // server.
    const bool agent = request.path == QLatin1String("/agent");
    const MCPStatelessHTTPTransport* transport = agent ? m_agentTransport.get() : m_pluginTransport.get();
    if (!transport)
        return respond(PluginHTTPResponse::jsonError(500, kPluginSessionEndedText));
    // The stateless transport never streams; should it ever, the gateway still answers with
    // one plain response rather than hold a connection open.
    transport->handle(request, PluginHTTPResponder([respond](std::optional<PluginHTTPResponse> response) {
        if (!response)
            return;
        const std::optional<QString> type = response->headers.firstIgnoringCase(u"Content-Type");
        // Matched as a prefix because the type may carry parameters, as in "text/event-stream;
        // charset=utf-8".
        if (type && type->trimmed().startsWith(QLatin1String("text/event-stream"), Qt::CaseInsensitive))
            return respond(PluginHTTPResponse::jsonError(500, QStringLiteral("Streaming responses are not enabled for this gateway.")));
        respond(std::move(*response));
    }));
}

void PluginGatewaySession::close(std::function<void()> done)
{
    // Set first, so a call or an approval that arrives during the shutdown is refused.
    m_closed = true;
    // Taken out before the map is cleared, because the shutdown still needs the providers. Calls
    // under way keep their own copy of the route, so clearing the routes does not disturb them.
    QList<std::shared_ptr<PluginToolProviding>> providers = m_setup.plugins.values();
    m_setup.plugins.clear();
    m_setup.routes.clear();
    m_approvedForSession.clear();
    shutDownPluginProviders(std::move(providers), std::move(done));
}

QList<MCPTool> PluginGatewaySession::pluginTools() const
{
    QList<MCPTool> tools;
    for (const GatewayToolRoute& route : m_setup.routes) {
        // This uses the route's fixed risk, as there are no arguments yet; callTool rates the
        // actual call again. Outside read-only mode blocked tools are listed too, and refused when
        // called.
        if (m_setup.mode == ChatRunMode::readOnly && route.risk.kind() != PluginToolRisk::Kind::safeRead)
            continue;
        tools.append(route.exposed);
    }
    std::sort(tools.begin(), tools.end(), [](const MCPTool& a, const MCPTool& b) { return a.name < b.name; });
    return tools;
}

void PluginGatewaySession::callTool(const QString& name, const std::optional<QJsonObject>& arguments, CallCompletion done)
{
    const auto start = m_now();
    if (m_closed)
        return done(unexpected(PluginCallFailure(PluginGatewayError::unavailable(kPluginSessionEndedText))));
    if (m_activeCalls >= kMaxConcurrentPluginCalls) {
        qCWarning(lcPluginAudit).noquote() << "plugin_call policy=deny reason=concurrency_limit";
        // No slot has been taken yet, so this answers directly; going through finish would lower
        // the count for a call that never raised it.
        return done(refusal(QStringLiteral("This agent already has too many plugin calls running. Try again in a moment.")));
    }
    // From here on each way out must lead to finish exactly once, or the slot is lost or given
    // back twice.
    ++m_activeCalls;
    auto call = std::make_shared<Call>();
    call->name = name;
    call->arguments = arguments;
    call->start = start;
    call->done = std::move(done);

    if (m_callCount >= kMaxPluginCallsPerSession) {
        qCWarning(lcPluginAudit).noquote() << "plugin_call policy=deny reason=session_rate_limit";
        return finish(call, refusal(QStringLiteral(
                                "This agent session reached its plugin-call safety limit. Start a new turn to continue.")));
    }
    // Counts admitted attempts, not successes: calls that are later refused as not granted,
    // read-only or denied also use up the session's allowance.
    ++m_callCount;

    const auto route = m_setup.routes.constFind(name);
    if (route == m_setup.routes.cend()) {
        qCWarning(lcPluginAudit).noquote() << "plugin_call policy=deny reason=not_granted";
        return finish(call, refusal(QStringLiteral("That tool is not granted to this agent session.")));
    }
    // A copy, because close clears the routes while the call may still wait for an approval or a
    // provider.
    call->route = *route;
    call->risk = pluginCallRisk(route->pluginID, route->pluginName, route->originalName, route->risk, arguments);
    const PluginToolRisk::Kind risk = call->risk.kind();
    // Checked before the blocked case, so in read-only mode a blocked tool is answered with the
    // read-only text.
    if (m_setup.mode == ChatRunMode::readOnly && risk != PluginToolRisk::Kind::safeRead) {
        qCWarning(lcPluginAudit).noquote() << callLine(call->route) + QStringLiteral(" policy=deny reason=read_only");
        return finish(call, refusal(QStringLiteral("Read-only mode exposes only proven no-cost read tools.")));
    }
    if (risk == PluginToolRisk::Kind::blocked) {
        qCWarning(lcPluginAudit).noquote() << callLine(call->route) + QStringLiteral(" policy=block");
        return finish(call, refusal(call->risk.reason()));
    }
    if (risk == PluginToolRisk::Kind::safeRead)
        return dispatch(call);
    approve(call);
}

void PluginGatewaySession::approve(const std::shared_ptr<Call>& call)
{
    const GatewayToolRoute& route = call->route;
    // Made from the arguments as well as the tool, so an approval for the session covers a repeat
    // of the same action, not other uses of that tool.
    call->fingerprint = PluginActionFingerprint::digest(route.pluginID, route.originalName, call->arguments);
    if (call->fingerprint && m_approvedForSession.contains(*call->fingerprint))
        return dispatch(call);

    PendingToolApproval approval;
    approval.id = QStringLiteral("plugin-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    approval.toolName = kPluginToolPrefix + call->name;
    approval.title = QStringLiteral("Allow ") + route.pluginName + QStringLiteral(": ") + toolTitle(route.originalName)
        + QLatin1Char('?');
    approval.detail = summarizeToolArguments(route.originalName, pluginIDRawValue(route.pluginID), call->arguments);
    approval.risk = approvalRisk(call->risk.kind()).value_or(ToolApprovalRisk::unknown);
    approval.impact = call->risk.reason();
    approval.openedAt = QDateTime::currentDateTimeUtc();
    // The summary cuts each value, so a body or a recipient could be approved unseen; the
    // card can always open the call's full arguments.
    approval.arguments = fullToolArgumentsText(call->arguments);

    // With nobody to ask, the answer is no. Going through decided logs the denial and frees the
    // slot.
    if (!m_setup.approval)
        return decided(call, ToolApprovalDecision::deny);

    // The decision comes back on this session's thread; an ask that is dropped undecided
    // counts as a denial, so the call's slot is given back.
    struct Pending {
        std::shared_ptr<Link> link;
        std::shared_ptr<Call> call;
        // The decision and the drop of the callback may come from different threads; the exchange
        // lets just the first of them count.
        std::atomic<bool> used{false};
        void settle(ToolApprovalDecision decision)
        {
            if (used.exchange(true))
                return;
            link->post([call = call, decision](PluginGatewaySession& session) { session.decided(call, decision); });
        }
        // Runs when the last copy of the callback is gone. After a real decision `used` is already
        // set and this does nothing.
        ~Pending() { settle(ToolApprovalDecision::deny); }
    };
    auto pending = std::make_shared<Pending>();
    pending->link = m_link;
    pending->call = call;
    m_setup.approval(std::move(approval), [pending](ToolApprovalDecision decision) { pending->settle(decision); });
}

void PluginGatewaySession::decided(const std::shared_ptr<Call>& call, ToolApprovalDecision decision)
{
    switch (decision) {
    case ToolApprovalDecision::deny:
    // Handled here exactly like a plain denial: this call is refused and the session goes on.
    case ToolApprovalDecision::denyAndStop:
        qCInfo(lcPluginAudit).noquote() << callLine(call->route) + QStringLiteral(" policy=builder_denied");
        return finish(call, refusal(QStringLiteral("The builder denied this plugin action.")));
    case ToolApprovalDecision::allowForSession:
        // close has emptied this set, and a late approval must not fill it again.
        if (call->fingerprint && !m_closed)
            m_approvedForSession.insert(*call->fingerprint);
        break;
    case ToolApprovalDecision::allowOnce:
        break;
    }
    dispatch(call);
}

void PluginGatewaySession::dispatch(const std::shared_ptr<Call>& call)
{
    // An approval that comes after the session closed runs nothing.
    if (m_closed)
        return finish(call, unexpected(PluginCallFailure(PluginGatewayError::unavailable(kPluginSessionEndedText))));
    // Looked up now and not at admission, since the plugin may have gone while the approval was
    // open.
    const std::shared_ptr<PluginToolProviding> provider = m_setup.plugins.value(call->route.pluginID);
    if (!provider) {
        return finish(call, unexpected(PluginCallFailure(PluginGatewayError::unavailable(
                                call->route.pluginName + QStringLiteral(" disconnected before the tool ran.")))));
    }
    // The answer is posted back through the link, so the counters and the log are handled on the
    // session's thread wherever the provider answers.
    provider->callTool(call->route.originalName, call->arguments, [link = m_link, call](Outcome outcome) {
        link->post([call, outcome = std::move(outcome)](PluginGatewaySession& session) mutable {
            if (!outcome) {
                qCWarning(lcPluginAudit).noquote()
                    << callLine(call->route)
                        + QStringLiteral(" status=failed latency_ms=%1").arg(session.elapsedMs(call->start));
                return session.finish(call, std::move(outcome));
            }
            // A call that succeeded upstream can still be refused over its result; the agent then
            // gets that error in place of the result.
            if (const std::optional<PluginGatewayError> refused = encodePluginCallResult(*outcome, call->route.pluginName))
                return session.finish(call, unexpected(PluginCallFailure(*refused)));
            qCInfo(lcPluginAudit).noquote()
                << callLine(call->route)
                    + QStringLiteral(" status=completed latency_ms=%1").arg(session.elapsedMs(call->start));
            session.finish(call, std::move(outcome));
        });
    });
}

void PluginGatewaySession::finish(const std::shared_ptr<Call>& call, Outcome outcome)
{
    // The slot is freed before the completion runs, so a completion that calls straight back in
    // finds it open.
    --m_activeCalls;
    // Emptying `done` first keeps the call's destructor from answering a second time.
    if (CallCompletion done = std::exchange(call->done, {}))
        done(std::move(outcome));
}

qint64 PluginGatewaySession::elapsedMs(std::chrono::steady_clock::time_point since) const
{
    const std::chrono::duration<double, std::milli> elapsed = m_now() - since;
    return clampToInt64(elapsed.count());
}

bool PluginGatewaySession::admitAgentCall()
{
    const auto now = m_now();
    // A sliding window with the oldest call in front. If the window were 60 s and the limit 3,
    // calls at 0, 10 and 20 s would fill it, one at 50 s would be refused, and one at 60 s would
    // be admitted because the first has just dropped out.
    while (!m_agentCalls.empty() && now - m_agentCalls.front() >= kAgentCallWindow)
        m_agentCalls.pop_front();
    // A refused call is not recorded, so an agent that keeps trying does not prolong its own wait.
    if (qsizetype(m_agentCalls.size()) >= kMaxAgentCallsPerWindow)
        return false;
    m_agentCalls.push_back(now);
    return true;
}

void PluginGatewaySession::callAgentTool(const QString& name, const std::optional<QJsonObject>& arguments,
                                         MCPReply<MCPCallToolResult> reply)
{
    if (m_closed)
        return reply(MCPCallToolResult::text(kAgentSessionEndedText, true));
    // The tools run on the main thread, so a looping agent must not be able to fill it.
    if (!admitAgentCall())
        return reply(MCPCallToolResult::text(kAgentCallsTooFastText, true));
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return reply(MCPCallToolResult::text(kAgentSessionEndedText, true));
    // The work holds copies and does not touch the session, so a call already queued still runs
    // and replies if the session closes meanwhile. The reply is made on the main thread.
    QMetaObject::invokeMethod(
        app, [context = m_setup.agent, name, arguments, reply] { reply(runAgentToolCall(context, name, arguments)); },
        Qt::QueuedConnection);
}

QString PluginGatewaySession::toolTitle(const QString& originalName)
{
    QString spaced = originalName;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    // Skipping empty parts means each word has a first character to read below; "create__page"
    // becomes "Create Page".
    QStringList words = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : words) {
        // A character stored as a surrogate pair is taken whole, since half of it cannot be
        // upper-cased. The rest of the word keeps its case, so "getURL" becomes "GetURL".
        const qsizetype first = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        word = word.left(first).toUpper() + word.mid(first);
    }
    return words.join(QLatin1Char(' '));
}

QString PluginGatewaySession::failureText(const PluginCallFailure& failure)
{
    // Only the gateway's own errors are shown in their own words; any other failure is reduced to
    // one fixed text, so its details do not reach the agent.
    if (const auto* gateway = std::get_if<PluginGatewayError>(&failure))
        return gateway->description();
    return kPluginRequestFailedText;
}

} // namespace qv
