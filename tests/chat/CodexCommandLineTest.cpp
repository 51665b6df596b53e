// Codex's command line for a chat turn: the exact arguments of each kind of turn, where
// the prompt lands, and the cursor and folders that never reach argv as options.
#include "chat/ChatEngine.h"
#include "chat/ChatTurnRequest.h"

#include "app/QtPrinters.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Decodes as UTF-8, so a literal passed through here may hold characters outside ASCII.
QString q(const char* text) { return QString::fromUtf8(text); }

// The same address is spelled out again in the last argument that head() expects, so the two have
// to change together.
const QUrl kApollo(q("https://apollo.example/mcp"));

// The expected server entries take their host and port from this address. The plugin entry keeps
// its /mcp path as it stands, while the agent entry ends in /agent instead. The token appears in
// no expected argument.
PluginGatewayLaunch lease()
{
    return {QUuid::fromString(q("{6f1c2d3e-0000-4000-8000-00000000abcd}")), QUrl(q("http://127.0.0.1:48123/mcp")),
            q("secret-token-8c1f")};
}

// The baseline that a case alters. Mode, model and effort stay at their defaults, which the plain
// chat case expects to come out as workspace-write and kModel.
ChatTurnRequest request()
{
    ChatTurnRequest r;
    r.prompt = q("fix the build");
    r.currentDirectory = q("/qv/app");
    return r;
}

// The arguments that open every expected list. Lists compare position by position, so an option
// moved within the command line fails the cases even when the set of options is unchanged. The
// cases pass true for an agent turn or a turn with a lease, and false otherwise.
QStringList head(bool ignoreUserConfig, const char* sandbox)
{
    QStringList args{q("--search"), q("exec")};
    if (ignoreUserConfig)
        args << q("--ignore-user-config");
    return args + QStringList{q("--json"), q("--skip-git-repo-check"), q("--color"), q("never"), q("--cd"), q("/qv/app"),
                              q("-s"), q(sandbox), q("-c"), q("approval_policy=\"never\""), q("-c"),
                              q("model_reasoning_summary=\"detailed\""), q("-c"),
                              q("mcp_servers.apollo={enabled=false,url=\"https://apollo.example/mcp\"}")};
}

// The default model and its default effort, as the profile resolves them.
const QStringList kModel{q("-c"), q("model_reasoning_effort=\"low\""), q("-m"), q("gpt-5.6-sol")};

// The value after the equals sign is an inline table, so its quotes belong to the argument. It
// gives the name of the environment variable that holds the token, in place of the token.
const QString kAgentServer =
    q("mcp_servers.quorvantel_agent={enabled=true,url=\"http://127.0.0.1:48123/agent\",bearer_token_env_var=\"QUORVANTEL_MCP_SESSION_TOKEN\",default_tools_approval_mode=\"approve\"}");
const QString kPluginServer =
    q("mcp_servers.quorvantel_plugins={enabled=true,url=\"http://127.0.0.1:48123/mcp\",bearer_token_env_var=\"QUORVANTEL_MCP_SESSION_TOKEN\",default_tools_approval_mode=\"approve\"}");

} // namespace

