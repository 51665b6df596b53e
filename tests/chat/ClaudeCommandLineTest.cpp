// Claude Code's command line for a chat turn: the exact arguments, the MCP and settings
// documents, the rules that no folder name can bend, and the cursor that reaches argv.
#include "chat/ChatEngine.h"
#include "chat/ChatTurnRequest.h"
#include "chat/ClaudeSettings.h"
#include "chat/ResumeCursor.h"

#include "app/QtPrinters.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kWork = QStringLiteral("/qv/app");
const QString kLib = QStringLiteral("/qv/lib");
const QString kToken = QStringLiteral("secret-token-8c1f");

QString q(const char* text) { return QString::fromUtf8(text); }

// The rules of `tools` over one folder, as the allow list spells them.
QStringList rules(std::initializer_list<const char*> tools, const QString& folder)
{
    QStringList out;
    for (const char* tool : tools)
        out << QLatin1String(tool) + QStringLiteral("(/") + folder + QStringLiteral("/**)");
    return out;
}
QStringList reads(const QString& folder) { return rules({"Read", "Glob", "Grep"}, folder); }
QStringList writes(const QString& folder) { return rules({"Write", "Edit", "MultiEdit"}, folder); }

QString jsonList(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items)
        quoted << QLatin1Char('"') + item + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QLatin1Char(']');
}

const QStringList kSecretDeny = {q("Read(//**/.env)"), q("Read(//**/.env.*)"), q("Read(//**/*.pem)"),
                                 q("Read(//**/*.key)"), q("Read(//**/*.enc)"), q("Read(//**/*credential*)"),
                                 q("Read(//**/.netrc)"), q("Read(//**/.pgpass)"), q("Read(//**/.ssh/**)"),
                                 q("Read(//**/.aws/**)")};

PluginGatewayLaunch lease()
{
    return {QUuid::fromString(QStringLiteral("{6f1c2d3e-0000-4000-8000-00000000abcd}")),
            QUrl(QStringLiteral("http://127.0.0.1:48123/mcp")), kToken};
}

