#include "CodingAgent.h"

#include "app/store/JSONCodec.h"

#include <QHashFunctions>

namespace qv {

namespace {

struct AgentInfo {
    const char* raw;
    const char* displayName;
    const char* shortName;
    const char* vendor;          // null: none
    const char* defaultCommand;
    std::array<const char*, 2> executables; // second may be null
    const char* symbol;
    const char* logo;            // null: none
    bool logoHasVariants;
    AgentTint tint;
    const char* installHint;     // null: none
    const char* promptTemplate;  // null: none
};

// Where the three tools without a package-manager install send the user: our own choice of
// each vendor's installation page.
#define QV_DROID_INSTALL_PAGE "https://docs.factory.ai/cli/getting-started/quickstart"
#define QV_GROK_INSTALL_PAGE "https://docs.x.ai"
#define QV_ANTIGRAVITY_INSTALL_PAGE "https://antigravity.google"

// A task that starts with "-" must reach the tool as its task, never as an option: the tools
// whose command line ends its options at "--" get one before the prompt.
const AgentInfo& info(CodingAgent::Value v)
{
    static constexpr AgentInfo table[] = {
        {"claude", "Claude Code", "Claude", "Anthropic", "claude", {"claude", nullptr}, "asterisk",
         "agent-claude", false, {0.851, 0.467, 0.341}, "npm install -g @anthropic-ai/claude-code", "{command} -- {prompt}"},
        {"codex", "Codex", "Codex", "OpenAI", "codex", {"codex", nullptr}, "circle.hexagongrid",
         "agent-codex-", true, {0.72, 0.74, 0.78}, "npm install -g @openai/codex", "{command} -- {prompt}"},
        {"cursor", "Cursor Agent", "Cursor", "Cursor", "cursor-agent", {"cursor-agent", nullptr}, "cursorarrow.rays",
         "agent-cursor-", true, {0.929, 0.925, 0.925}, "Install Cursor, then enable the CLI agent", "{command} chat {prompt}"},
        {"gemini", "Gemini CLI", "Gemini", "Google", "gemini", {"gemini", nullptr}, "sparkle",
         "agent-gemini-", true, {0.86, 0.88, 0.92}, "npm install -g @google/gemini-cli", nullptr},
        {"copilot", "GitHub Copilot", "Copilot", "GitHub", "copilot", {"copilot", "github-copilot"},
         "chevron.left.forwardslash.chevron.right", "agent-copilot-", true, {0.88, 0.89, 0.91},
         "npm install -g @github/copilot", "{command} -p {prompt}"},
        {"droid", "Droid", "Droid", "Factory", "droid", {"droid", nullptr}, "cpu",
         "agent-droid-", true, {0.9, 0.91, 0.93}, "Install from " QV_DROID_INSTALL_PAGE, "{command} exec {prompt}"},
        {"opencode", "OpenCode", "OpenCode", "OpenCode", "opencode", {"opencode", nullptr}, "square.on.square",
         "agent-opencode-", true, {0.86, 0.87, 0.88}, "npm install -g opencode", "{command} --prompt {prompt}"},
        {"deepseek", "DeepSeek Harness", "DeepSeek", "DeepSeek", "dsh", {"dsh", nullptr}, "fish",
         "agent-deepseek", false, {0.302, 0.42, 0.996}, "npm install -g @deepseek-ai/dsh",
         "{command} --profile headless {prompt}"},
        {"grok", "Grok Build", "Grok", "xAI", "grok", {"grok", "grok-build"}, "xmark.seal",
         "agent-grok-", true, {0.92, 0.93, 0.94}, "Install from " QV_GROK_INSTALL_PAGE, nullptr},
        {"amp", "Amp", "Amp", "Sourcegraph", "amp", {"amp", nullptr}, "bolt",
         "agent-amp", false, {0.949, 0.271, 0.216}, "npm install -g @sourcegraph/amp", nullptr},
        {"antigravity", "Antigravity", "Antigravity", "Google", "agy", {"agy", "antigravity"}, "arrow.up.forward",
         "agent-antigravity", false, {0.35, 0.6, 0.95}, "Install from " QV_ANTIGRAVITY_INSTALL_PAGE, "{command} -i {prompt}"},
        {"aider", "Aider", "Aider", "Aider", "aider", {"aider", nullptr}, "a.square",
         "agent-aider-", true, {0.88, 0.89, 0.91}, "python -m pip install aider-install && aider-install", nullptr},
        {"shell", "Terminal", "Terminal", nullptr, "/bin/zsh", {"/bin/zsh", nullptr}, "terminal",
         nullptr, false, {0.6, 0.65, 0.72}, nullptr, nullptr},
    };
    static_assert(std::size(table) == 13);
    return table[v];
}

std::optional<QString> optionalText(const char* text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

// Fills each placeholder of `pattern` in one pass over the pattern itself. Inserted text is
// never scanned again, so a path, argument or prompt that happens to contain "{prompt}" or
// "{id}" stays inside its quotes instead of splicing a second copy of something into the line.
QString fillTemplate(const QString& pattern, const QList<std::pair<QString, QString>>& values)
{
    QString out;
    out.reserve(pattern.size() + 64);
    qsizetype i = 0;
    while (i < pattern.size()) {
        bool replaced = false;
        if (pattern.at(i) == QLatin1Char('{')) {
            for (const auto& [placeholder, value] : values) {
                if (QStringView(pattern).mid(i).startsWith(placeholder)) {
                    out += value;
                    i += placeholder.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += pattern.at(i++);
    }
    return out;
}

QString sessionIdText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

} // namespace

const std::array<CodingAgent, 13>& CodingAgent::allCases()
{
    static const std::array<CodingAgent, 13> all = {
        claude, codex, cursor, gemini, copilot, droid, opencode, deepseek, grok, amp, antigravity, aider, shell};
    return all;
}

std::optional<CodingAgent> CodingAgent::fromRawValue(const QString& raw)
{
    for (CodingAgent agent : allCases()) {
        if (raw == QLatin1String(info(agent.m_value).raw))
            return agent;
    }
    return std::nullopt;
}

Expected<CodingAgent, JSONDecodeError> CodingAgent::fromJSON(const QJsonValue& value)
{
    auto raw = JSONCodec<QString>::decode(value);
    if (!raw)
        return unexpected(raw.error());
    if (auto agent = fromRawValue(raw.value()))
        return *agent;
    return unexpected(JSONDecodeError::because(QStringLiteral("unknown agent \"%1\"").arg(raw.value())));
}

QString CodingAgent::rawValue() const { return QString::fromLatin1(info(m_value).raw); }
QString CodingAgent::displayName() const { return QString::fromUtf8(info(m_value).displayName); }
QString CodingAgent::shortName() const { return QString::fromUtf8(info(m_value).shortName); }
std::optional<QString> CodingAgent::vendor() const { return optionalText(info(m_value).vendor); }
QString CodingAgent::defaultCommand() const { return QString::fromUtf8(info(m_value).defaultCommand); }
QString CodingAgent::symbolName() const { return QString::fromUtf8(info(m_value).symbol); }
AgentTint CodingAgent::tint() const { return info(m_value).tint; }
std::optional<QString> CodingAgent::installHint() const { return optionalText(info(m_value).installHint); }
std::optional<QString> CodingAgent::promptTemplate() const { return optionalText(info(m_value).promptTemplate); }

QStringList CodingAgent::executableNames() const
{
    QStringList names;
    for (const char* name : info(m_value).executables) {
        if (name)
            names << QString::fromUtf8(name);
    }
    return names;
}

std::optional<QString> CodingAgent::logoAssetName(bool isDark) const
{
    const AgentInfo& i = info(m_value);
    if (!i.logo)
        return std::nullopt;
    QString name = QString::fromUtf8(i.logo);
    if (i.logoHasVariants)
        name += isDark ? QStringLiteral("onDark") : QStringLiteral("onLight");
    return name;
}

QString CodingAgent::shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

LaunchLine CodingAgent::launchLine(const LaunchOptions& options) const
{
    if (m_value == shell)
        return {};

    QString command = options.executablePath ? shellQuoted(*options.executablePath) : defaultCommand();
    if (!options.extraArguments.isEmpty()) {
        QStringList quoted;
        for (const QString& argument : options.extraArguments)
            quoted << shellQuoted(argument);
        command += QLatin1Char(' ') + quoted.join(QLatin1Char(' '));
    }

    if (const auto& continuity = options.continuity) {
        const QString id = shellQuoted(sessionIdText(continuity->id));
        if (continuity->kind == LaunchContinuity::assign && m_value == claude) {
            command += QLatin1Char(' ') + shellQuoted(QStringLiteral("--session-id")) + QLatin1Char(' ') + id;
        } else if (continuity->kind == LaunchContinuity::resume && (m_value == claude || m_value == codex)) {
            const QString pattern = m_value == claude ? QStringLiteral("{command} --resume {id}")
                                                      : QStringLiteral("{command} resume {id}");
            return {QStringLiteral("exec ")
                + fillTemplate(pattern, {{QStringLiteral("{command}"), command}, {QStringLiteral("{id}"), id}})};
        }
    }

    const auto pattern = promptTemplate();
    if (options.prompt && !options.prompt->isEmpty() && pattern) {
        const QString prompt = options.promptAsParameter ? QStringLiteral("\"$1\"") : shellQuoted(*options.prompt);
        return {QStringLiteral("exec ")
                + fillTemplate(*pattern, {{QStringLiteral("{command}"), command}, {QStringLiteral("{prompt}"), prompt}}),
            options.promptAsParameter};
    }

    if (m_value == deepseek)
        return {QStringLiteral("exec ") + command + QStringLiteral(" web --port ") + QString::number(options.webPort.value_or(3080))};

    return {QStringLiteral("exec ") + command};
}

size_t qHash(CodingAgent agent, size_t seed)
{
    return qHash(agent.rawValue(), seed);
}

} // namespace qv
