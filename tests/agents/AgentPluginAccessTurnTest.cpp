// A plugin switched off in an agent's settings stays out of that agent's turns, over real
// parts end to end: the settings draft saves through the window's profile store; the chat
// store takes the turn's lease from the real gateway with the session's neighbours over a
// real plugin connection store, where GitHub is connected with a pasted key; a scripted MCP
// server stands in for GitHub's own. The engine is a stand-in that only keeps what it was
// started with; the lease is read from that, and the official MCP client uses it.
#include "agents/mind/AgentMindStore.h"
#include "agents/profiles/AgentProfileStore.h"
#include "agents/settings/AgentSettingsDraft.h"
#include "agents/turns/AgentTurnNeighbours.h"
#include "chat/ChatEngine.h"
#include "chat/ChatStore.h"
#include "chat/ClaudeSettings.h"
#include "plugins/PluginConnectionStore.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/gateway/PluginGatewayHost.h"
#include "plugins/upstreams/RemoteMCPPlugin.h"
#include "terminal/agents/AgentAvailability.h"
#include "ui/window/content/AgentProfileStoreSummaries.h"

#include "ChatStoreFakes.h"
#include "app/QtPrinters.h"
#include "mcp/MCPNodeTools.h"
#include "plugins/MCPUpstreamTestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

// The same string is handed to the connection store here and compared with the upstream's bearer
// credential at the end, which traces it through the store and the gateway.
const QString kKey = u"ghp_stand_in_key"_s;
// Compared word for word with the text of the refused call, so a change to the gateway's wording
// has to be repeated here.
const QString kNotGranted = u"That tool is not granted to this agent session."_s;

// A GitHub key check that takes every key at once.
class AcceptingCheck final : public PluginConnector {
public:
    // The key is ignored and the reply runs before check returns. The test still waits for the
    // store to list the plugin, so it does not depend on when the store acts on the reply.
    void check(const QString&, PluginConnectReply reply) override { reply(PluginAccount{u"octo"_s, std::nullopt}); }
};

// Opens GitHub's upstream on the scripted server, keeping the credential the turn handed over.
class StandInFactory final : public PluginUpstreamCreating {
public:
    explicit StandInFactory(QString url) : m_url(std::move(url)) {}
    // Records the credential, then builds a real remote MCP upstream against the local server.
    // done is called exactly once on either path, with the error if the upstream could not be
    // made.
    void makeUpstream(const PluginGatewayDescriptor& descriptor, const PluginGatewayCredential& credential,
                      const QString&,
                      std::function<void(Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError>)> done) override
    {
        {
            // The list is written here and read by the test through credentials(), so both take
            // the lock. The inner scope releases it before done runs, so the callback is never
            // entered with the lock held.
            std::lock_guard guard(m_lock);
            m_credentials.append(credential);
        }
        // Only the upstream address and the limits on hosts and prefixes change in this copy. The
        // rest of the catalogue entry stays as it was, so the tool is still offered under its
        // GitHub name.
        PluginGatewayDescriptor local = descriptor;
        local.upstream = PluginUpstreamKind::remoteMCP(QUrl(m_url));
        local.allowedHosts = {u"127.0.0.1"_s};
        local.allowedPrefixes.clear();
        // The upstream is opened with the loopback credential, not the one handed in. What the
        // turn passed is visible only in the recorded list, which the end of the test compares.
        auto made = RemoteMCPPlugin::make(local, PluginGatewayCredential::loopback());
        if (!made)
            return done(unexpected(made.error()));
        done(std::shared_ptr<PluginToolProviding>(*made));
    }
    QList<PluginGatewayCredential> credentials() const
    {
        std::lock_guard guard(m_lock);
        return m_credentials;
    }

private:
    QString m_url;
    mutable std::mutex m_lock;
    QList<PluginGatewayCredential> m_credentials;
};

// What the official client saw through one MCP server of a turn.
struct Seen {
    QStringList tools;
    QJsonObject call;
};