const QString kAgentServer = q(R"("quorvantel_agent":{"headers":{"Authorization":"Bearer %1"},"type":"http","url":"http://127.0.0.1:48123/agent"})").arg(kToken);
const QString kPluginServer = q(R"("quorvantel_plugins":{"headers":{"Authorization":"Bearer %1"},"type":"http","url":"http://127.0.0.1:48123/mcp"})").arg(kToken);
// Where the engine put the document of a leased turn.
const QString kConfigFile = q("/run/user/1000/quorvantel-one/claude-mcp-0123.json");

ChatTurnRequest request(ChatRunMode mode, bool plan = false)
{
    ChatTurnRequest r;
    r.prompt = QStringLiteral("hello");
    r.currentDirectory = kWork;
    r.additionalDirectories = {kLib};
    r.mode = mode;
    r.plan = plan;
    return r;
}

// Nothing to deny: the documents then hold exactly what the request asks for.
const ClaudeDenyPlaces kNoPlaces;

QStringList argv(const ChatTurnRequest& r)
{
    return ChatEngine::claudeArguments(r, ChatEngine::claudePermissionMode(r), kNoPlaces, kConfigFile);
}

QStringList head(const QString& mode, const QStringList& allowed, const QString& settings)
{
    return {q("-p"), q("--output-format"), q("stream-json"), q("--verbose"), q("--include-partial-messages"),
            q("--permission-mode"), mode, q("--allowedTools"), allowed.join(QLatin1Char(',')), q("--settings"), settings};
}

} // namespace

TEST(ClaudeCommandLine, BuildsTheExactArgumentsOfEachKindOfTurn)
{
    const QString planSettings = q(R"({"permissions":{"additionalDirectories":["/qv/lib"],"allow":)")
        + jsonList(reads(kWork) + reads(kLib)) + q(R"(,"defaultMode":"plan"}})");
    const QString editSettings = q(R"({"permissions":{"additionalDirectories":["/qv/lib"],"allow":)")
        + jsonList(reads(kWork) + reads(kLib) + writes(kWork) + writes(kLib))
        + q(R"(,"defaultMode":"acceptEdits"},"sandbox":{"filesystem":{"allowWrite":["/qv/lib"]}}})");
    const QStringList anywhere = {q("Read(//**)"), q("Glob(//**)"), q("Grep(//**)")};

    ChatTurnRequest planned = request(ChatRunMode::acceptEdits, true);
    ChatTurnRequest readOnly = request(ChatRunMode::readOnly);

    ChatTurnRequest edits = request(ChatRunMode::acceptEdits);
    edits.pluginGateway = lease();
    edits.enabledPluginIDs = {q("gmail")};
    edits.includePluginTools = true;
    edits.resumeCursor = q("abc_DEF-123");
    edits.model = q("opus");
    edits.providerOptions = {{q("effort"), ChatProviderOptionValue::string(q("max"))}};
    edits.systemPrompt = q("-Be brief.");

    ChatTurnRequest bypass = request(ChatRunMode::fullAccess);
    bypass.agentTurn = true;
    bypass.model = q("haiku");
    bypass.resumeCursor = q("0b7e1c52-55aa-4c1e-9f0e-2d0f7b9d0a11");
    bypass.forkSession = true;

    ChatTurnRequest agentLease = request(ChatRunMode::acceptEdits);
    agentLease.additionalDirectories.clear();
    agentLease.agentTurn = true;
    agentLease.pluginGateway = lease();
    agentLease.includePluginTools = true; // but no plugin is enabled
    agentLease.systemPrompt = QString();

    ChatTurnRequest agentPlan = request(ChatRunMode::fullAccess, true);
    agentPlan.additionalDirectories.clear();
    agentPlan.agentTurn = true;
    agentPlan.pluginGateway = lease();
    agentPlan.enabledPluginIDs = {q("slack")};
    agentPlan.includePluginTools = true;
    agentPlan.forkSession = true; // without a cursor, as given

    const struct {
        const char* name;
        ChatTurnRequest request;
        QStringList expected;
    } cases[] = {
        {"plan flag", planned,
         head(q("plan"), reads(kWork) + reads(kLib), planSettings)
             + QStringList{q("--disallowedTools"), q("mcp__apollo__*"), q("--effort"), q("high"), q("--model"), q("sonnet"),
                           q("--add-dir"), kLib}},
        {"read only plans too", readOnly,
         head(q("plan"), reads(kWork) + reads(kLib), planSettings)
             + QStringList{q("--disallowedTools"), q("mcp__apollo__*"), q("--effort"), q("high"), q("--model"), q("sonnet"),
                           q("--add-dir"), kLib}},
        {"accept edits with a lease, plugins, resume, model and effort", edits,
         head(q("acceptEdits"),
              QStringList{q("WebSearch"), q("WebFetch")} + reads(kWork) + reads(kLib) + writes(kWork) + writes(kLib)
                  + QStringList{q("mcp__quorvantel_agent__*"), q("mcp__quorvantel_plugins__*")},
              editSettings)
             + QStringList{q("--mcp-config"), kConfigFile,
                           q("--strict-mcp-config"), q("--disallowedTools"), q("mcp__apollo__*"), q("--effort"), q("max"),
                           q("--model"), q("opus"), q("--resume"), q("abc_DEF-123"), q("--add-dir"), kLib,
                           q("--append-system-prompt"), q("-Be brief.")}},
        {"full access agent turn without a lease, forking", bypass,
         head(q("bypassPermissions"), QStringList{q("WebSearch"), q("WebFetch")} + anywhere + writes(kWork) + writes(kLib),
              q(R"({"permissions":{"additionalDirectories":["/qv/lib"],"allow":)")
                  + jsonList(anywhere + writes(kWork) + writes(kLib)) + q(R"(,"deny":)") + jsonList(kSecretDeny)
                  + q(R"(},"sandbox":{"filesystem":{"allowWrite":["/qv/lib"]}}})"))
             + QStringList{q("--mcp-config"), q("{\"mcpServers\":{}}"), q("--strict-mcp-config"), q("--disallowedTools"),
                           q("mcp__apollo__*"), q("--dangerously-skip-permissions"), q("--model"), q("haiku"), q("--resume"),
                           q("0b7e1c52-55aa-4c1e-9f0e-2d0f7b9d0a11"), q("--fork-session"), q("--add-dir"), kLib}},
        {"agent turn with a lease but no enabled plugin", agentLease,
         head(q("acceptEdits"), QStringList{q("WebSearch"), q("WebFetch")} + anywhere + writes(kWork) + QStringList{q("mcp__quorvantel_agent__*")},
              q(R"({"permissions":{"allow":)") + jsonList(anywhere + writes(kWork)) + q(R"(,"defaultMode":"acceptEdits","deny":)")
                  + jsonList(kSecretDeny) + q("}}"))
             + QStringList{q("--mcp-config"), kConfigFile, q("--strict-mcp-config"),
                           q("--disallowedTools"), q("mcp__apollo__*"), q("--effort"), q("high"), q("--model"), q("sonnet")}},
        {"planning agent turn with plugins", agentPlan,
         head(q("plan"), anywhere + QStringList{q("mcp__quorvantel_agent__*"), q("mcp__quorvantel_plugins__*")},
              q(R"({"permissions":{"allow":)") + jsonList(anywhere) + q(R"(,"defaultMode":"plan","deny":)") + jsonList(kSecretDeny) + q("}}"))
             + QStringList{q("--mcp-config"), kConfigFile,
                           q("--strict-mcp-config"), q("--disallowedTools"), q("mcp__apollo__*"), q("--effort"), q("high"),
                           q("--model"), q("sonnet"), q("--fork-session")}},
    };
    for (const auto& c : cases) {
        const QStringList args = argv(c.request);
        EXPECT_EQ(args, c.expected) << c.name;
        EXPECT_FALSE(args.join(QLatin1Char('\n')).contains(kToken)) << c.name;
    }
}

TEST(ClaudeCommandLine, MapsModesToPermissionModes)
{
    const struct {
        ChatRunMode mode;
        bool plan;
        const char* expected;
    } cases[] = {
        {ChatRunMode::acceptEdits, false, "acceptEdits"}, {ChatRunMode::fullAccess, false, "bypassPermissions"},
        {ChatRunMode::readOnly, false, "plan"},           {ChatRunMode::acceptEdits, true, "plan"},
        {ChatRunMode::fullAccess, true, "plan"},          {ChatRunMode::readOnly, true, "plan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatEngine::claudePermissionMode(request(c.mode, c.plan)), q(c.expected));

    // Model and effort for a tool without a profile: none.
    ChatTurnRequest r = request(ChatRunMode::acceptEdits);
    r.model = q("opus");
    EXPECT_EQ(ChatEngine::modelArguments(CodingAgent::gemini, r), ChatModelArguments{});
    EXPECT_EQ(ChatEngine::modelArguments(CodingAgent::codex, r), (ChatModelArguments{q("gpt-5.6-sol"), q("low")}));
}

// The documents go to a private file only: they carry the bearer itself, which the tool
// does not expand from a variable with its subprocess scrub on.
TEST(ClaudeCommandLine, WritesTheMcpDocumentsWithTheBearer)
{
    EXPECT_EQ(ChatEngine::mcpConfigJSON(lease(), false), q("{\"mcpServers\":{") + kAgentServer + q("}}"));
    EXPECT_EQ(ChatEngine::mcpConfigJSON(lease(), true), q("{\"mcpServers\":{") + kAgentServer + q(",") + kPluginServer + q("}}"));
}

TEST(ClaudeSettings, MatchesTheExampleDocument)
{
    EXPECT_EQ(ClaudeSettings::build(q("acceptEdits"), q("/Users/dev/app"), {q("/Users/dev/lib/")}, false, kNoPlaces),
              q(R"j({"permissions":{"additionalDirectories":["/Users/dev/lib"],"allow":["Read(//Users/dev/app/**)",)j"
                R"j("Glob(//Users/dev/app/**)","Grep(//Users/dev/app/**)","Read(//Users/dev/lib/**)","Glob(//Users/dev/lib/**)",)j"
                R"j("Grep(//Users/dev/lib/**)","Write(//Users/dev/app/**)","Edit(//Users/dev/app/**)",)j"
                R"j("MultiEdit(//Users/dev/app/**)","Write(//Users/dev/lib/**)","Edit(//Users/dev/lib/**)",)j"
                R"j("MultiEdit(//Users/dev/lib/**)"],"defaultMode":"acceptEdits"},)j"
                R"j("sandbox":{"filesystem":{"allowWrite":["/Users/dev/lib"]}}})j"));
    EXPECT_EQ(ClaudeSettings::build(q("bypassPermissions"), q("/"), {}, false, kNoPlaces), q(R"j({"permissions":{"allow":[]}})j"));
}

TEST(ClaudeResumeCursor, PassesOnlyPlainIds)
{
    const struct {
        std::optional<QString> cursor;
        CheckedResumeCursor expected;
    } cases[] = {
        {std::nullopt, {std::nullopt, false}},
        {q("0b7e1c52-55aa-4c1e-9f0e-2d0f7b9d0a11"), {q("0b7e1c52-55aa-4c1e-9f0e-2d0f7b9d0a11"), false}},
        {q("thread_ABC-9"), {q("thread_ABC-9"), false}},
        {q("-rf"), {std::nullopt, true}},
        {q("--dangerously-skip-permissions"), {std::nullopt, true}},
        {QString(), {std::nullopt, true}},
        {q("abc def"), {std::nullopt, true}},
        {q(" abc"), {std::nullopt, true}},
        {q("abc\n"), {std::nullopt, true}},
        {q("caf\u00e9"), {std::nullopt, true}},
        {q("\uff41bc"), {std::nullopt, true}},
        {q("a=b"), {std::nullopt, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkResumeCursor(c.cursor), c.expected) << (c.cursor ? qPrintable(*c.cursor) : "none");
        ChatTurnRequest r = request(ChatRunMode::fullAccess);
        r.resumeCursor = c.cursor;
        r.forkSession = true;
        const QStringList args = argv(r);
        EXPECT_EQ(args.contains(q("--resume")), c.expected.accepted.has_value());
        EXPECT_EQ(args.contains(q("--fork-session")), !c.expected.refused);
        // The one --dangerously-skip-permissions is the one full access asked for.
        EXPECT_EQ(args.count(q("--dangerously-skip-permissions")), 1);
    }
}
