// The Unity and Unreal editors as plugins: their tool policies and approval summaries, the
// Unity probe on relay scripts under a temporary home (with the relay processes counted in
// /proc), the Unreal probe against a scripted loopback server, and the server identity the
// connection keeps for the check at lease time.
#include "MCPUpstreamTestSupport.h"
#include "mcp/MCPNodeTools.h"
#include "support/ExpectedEquality.h"

#include "plugins/DefaultPluginUpstreamFactory.h"
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/EngineConnectors.h"
#include "plugins/vendors/VendorToolPolicies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;
using namespace qv::test;

namespace {

// A relay script that completes the handshake as `server` and lists `tools` tools.
QByteArray relayScript(int tools, const QByteArray& server = "Unity Relay")
{
    // The tools are called tool_0, tool_1 and so on, joined by commas; 0 gives an empty list.
    QByteArray list;
    for (int i = 0; i < tools; ++i)
        list += (i ? "," : "") + QByteArray(R"({"name":"tool_)") + QByteArray::number(i) + R"(","inputSchema":{"type":"object"}})";
    return "#!/bin/sh\nread line\nprintf '%s\\n' '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"protocolVersion\":\"2025-11-25\","
           "\"capabilities\":{\"tools\":{}},\"serverInfo\":{\"name\":\""
        + server + "\",\"version\":\"6.1\"}}}'\nread line\nn=2\nwhile read line; do\n  printf '{\"jsonrpc\":\"2.0\",\"id\":%d,\"result\":{\"tools\":["
        + list + "]}}\\n' \"$n\"\n  n=$((n+1))\ndone\n";
}

void writeExecutable(const QString& path, const QByteArray& text, bool executable = true)
{
    // Creates the parent folders as well, so a test can name a path in a folder that does not
    // exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closed before it is run: Linux refuses to execute a file that is still open for writing.
    file.close();
    // The permissions are set outright, so a file made with executable false has no execute bit
    // whatever the umask.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | (executable ? QFile::ExeOwner : QFile::Permissions()));
}

// The connector looks its descriptor up here; the test with an empty map shows that it does not
// probe without one.
QMap<PluginID, PluginGatewayDescriptor> unityCatalogue()
{
    PluginGatewayDescriptor d;
    d.id = PluginID::unity;
    d.name = QStringLiteral("Unity");
    d.upstream = PluginUpstreamKind::stdioMCP();
    return {{PluginID::unity, d}};
}

// Turns the asynchronous probe into a return value by running the event loop until it reports.
// After 20 s the test fails and "no answer" is returned, so the caller still has something to
// compare.
Expected<PluginAccount, PluginConnectionError> probed(LocalMCPProbing& connector)
{
    std::optional<Expected<PluginAccount, PluginConnectionError>> outcome;
    connector.probe([&](Expected<PluginAccount, PluginConnectionError> result) { outcome.emplace(std::move(result)); });
    EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }, 20'000));
    return outcome.value_or(unexpected(PluginConnectionError::unreachable(QStringLiteral("no answer"))));
}

const QString kUnityMissing = kUnityRelayMissingText;

} // namespace