TEST(CodexCommandLine, BuildsTheExactArgumentsOfEachKindOfTurn)
{
    struct Case {
        const char* name;
        std::function<void(ChatTurnRequest&)> change;
        QStringList expected;
    };
    // The double hyphen ends the options, so whatever follows is taken as the prompt, even text
    // such as "-m evil" in the last case.
    const QStringList tail{q("--"), q("fix the build")};
    const QList<Case> cases{
        {"plain chat", [](ChatTurnRequest&) {}, head(false, "workspace-write") + kModel + tail},
        {"read only", [](ChatTurnRequest& r) { r.mode = ChatRunMode::readOnly; }, head(false, "read-only") + kModel + tail},
        {"full access writes only the workspace", [](ChatTurnRequest& r) { r.mode = ChatRunMode::fullAccess; },
         head(false, "workspace-write") + kModel + tail},
        {"plan plays no part", [](ChatTurnRequest& r) { r.plan = true; }, head(false, "workspace-write") + kModel + tail},
        {"agent turn without a lease", [](ChatTurnRequest& r) { r.agentTurn = true; },
         head(true, "workspace-write") + kModel + tail},
        {"lease without plugin tools",
         [](ChatTurnRequest& r) {
             // The plugin flag is set but no plugin is enabled, so the flag alone must not add the
             // plugin server: only the agent server is expected.
             r.pluginGateway = lease();
             r.includePluginTools = true;
         },
         head(true, "workspace-write")
             + QStringList{q("-c"), kAgentServer, q("-c"), q("shell_environment_policy.ignore_default_excludes=false")} + kModel + tail},
        {"lease with plugin tools",
         [](ChatTurnRequest& r) {
             r.pluginGateway = lease();
             // One enabled plugin besides the flag is what brings in kPluginServer, placed after
             // the agent server and the environment policy.
             r.enabledPluginIDs = {q("github")};
             r.includePluginTools = true;
         },
         head(true, "workspace-write")
             + QStringList{q("-c"), kAgentServer, q("-c"), q("shell_environment_policy.ignore_default_excludes=false"), q("-c"),
                           kPluginServer}
             + kModel + tail},
        {"folders, model and effort",
         [](ChatTurnRequest& r) {
             // Three folders go in and two --add-dir pairs come out: the filesystem root is
             // dropped, and the others keep their order.
             r.additionalDirectories = {q("/qv/lib"), q("/"), q("/qv/doc")};
             r.model = q("gpt-5.6-luna");
             // Replaces the default "low" effort. The effort still comes before the model, as it
             // does in kModel.
             r.providerOptions = {{q("reasoningEffort"), ChatProviderOptionValue::string(q("high"))}};
         },
         head(false, "workspace-write")
             + QStringList{q("--add-dir"), q("/qv/lib"), q("--add-dir"), q("/qv/doc"), q("-c"),
                           q("model_reasoning_effort=\"high\""), q("-m"), q("gpt-5.6-luna")}
             + tail},
        {"system prompt before the prompt",
         [](ChatTurnRequest& r) { r.systemPrompt = q("Be brief."); },
         head(false, "workspace-write") + kModel + QStringList{q("--"), q("Be brief.\n\n---\n\nfix the build")}},
        {"empty system prompt", [](ChatTurnRequest& r) { r.systemPrompt = QString(); },
         head(false, "workspace-write") + kModel + tail},
        {"resumed turn sends the prompt alone",
         [](ChatTurnRequest& r) {
             // Set on purpose although the expected list lacks it: a resumed turn ends in "fix the
             // build" alone, without the "Be brief." preamble.
             r.systemPrompt = q("Be brief.");
             r.resumeCursor = q("01a28408-30c5-7500-9f1b-9b7826873040");
         },
         head(false, "workspace-write") + kModel + QStringList{q("resume"), q("01a28408-30c5-7500-9f1b-9b7826873040")} + tail},
        {"a cursor that reads as an option starts fresh",
         [](ChatTurnRequest& r) {
             r.systemPrompt = q("Be brief.");
             // Were this passed on after resume, it could be read as an option. The expected list
             // holds neither resume nor this text, and because the turn then starts a new
             // conversation, the system prompt is back in front of the prompt.
             r.resumeCursor = q("--dangerously-bypass-approvals-and-sandbox");
         },
         head(false, "workspace-write") + kModel + QStringList{q("--"), q("Be brief.\n\n---\n\nfix the build")}},
        {"a prompt that begins with a hyphen stays the prompt", [](ChatTurnRequest& r) { r.prompt = q("-m evil"); },
         head(false, "workspace-write") + kModel + QStringList{q("--"), q("-m evil")}},
    };
    for (const Case& c : cases) {
        // A new request for each case, so that no change leaks into the next one.
        ChatTurnRequest r = request();
        c.change(r);
        EXPECT_EQ(ChatEngine::codexArguments(r, kApollo), c.expected) << c.name;
    }
}

TEST(CodexCommandLine, NamesTheTokenOnlyByItsVariableAndAlwaysSwitchesApolloOff)
{
    ChatTurnRequest r = request();
    r.pluginGateway = lease();
    r.enabledPluginIDs = {q("github")};
    r.includePluginTools = true;
    // The missing endpoint stands for a setup without a configured address. The lease and plugin
    // are still there, so both server entries that mention the token's variable are part of the
    // search below.
    const QStringList args = ChatEngine::codexArguments(r, std::nullopt);
    // Joining the arguments lets one search find the token anywhere, including inside a longer
    // argument such as a server entry.
    EXPECT_FALSE(args.join(QLatin1Char(' ')).contains(q("secret-token-8c1f")));
    // Without a configured endpoint the override still names the server, so Codex never
    // reaches a server of that name from the user's own configuration.
    EXPECT_TRUE(args.contains(q("mcp_servers.apollo={enabled=false,url=\"\"}")));
}