// Runs the client script and waits up to 60 seconds for it. A bad exit is recorded as a failure,
// but the function still returns whatever parsed, since a fatal assertion cannot be used in a
// function that returns a value.
Seen throughClient(const QString& url, const QString& token, const QString& call = {})
{
    const test::NodeRun run = test::runNode({test::sourceDir() + u"/tests/plugins/gateway-sdk-client.cjs"_s,
                                             test::nodeModulesHome(), url, token, u"tools"_s, call},
                                            QDir::tempPath(), 60'000);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    const QJsonObject seen = QJsonDocument::fromJson(run.out).object();
    return {seen[u"tools"_s].toVariant().toStringList(), seen[u"call"_s].toObject()};
}

// Reads the first content block only. For {"content":[{"type":"text","text":"3 open issues"}]} it
// gives "3 open issues"; if any level is missing, Qt's JSON types yield empty values and the
// result is an empty string.
QString textOf(const QJsonObject& result)
{
    return result[u"content"_s].toArray().at(0).toObject()[u"text"_s].toString();
}

// The MCP servers Claude Code would be started with for the request, by name.
QMap<QString, QString> mcpServers(const ChatTurnRequest& request)
{
    // A request without a lease gives an empty map. Otherwise the document comes from ChatEngine's
    // own functions, so the servers read here follow the same rule on offering plugin tools that
    // the engine code contains.
    if (!request.pluginGateway)
        return {};
    const QString document = ChatEngine::mcpConfigJSON(*request.pluginGateway, ChatEngine::offersPluginTools(request));
    QMap<QString, QString> out;
    const QJsonObject servers = QJsonDocument::fromJson(document.toUtf8()).object()[u"mcpServers"_s].toObject();
    for (auto it = servers.begin(); it != servers.end(); ++it)
        out.insert(it.key(), it.value().toObject()[u"url"_s].toString());
    return out;
}

// Two turns of one stored agent share the same stores, gateway and server: the first with GitHub
// switched off, the second with it back on. The counters are not reset in between, so the checks
// after the first turn must see nothing at all.
TEST(AgentPluginAccessTurn, AGitHubSwitchedOffAndSavedIsOutOfTheNextTurnUntilSwitchedBackOn)
{
    // The client runs in Node, so a machine without the sdk package skips the test instead of
    // failing it.
    if (const std::optional<QString> missing = test::nodePackagesMissing({"sdk"}))
        GTEST_SKIP() << missing->toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The agent sees the tool under a name made from the plugin and the tool, while the scripted
    // server knows only list_issues. The client calls and the expected tool list must use this
    // form.
    const QString listIssues = PluginGatewayDescriptor::safeToolName(PluginID::github, u"list_issues"_s);

    test::ScriptedMCPHost github;
    github.serverName = u"GitHub stand-in"_s;
    // Any message other than tools/list that reaches this handler gets the same tool result, so a
    // call that gets through is recognised by "3 open issues".
    github.answer = [](const QJsonObject& message) {
        if (message[u"method"_s] == u"tools/list"_s)
            return QJsonObject{{u"tools"_s, QJsonArray{QJsonObject{{u"name"_s, u"list_issues"_s},
                                                                   {u"inputSchema"_s, QJsonObject{{u"type"_s, u"object"_s}}}}}}};
        return QJsonObject{{u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"3 open issues"_s}}}}};
    };

    PluginConnectionStore::Options connectionOptions;
    connectionOptions.directory = QUrl::fromLocalFile(dir.path());
    connectionOptions.connectors.insert(u"github"_s, std::make_shared<AcceptingCheck>());
    PluginConnectionStore connections(std::move(connectionOptions));
    connections.connect(u"github"_s, kKey);
    // Without this wait the first turn could run before GitHub counts as connected, and its plugin
    // would then be absent for the wrong reason.
    ASSERT_TRUE(test::waitFor([&] { return connections.connectedPluginIDs() == QStringList{u"github"_s}; }));

    auto factory = std::make_shared<StandInFactory>(github.url());
    // The catalogue points GitHub at github.test, but the factory replaces that address with the
    // scripted server's before an upstream is made.
    PluginGatewayHost gateway(PluginGateway::Options{
        PluginGatewayTime::live(), factory,
        PluginGatewayDescriptor::buildCatalogue(PluginEndpointSettings::fromJson(
            R"({"github": {"endpoint": "https://github.test/mcp", "hosts": {"mcp": "github.test"}}})"))});
    AgentMindStore minds(dir.filePath(u"Agents"_s));
    test::FakeEngineFactory engines;
    // The chat store is given plain pointers to the mind store and, through the neighbours, to the
    // connection store. Both are declared earlier in the test and so outlive it.
    ChatStore::Options chatOptions;
    chatOptions.gateway = gateway.leasing();
    chatOptions.neighbours = std::make_shared<AgentTurnNeighbours>(&minds, nullptr, &connections);
    chatOptions.engineFactory = engines.factory();
    chatOptions.minds = &minds;
    chatOptions.dataFolder = dir.path();
    ChatStore chats(QUrl::fromLocalFile(dir.filePath(u"chats.json"_s)), std::move(chatOptions));

    // The settings over the stored agent, saved as the window saves them.
    AgentProfileStore profileStore(dir.filePath(u"agents.json"_s));
    AgentProfileStoreSummaries profiles(profileStore);
    const QUuid id = profileStore.createProfile(u"Scout"_s, CodingAgent::claude, u"Triage."_s)->id;
    AgentAvailability unprobed(AgentAvailability::Options{u"/nonexistent/sh"_s});
    AgentSettingsDraft settings(AgentSettingsDraft::Environment{&unprobed, &connections});
    settings.setProfile(profiles.agentProfile(id));
    // The draft only announces a save, and this slot does the writing. The store's change signal
    // then hands the stored profile back to the draft. Both connections are direct, so
    // switchGitHub can check the outcome right after save().
    QObject::connect(&settings, &AgentSettingsDraft::saveRequested, [&](const AgentProfile& profile) {
        EXPECT_TRUE(profiles.updateAgentProfile(profile).has_value());
    });
    QObject::connect(&profiles, &AgentProfileStoreInterface::profilesChanged,
                     [&] { settings.setProfile(profiles.agentProfile(id)); });
    const auto switchGitHub = [&](bool on) {
        settings.setPluginEnabled(u"github"_s, on);
        settings.save();
        ASSERT_FALSE(settings.hasUnsavedChanges());
        // Opens a second store on the same file, so the setting is read back from disk and not
        // from memory. Switched off, the list holds github; switched on, it is empty.
        ASSERT_EQ(AgentProfileStore(profileStore.file().path()).lookUpProfile(id)->disabledPluginIDs(),
                  on ? QStringList() : QStringList{u"github"_s});
    };

    ChatThread thread(CodingAgent::claude);
    thread.setProfileID(id);
    chats.insertThread(thread);
    // One turn of the stored agent; what its engine was started with.
    const auto turn = [&](const QString& prompt) -> ChatTurnRequest {
        // The count before sending is also the index of the request that this turn adds: with one
        // request logged, the new one is at index 1. If the wait runs out, value() returns a
        // default request instead of reading past the end.
        const qsizetype before = engines.log->requests.size();
        chats.sendTurn(prompt, {}, thread.id(), profiles.agentProfile(id));
        EXPECT_TRUE(test::waitFor([&] { return engines.log->requests.size() > before; }, 20'000))
            << "the turn never started: " << chats.threadWithID(thread.id())->items().constLast().text.toStdString();
        return engines.log->requests.value(before);
    };

    switchGitHub(false);
    const ChatTurnRequest off = turn(u"Triage the tracker"_s);
    // A lease is issued even with the only connected plugin switched off. That is why the plugin
    // endpoint itself has to be tried below as well as the configured servers.
    ASSERT_TRUE(off.pluginGateway.has_value());
    const QString offToken = off.pluginGateway->bearerToken;
    EXPECT_TRUE(off.enabledPluginIDs.isEmpty());
    EXPECT_TRUE(off.systemPrompt.value_or(QString()).contains(u"## Plugins turned off for you\n\nGitHub is connected"_s));
    const QMap<QString, QString> offServers = mcpServers(off);
    EXPECT_EQ(offServers.keys(), QStringList{u"quorvantel_agent"_s}) << "no plugin server in the tool's configuration";
    // Not offered, and not reachable either: the lease's plugin endpoint, which the engine
    // holds all the same, lists nothing and refuses the call.
    for (const QString& url : offServers.values() + QStringList{off.pluginGateway->endpoint.toString()}) {
        SCOPED_TRACE(url.toStdString());
        const Seen seen = throughClient(url, offToken, url.endsWith(u"/mcp"_s) ? listIssues : QString());
        EXPECT_TRUE(seen.tools.filter(u"github"_s, Qt::CaseInsensitive).isEmpty()) << seen.tools.join(u' ').toStdString();
        if (url.endsWith(u"/mcp"_s)) {
            EXPECT_TRUE(seen.call[u"isError"_s].toBool());
            EXPECT_EQ(textOf(seen.call), kNotGranted);
        }
    }
    // Checked before the second turn, which does open an upstream. An empty list together with no
    // methods seen by the server means the refusal came from the gateway itself.
    EXPECT_TRUE(factory->credentials().isEmpty()) << "GitHub's upstream was opened for the turn";
    EXPECT_TRUE(github.methods().isEmpty());
    // The engine only stores its request and does not report an end, so the test delivers the
    // Finished event itself to close this turn before the next one is sent.
    chats.applyEvent({ChatEngineEvents::Finished{true}}, thread.id());

    switchGitHub(true);
    const ChatTurnRequest on = turn(u"Triage the tracker again"_s);
    ASSERT_TRUE(on.pluginGateway.has_value());
    // Each turn has a token of its own, so the second turn's access does not come from widening
    // the lease that was refused.
    EXPECT_NE(on.pluginGateway->bearerToken, offToken);
    EXPECT_EQ(on.enabledPluginIDs, QStringList{u"github"_s});
    EXPECT_FALSE(on.systemPrompt.value_or(QString()).contains(u"## Plugins turned off for you"_s));
    const QMap<QString, QString> onServers = mcpServers(on);
    ASSERT_TRUE(onServers.contains(u"quorvantel_plugins"_s));
    const Seen seen = throughClient(onServers.value(u"quorvantel_plugins"_s), on.pluginGateway->bearerToken, listIssues);
    EXPECT_EQ(seen.tools, QStringList{listIssues});
    EXPECT_FALSE(seen.call[u"isError"_s].toBool());
    EXPECT_EQ(textOf(seen.call), u"3 open issues"_s);
    // The refused call of the first turn never reached the server, so the total over both turns is
    // the single call made in the second.
    EXPECT_EQ(github.count(u"tools/call"_s), 1);
    EXPECT_EQ(factory->credentials(), QList<PluginGatewayCredential>{PluginGatewayCredential::bearer(kKey)})
        << "the upstream gets the key kept in the connection store";
    chats.applyEvent({ChatEngineEvents::Finished{true}}, thread.id());
}

} // namespace
} // namespace qv