TEST(EngineToolPolicy, UnityAndUnrealSortTheirToolsByName)
{
    const auto blocked = [](const char* reason) { return PluginToolRisk::blocked(QString::fromUtf8(reason)); };
    const auto write = [](const char* reason) { return PluginToolRisk::externalWrite(QString::fromUtf8(reason)); };
    const auto unknown = [](const char* reason) { return PluginToolRisk::unknown(QString::fromUtf8(reason)); };
    const char* unityDelete = "Deletes a GameObject or asset. Confirm the name first.";
    const char* unityChange = "Changes the live Unity scene, a script, or an asset. Confirm the object first.";
    const char* unrealDestroy = "Deleting assets or quitting Unreal is blocked in this plugin.";
    const char* unrealBlocked = "Cooking, packaging, quitting the editor, and deleting maps or projects are blocked.";
    const char* unrealChange = "Changes the live Unreal level or an asset. Confirm the actor or asset first.";
    // The two editors differ on deleting: in Unity it is a write to confirm, in Unreal it is
    // blocked. A blocking word outweighs a writing one, as in create_token_for_ci. The verb may
    // stand at either end, so scene_get is a read and gameobject_move a write. "reset" belongs to
    // no rule and stays unknown.
    const struct {
        bool unity;
        const char* name;
        PluginToolRisk risk;
    } cases[] = {
        {true, "mcp__quorvantel_plugins__unity__delete-gameobject", write(unityDelete)},
        {true, "Unity:Get-Console-Logs", PluginToolRisk::safeRead()},
        {true, "unity__create_token_for_ci", blocked("Deleting projects, changing package registries, and minting tokens are blocked.")},
        {true, "set_upm_registry", blocked("Deleting projects, changing package registries, and minting tokens are blocked.")},
        {true, "gameobject_move", write(unityChange)},
        {true, "play", write(unityChange)},
        {true, "scene_get", PluginToolRisk::safeRead()},
        {true, "reset_scene", unknown("Unity has not classified this action as a proven read.")},
        {false, "unreal__delete_actor", blocked(unrealDestroy)},
        {false, "cook_content", blocked(unrealBlocked)},
        {false, "package_project", blocked(unrealBlocked)},
        {false, "mcp__unreal__unreal-mcp__spawn_actor", write(unrealChange)},
        {false, "get_actor_location", PluginToolRisk::safeRead()},
        {false, "list_toolsets", PluginToolRisk::safeRead()},
        {false, "call_unreal_tool", write("Runs an Unreal toolset action in the live editor. Confirm the tool and actors first.")},
        {false, "reset_level", unknown("Unreal has not classified this action as a proven read.")},
        {false, "exit", blocked(unrealDestroy)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares kind and reason together, so the right kind with another rule's sentence fails.
        EXPECT_EQ(c.unity ? classifyUnityTool(c.name) : classifyUnrealTool(c.name), c.risk);
    }
    // A prefix can have several parts: "mcp__unreal__unreal-mcp__" goes as a whole, and only then
    // do hyphens turn into underscores in what is left.
    EXPECT_EQ(normalizedUnityToolName("mcp__quorvantel_plugins__unity__delete-gameobject"), "delete_gameobject");
    EXPECT_EQ(normalizedUnityToolName("Unity:Get-Console-Logs"), "get_console_logs");
    EXPECT_EQ(normalizedUnrealToolName("MCP__Unreal__unreal-mcp__Spawn-Actor"), "spawn_actor");
}

TEST(EngineToolPolicy, SummariesShowOnlyTrimmedStrings)
{
    const QString long120(120, u'x');
    // The order of the parts is the summary's own: component and name, sorted that way in the
    // object, come out as name, then component. A number, a boolean, an array or blank text is
    // left out, not converted, and 200 characters are cut to 120. Arguments that are no object
    // give nullopt.
    const struct {
        bool unity;
        QJsonValue arguments;
        std::optional<QString> summary;
    } cases[] = {
        {true, QJsonObject{{"name", "  Player  "}, {"scene", ""}}, QStringLiteral("name: Player")},
        {true, QJsonObject{{"message", QString(200, u'x')}}, "message: " + long120},
        {true, QJsonObject{{"name", 3}, {"path", true}, {"object", QJsonArray{"a"}}, {"script", " \n "}}, std::nullopt},
        {true, QJsonArray{"name"}, std::nullopt},
        {true, QJsonObject{{"component", "Rigidbody"}, {"name", "Cube"}}, QStringLiteral("name: Cube · component: Rigidbody")},
        {false, QJsonObject{{"asset", "/Game/Map"}, {"tool", "spawn"}, {"actor", 7}}, QStringLiteral("tool: spawn · asset: /Game/Map")},
        {false, QJsonValue(), std::nullopt},
    };
    for (const auto& c : cases) {
        // Goes through QVariant because a QJsonDocument cannot be built from a bare QJsonValue;
        // for a null value the trace is empty.
        SCOPED_TRACE(QJsonDocument::fromVariant(c.arguments.toVariant()).toJson().toStdString());
        EXPECT_EQ(c.unity ? unityArgumentSummary(c.arguments) : unrealArgumentSummary(c.arguments), c.summary);
    }
}

TEST(UnityConnector, ProbesOnlyATrustedRelayAndStopsItEitherWay)
{
    // Two separate roots, so a file in the second one lies outside the home handed to the
    // connector.
    QTemporaryDir home, elsewhere;
    // The one folder a relay may run from. Each file made below that has to be refused breaks a
    // single rule, and its script would otherwise answer.
    const QString relayDir = home.filePath(".unity/relay");
    writeExecutable(relayDir + "/relay_linux_x64", relayScript(0));
    writeExecutable(relayDir + "/relay_one", relayScript(1));
    writeExecutable(relayDir + "/relay_two", relayScript(2, "Unity\\u0007 Relay"));
    // exec puts sleep in the shell's place, so stopping the relay's process stops the sleep too
    // and leaves no child behind.
    writeExecutable(relayDir + "/relay_silent", "#!/bin/sh\nexec sleep 30\n");
    writeExecutable(relayDir + "/relay_plain", relayScript(1), false);
    writeExecutable(relayDir + "/helper", relayScript(1));
    // This folder's path begins with the same text as the relay folder's, so comparing paths as
    // plain prefixes would accept it.
    writeExecutable(home.filePath(".unity/relay-old/relay_x"), relayScript(1));
    writeExecutable(elsewhere.filePath("relay_outside"), relayScript(1));
    QDir().mkpath(relayDir + "/relay_folder");
    // Both links sit in the relay folder under a fitting name; where each one resolves to decides.
    ASSERT_TRUE(QFile::link(relayDir + "/relay_one", relayDir + "/relay_link_inside"));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("relay_outside"), relayDir + "/relay_link_outside"));

    // The detail shown on the card may carry a tool count, while the identity is just the server's
    // name and version.
    const auto account = [](const char* detail, const char* identity) {
        PluginAccount a{QStringLiteral("Unity Editor"), QString::fromUtf8(detail)};
        a.serverIdentity = QString::fromUtf8(identity);
        return Expected<PluginAccount, PluginConnectionError>(a);
    };
    const auto missing = Expected<PluginAccount, PluginConnectionError>(unexpected(PluginConnectionError::unreachable(kUnityMissing)));
    // Without a given path the candidates are tried in order: relay_missing does not exist, so
    // relay_linux_x64 runs. With no tools to count, a fixed phrase takes the place of the number.
    // The bell character in the second server's name is dropped from the detail and the identity
    // alike.
    const struct {
        const char* name;
        std::optional<QString> executable; // none: the candidates
        Expected<PluginAccount, PluginConnectionError> outcome;
    } cases[] = {
        {"the default candidate, no tools", std::nullopt, account("Official Unity MCP relay · Unity Relay 6.1", "Unity Relay 6.1")},
        {"one tool", relayDir + "/relay_one", account("1 tool available · Unity Relay 6.1", "Unity Relay 6.1")},
        {"two tools, controls dropped from the name", relayDir + "/relay_two", account("2 tools available · Unity Relay 6.1", "Unity Relay 6.1")},
        {"a link resolving inside", relayDir + "/relay_link_inside", account("1 tool available · Unity Relay 6.1", "Unity Relay 6.1")},
        {"a link resolving outside", relayDir + "/relay_link_outside", missing},
        {"outside the folder", elsewhere.filePath("relay_outside"), missing},
        {"a sibling folder", home.filePath(".unity/relay-old/relay_x"), missing},
        {"a folder", relayDir + "/relay_folder", missing},
        {"no execute bit", relayDir + "/relay_plain", missing},
        {"not named relay_", relayDir + "/helper", missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnityConnector connector(home.path(), c.executable);
        // Set for every row, yet a given path that is refused does not fall back to it:
        // relay_linux_x64 would answer, and those rows still expect the missing text.
        connector.candidates = QStringList{"relay_missing", "relay_linux_x64"};
        connector.catalogue = unityCatalogue();
        EXPECT_EQ(probed(connector), c.outcome);
        // Stopping may finish after the result is reported, so the count of child processes is
        // given time to reach zero. It also keeps one row's relay from being counted in the next.
        EXPECT_TRUE(waitFor([] { return unreapedChildren() == 0; }, 8'000)) << "the relay is stopped after the probe";
    }

    // The relay itself would pass here; the missing descriptor alone makes the plugin not
    // connectable.
    UnityConnector noDescriptor(home.path());
    noDescriptor.candidates = QStringList{"relay_one"};
    noDescriptor.catalogue = QMap<PluginID, PluginGatewayDescriptor>{};
    EXPECT_EQ(probed(noDescriptor), (Expected<PluginAccount, PluginConnectionError>(unexpected(PluginConnectionError::notConnectable("Unity")))));

    UnityConnector silent(home.path(), relayDir + "/relay_silent");
    silent.catalogue = unityCatalogue();
    // Shortened so that the silent relay, which sleeps for 30 s, runs into the handshake limit
    // long before the 20 s wait in probed() is over.
    silent.relayOptions.handshakeLimit = std::chrono::milliseconds(200);
    const auto timedOut = probed(silent);
    ASSERT_FALSE(timedOut.has_value());
    // Three parts joined: the setup steps, a sentence for this failure, and the transport's own
    // words.
    EXPECT_EQ(timedOut.error(), PluginConnectionError::unreachable(
        "Unity MCP didn't answer. In Unity 6, install the AI Assistant package, open Edit → Project Settings → AI → Unity MCP, start the "
        "bridge, and Accept Quorvantel One when Unity asks. Unity did not answer on its official MCP relay. The local engine MCP timed out."));
    // A relay that never answered has to be stopped as well, not just one that completed the
    // handshake.
    EXPECT_TRUE(waitFor([] { return unreapedChildren() == 0; }, 8'000));
}

TEST(UnityConnector, TheOfficialSDKStdioServerAsTheRelay)
{
    // Without the node package there is nothing to run, so the test is skipped and not failed.
    if (const auto missing = nodePackagesMissing({"sdk"}))
        GTEST_SKIP() << missing->toStdString();
    QTemporaryDir home;
    // A shell wrapper gives the server a name and place the connector accepts. exec makes node the
    // very process the connector started, so stopping the relay reaches it; the quotes allow
    // spaces in the paths.
    writeExecutable(home.filePath(".unity/relay/relay_sdk"), "#!/bin/sh\nexec node '" + (sourceDir() + "/tests/mcp/node/sdk-server.cjs").toUtf8()
                                                              + "' '" + nodeModulesHome().toUtf8() + "' stdio\n");
    UnityConnector connector(home.path());
    connector.candidates = QStringList{"relay_sdk"};
    connector.catalogue = unityCatalogue();
    PluginAccount expected{QStringLiteral("Unity Editor"), QStringLiteral("4 tools available · sdk-test-server 9.9.9")};
    expected.serverIdentity = QStringLiteral("sdk-test-server 9.9.9");
    EXPECT_EQ(probed(connector), (Expected<PluginAccount, PluginConnectionError>(expected)));
    EXPECT_TRUE(waitFor([] { return unreapedChildren() == 0; }, 8'000)) << "the relay is stopped after the probe";
}

TEST(UnrealConnector, ProbesTheLoopbackEditorAndShowsWhoAnswered)
{
    // None, one and several, because each has its own wording: a fixed phrase, "1 tool" and "2
    // tools".
    for (int tools : {0, 1, 2}) {
        SCOPED_TRACE(tools);
        ScriptedMCPHost host;
        host.serverName = QStringLiteral("Unreal MCP");
        host.serverVersion = QStringLiteral("5.8");
        host.answer = [tools](const QJsonObject&) { return QJsonObject{{"tools", numberedTools(tools)}}; };
        UnrealConnector connector(UnrealClient{QUrl(host.url())});
        const auto outcome = probed(connector);
        ASSERT_TRUE(outcome.has_value()) << outcome.error().description().toStdString();
        // The address in the phrase for no tools is fixed text; it does not follow the port the
        // scripted host listens on.
        const QString count = tools == 0 ? "Editor MCP on 127.0.0.1:8000" : tools == 1 ? "1 tool available" : "2 tools available";
        EXPECT_EQ(outcome->label, "Unreal Editor");
        EXPECT_EQ(outcome->detail, count + " · Unreal MCP 5.8");
        // The identity leaves the count out, so a server that gains or loses a tool is still the
        // same server.
        EXPECT_EQ(outcome->serverIdentity, "Unreal MCP 5.8");
    }

    // Nothing listening: the editor's setup step, not the socket's words.
    const quint16 closedPort = [] {
        ScriptedMCPHost gone;
        return QUrl(gone.url()).port();
    }();
    UnrealConnector nobody(UnrealClient{QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(closedPort))});
    const auto unreachable = probed(nobody);
    ASSERT_FALSE(unreachable.has_value());
    // The text names the editor's standard port 8000 although another one was tried, since it
    // tells the user what to set up.
    EXPECT_EQ(unreachable.error(), PluginConnectionError::unreachable(
        "Unreal MCP isn't reachable on 127.0.0.1:8000. In Unreal Engine 5.8+, enable Unreal MCP and All Toolsets, then Auto Start "
        "Server under Editor Preferences → Model Context Protocol. Quorvantel talks to http://127.0.0.1:8000/mcp."));

    // https on a loopback host is refused before anything is sent.
    int sent = 0;
    // The second argument takes the place of the network and counts requests, so a request that
    // did go out would show up in the number.
    UnrealConnector secure(UnrealClient{QUrl("https://127.0.0.1:8000/mcp"), [&](PinnedHttpRequest, MCPKeyCheckTransportReply) { ++sent; }});
    // Rejected, not unreachable: the address itself is at fault, and trying again would not help.
    EXPECT_EQ(probed(secure), (Expected<PluginAccount, PluginConnectionError>(unexpected(
                                  PluginConnectionError::rejected("Unreal only talks to a loopback HTTP MCP on this computer.")))));
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(unrealEndpoint(), QUrl("http://127.0.0.1:8000/mcp"));
}

// The identity kept at connect time reaches the factory's upstreams, and a changed server
// shows on the card until the plugin is connected again.
TEST(UnrealConnector, TheKeptIdentityIsComparedAtLeaseTimeAndAChangeShowsOnTheCard)
{
    ScriptedMCPHost host;
    host.serverName = QStringLiteral("Unreal MCP");
    host.serverVersion = QStringLiteral("5.8");
    host.answer = [](const QJsonObject&) { return QJsonObject{{"tools", numberedTools(1)}}; };
    QTemporaryDir data;
    // The store writes to a temporary folder, and its prober for "unreal" asks the scripted host
    // in place of the standard address.
    PluginConnectionStore::Options options;
    options.directory = QUrl::fromLocalFile(data.path());
    options.localProbers = {{QStringLiteral("unreal"), std::make_shared<UnrealConnector>(UnrealClient{QUrl(host.url())})}};
    PluginConnectionStore store(options);
    store.connect(QStringLiteral("unreal"), QString());
    // Connecting runs a probe and ends later, so the identity can be read only after the state
    // says connected.
    ASSERT_TRUE(waitFor([&] { return store.connection("unreal") && store.connection("unreal")->state() == PluginConnection::State::connected; }));
    EXPECT_EQ(store.serverIdentities()->value("unreal"), "Unreal MCP 5.8");

    // Same address and version, another name: from now on the host answers as "Imposter 5.8".
    host.serverName = QStringLiteral("Imposter");
    // Built from the store, which ties the two together: the upstreams get the kept identities to
    // compare with, and a change they find reaches the store's card.
    DefaultPluginUpstreamFactory factory = DefaultPluginUpstreamFactory::forApplication(store, {});
    PluginGatewayDescriptor descriptor;
    descriptor.id = PluginID::unreal;
    descriptor.name = QStringLiteral("Unreal Engine");
    descriptor.upstream = PluginUpstreamKind::remoteMCP(QUrl(host.url()));
    descriptor.allowedHosts = unrealAllowedHosts();
    auto made = factory.make(descriptor, PluginGatewayCredential::loopback());
    ASSERT_TRUE(made.has_value()) << made.error().description().toStdString();
    // Listing the tools makes the upstream talk to the host, which is when it learns the server's
    // present name.
    ToolsReply tools;
    (*made)->listTools(tools.callback());
    // The list still succeeds: a changed server is reported, not refused.
    ASSERT_TRUE(tools.wait().has_value());
    const QString notice = QStringLiteral(
        "Unreal Engine now answers as Imposter 5.8, not Unreal MCP 5.8 as when it was connected. Reconnect it if you expect this.");
    // The notice reaches the card on its own path, possibly after the tool list, hence the wait.
    EXPECT_TRUE(waitFor([&] { return store.connectionsForQML().value("unreal").toMap().value("notice") == notice; }));

    store.connect(QStringLiteral("unreal"), QString());
    // Waits for the new identity and not for the state, which was already connected before this
    // second connect and would prove nothing.
    ASSERT_TRUE(waitFor([&] { return store.serverIdentities()->value("unreal") == QStringLiteral("Imposter 5.8"); }));
    EXPECT_FALSE(store.connectionsForQML().value("unreal").toMap().contains("notice")) << "connected again: the notice goes";
}
