#include "app/workspaces/CodingAgent.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QUuid kSession = QUuid::fromString(QStringLiteral("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}"));
const QString kSessionText = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

// A folder of stand-ins for every agent tool: each prints its own path and then its
// arguments, NUL-separated, so a test sees exactly the argv the tool would receive.
class StubTools {
public:
    StubTools()
    {
        for (CodingAgent agent : CodingAgent::allCases()) {
            if (agent != CodingAgent::shell)
                write(m_dir.filePath(agent.defaultCommand()));
        }
        QDir(m_dir.path()).mkpath(QStringLiteral("my tools/{prompt}"));
        write(customTool());
    }
    QString dir() const { return m_dir.path(); }
    // An executable path with a space and a literal placeholder in it.
    QString customTool() const { return m_dir.filePath(QStringLiteral("my tools/{prompt}/it's agent")); }

    // Runs `line` as `<shell> -c line` with only the stubs and the system on PATH; answers
    // the printed argv, or the shell's error output prefixed with "!" when it failed.
    QStringList run(const QString& shell, const QString& line, const QStringList& parameters = {}) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), m_dir.path() + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(shell, QStringList{QStringLiteral("-c"), line, QStringLiteral("sh")} + parameters);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return {QLatin1Char('!') + QString::fromUtf8(p.readAllStandardError())};
        QByteArray out = p.readAllStandardOutput();
        QStringList argv;
        for (const QByteArray& part : out.split('\0'))
            argv << QString::fromUtf8(part);
        if (!argv.isEmpty() && argv.last().isEmpty())
            argv.removeLast();
        return argv;
    }

private:
    static void write(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir m_dir;
};

struct LaunchCase {
    const char* name;
    CodingAgent agent;
    LaunchOptions options;
    QString line;        // empty: only the argv is checked
    QStringList argv;    // what the tool receives after its own path
    bool customTool = false;
};

LaunchOptions withPrompt(const QString& prompt)
{
    LaunchOptions o;
    o.prompt = prompt;
    return o;
}

} // namespace

TEST(CodingAgent, RawValuesDecodeExactlyAndOnlyKnownOnes)
{
    QStringList raws;
    for (CodingAgent agent : CodingAgent::allCases()) {
        raws << agent.rawValue();
        EXPECT_EQ(CodingAgent::fromRawValue(agent.rawValue()), agent);
        const auto decoded = CodingAgent::fromJSON(agent.toJSON());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.value(), agent);
        EXPECT_FALSE(agent.executableNames().isEmpty());
    }
    EXPECT_EQ(raws.join(' '), QStringLiteral(
        "claude codex cursor gemini copilot droid opencode deepseek grok amp antigravity aider shell"));

    // A raw value from a newer build, or one with different letter case, decodes to nothing
    // instead of falling back to some other tool.
    for (const char* raw : {"Claude", "claude ", "", "newtool"})
        EXPECT_FALSE(CodingAgent::fromRawValue(QString::fromLatin1(raw))) << raw;
    EXPECT_FALSE(CodingAgent::fromJSON(QJsonValue(QStringLiteral("newtool"))));
    EXPECT_FALSE(CodingAgent::fromJSON(QJsonValue(3)));
    EXPECT_FALSE(CodingAgent::fromJSON(QJsonValue()));
}

TEST(CodingAgent, LogoVariantsAndTheShellsMissingValues)
{
    EXPECT_EQ(CodingAgent(CodingAgent::codex).logoAssetName(true), QStringLiteral("agent-codex-onDark"));
    EXPECT_EQ(CodingAgent(CodingAgent::codex).logoAssetName(false), QStringLiteral("agent-codex-onLight"));
    EXPECT_EQ(CodingAgent(CodingAgent::claude).logoAssetName(false), QStringLiteral("agent-claude"));
    EXPECT_EQ(CodingAgent(CodingAgent::antigravity).logoAssetName(true), QStringLiteral("agent-antigravity"));

    const CodingAgent shell = CodingAgent::shell;
    EXPECT_FALSE(shell.vendor());
    EXPECT_FALSE(shell.installHint());
    EXPECT_FALSE(shell.logoAssetName(true));
    EXPECT_FALSE(shell.promptTemplate());
    for (CodingAgent agent : {CodingAgent::droid, CodingAgent::grok, CodingAgent::antigravity})
        EXPECT_TRUE(agent.installHint()->startsWith(QStringLiteral("Install from https://")));

    EXPECT_EQ(CodingAgent(CodingAgent::grok).executableNames(), (QStringList{"grok", "grok-build"}));
}

TEST(CodingAgent, ShellQuoting)
{
    EXPECT_EQ(CodingAgent::shellQuoted(QString()), QStringLiteral("''"));
    EXPECT_EQ(CodingAgent::shellQuoted(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
    EXPECT_EQ(CodingAgent::shellQuoted(QStringLiteral("''")), QStringLiteral("''\\'''\\'''"));
}

TEST(CodingAgent, TheShellHasNoLaunchLine)
{
    LaunchOptions o = withPrompt(QStringLiteral("x"));
    o.executablePath = QStringLiteral("/bin/bash");
    o.continuity = LaunchContinuity::resuming(kSession);
    o.extraArguments = {QStringLiteral("-x")};
    EXPECT_EQ(CodingAgent(CodingAgent::shell).launchCommand(o), QString());
    EXPECT_EQ(CodingAgent(CodingAgent::shell).launchCommand(), QString());
}

// Every line is checked as text where the text matters, and is then run through real sh,
// bash and zsh against a stub tool, which proves the tool gets exactly the intended argv.
TEST(CodingAgent, LaunchLinesGiveTheToolExactlyTheIntendedArguments)
{
    StubTools stubs;
    const QString u = kSessionText;
    const QString hostile = QStringLiteral("it's \"quoted\" $HOME `id` $(id) \\ ! *\nsecond line\t{command} {id} {prompt}");

    std::vector<LaunchCase> cases;
    auto add = [&](const char* name, CodingAgent agent, LaunchOptions options, QString line, QStringList argv,
                   bool custom = false) {
        cases.push_back({name, agent, std::move(options), std::move(line), std::move(argv), custom});
    };

    LaunchOptions assignFix = withPrompt(QStringLiteral("fix it"));
    assignFix.continuity = LaunchContinuity::assigning(kSession);
    add("claude assign and prompt", CodingAgent::claude, assignFix,
        "exec claude '--session-id' '" + u + "' -- 'fix it'", {"--session-id", u, "--", "fix it"});

    LaunchOptions resumeWithPrompt = withPrompt(QStringLiteral("dropped"));
    resumeWithPrompt.continuity = LaunchContinuity::resuming(kSession);
    add("claude resume drops the prompt", CodingAgent::claude, resumeWithPrompt,
        "exec claude --resume '" + u + "'", {"--resume", u});
    add("codex resume", CodingAgent::codex, resumeWithPrompt, "exec codex resume '" + u + "'", {"resume", u});

    LaunchOptions assignOnly = withPrompt(QStringLiteral("go"));
    assignOnly.continuity = LaunchContinuity::assigning(kSession);
    add("codex ignores assign", CodingAgent::codex, assignOnly, "exec codex -- 'go'", {"--", "go"});
    add("gemini ignores resume and leaves the prompt to the terminal", CodingAgent::gemini, resumeWithPrompt,
        "exec gemini", {});
    add("plain claude", CodingAgent::claude, {}, "exec claude", {});

    add("deepseek web form", CodingAgent::deepseek, {}, "exec dsh web --port 3080", {"web", "--port", "3080"});
    LaunchOptions port;
    port.webPort = 3085;
    add("deepseek web port", CodingAgent::deepseek, port, "exec dsh web --port 3085", {"web", "--port", "3085"});
    LaunchOptions emptyPrompt = withPrompt(QString());
    emptyPrompt.webPort = 3085;
    add("an empty prompt is no prompt", CodingAgent::deepseek, emptyPrompt, "exec dsh web --port 3085",
        {"web", "--port", "3085"});
    LaunchOptions headless = withPrompt(QStringLiteral("hi"));
    headless.webPort = 3085;
    add("deepseek with a prompt ignores the port", CodingAgent::deepseek, headless,
        "exec dsh --profile headless 'hi'", {"--profile", "headless", "hi"});

    add("copilot", CodingAgent::copilot, withPrompt("p"), "exec copilot -p 'p'", {"-p", "p"});
    add("droid", CodingAgent::droid, withPrompt("p"), "exec droid exec 'p'", {"exec", "p"});
    add("opencode", CodingAgent::opencode, withPrompt("p"), "exec opencode --prompt 'p'", {"--prompt", "p"});
    add("antigravity", CodingAgent::antigravity, withPrompt("p"), "exec agy -i 'p'", {"-i", "p"});
    for (CodingAgent agent : {CodingAgent::grok, CodingAgent::amp, CodingAgent::aider})
        add("no template", agent, withPrompt("p"), "exec " + agent.defaultCommand(), {});

    add("single quote", CodingAgent::claude, withPrompt("it's"), "exec claude -- 'it'\\''s'", {"--", "it's"});

    LaunchOptions cursor = withPrompt(QStringLiteral("do it"));
    cursor.executablePath = stubs.customTool();
    cursor.extraArguments = {QStringLiteral("--settings"), QStringLiteral("a b")};
    add("path with spaces, then arguments, then the template's words", CodingAgent::cursor, cursor,
        "exec " + CodingAgent::shellQuoted(stubs.customTool()) + " '--settings' 'a b' chat 'do it'",
        {"--settings", "a b", "chat", "do it"}, true);

    // Placeholders inside inserted text are never filled again: a path, argument or prompt
    // holding "{prompt}", "{id}" or "{command}" arrives verbatim and nothing runs as shell.
    LaunchOptions placeholders = withPrompt(QStringLiteral("'; touch injected; echo '{prompt}"));
    placeholders.executablePath = stubs.customTool();
    placeholders.extraArguments = {QStringLiteral("{prompt}"), QStringLiteral("{id}"), QStringLiteral("{command}")};
    add("placeholders in path, arguments and prompt", CodingAgent::claude, placeholders, {},
        {"{prompt}", "{id}", "{command}", "--", "'; touch injected; echo '{prompt}"}, true);
    LaunchOptions resumeArgs;
    resumeArgs.executablePath = stubs.customTool();
    resumeArgs.extraArguments = {QStringLiteral("{id}")};
    resumeArgs.continuity = LaunchContinuity::resuming(kSession);
    add("placeholders survive resume", CodingAgent::codex, resumeArgs, {}, {"{id}", "resume", u}, true);

    add("quotes, newlines, expansions and placeholders in a prompt", CodingAgent::opencode, withPrompt(hostile), {},
        {"--prompt", hostile});
    const QString wide = QStringLiteral("héllo wörld — 世界 🚀");
    LaunchOptions unicode = withPrompt(wide);
    unicode.extraArguments = {wide};
    add("non-ASCII", CodingAgent::copilot, unicode, {}, {wide, "-p", wide});

    QStringList shells;
    for (const char* name : {"sh", "bash", "zsh"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        ASSERT_FALSE(path.isEmpty()) << name << " is needed on PATH for this test";
        shells << path;
    }

    // The prompt as the line's first positional parameter: the line never holds its text.
    for (const QString& prompt : {hostile, wide, QStringLiteral("-v"), QStringLiteral("$1 \"$@\" '")}) {
        LaunchOptions asParameter = withPrompt(prompt);
        asParameter.promptAsParameter = true;
        add("prompt as a parameter", CodingAgent::claude, asParameter, "exec claude -- \"$1\"", {"--", prompt});
        add("prompt as a parameter in a template", CodingAgent::cursor, asParameter, "exec cursor-agent chat \"$1\"",
            {"chat", prompt});
    }
    LaunchOptions unusedParameter = withPrompt(QStringLiteral("typed later"));
    unusedParameter.promptAsParameter = true;
    add("no template takes no parameter", CodingAgent::gemini, unusedParameter, "exec gemini", {});
    unusedParameter.continuity = LaunchContinuity::resuming(kSession);
    add("a resume takes no parameter", CodingAgent::codex, unusedParameter, "exec codex resume '" + u + "'", {"resume", u});

    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LaunchLine launch = c.agent.launchLine(c.options);
        const QString line = launch.command;
        EXPECT_EQ(launch.takesPromptParameter, c.options.promptAsParameter && line.contains(QStringLiteral("\"$1\"")));
        const QStringList parameters = launch.takesPromptParameter ? QStringList{*c.options.prompt} : QStringList{};
        if (!c.line.isEmpty()) {
            EXPECT_EQ(line, c.line);
        }
        const QString tool = c.customTool ? stubs.customTool() : QDir(stubs.dir()).filePath(c.agent.defaultCommand());
        for (const QString& shell : shells) {
            SCOPED_TRACE(shell.toStdString());
            EXPECT_EQ(stubs.run(shell, line, parameters), QStringList{tool} + c.argv) << line.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(QDir(stubs.dir()).filePath(QStringLiteral("injected"))));
}

// Stand-ins that read their command line as the real tools do: options up to "--" or the first
// word that is none, then the task. A task that starts with "-" must arrive as the task.
TEST(CodingAgent, ATaskStartingWithADashStaysTheTask)
{
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("tool"));
    {
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n"
                "while [ $# -gt 0 ]; do\n"
                "  case \"$1\" in\n"
                "    --) shift; break ;;\n"
                "    --session-id) shift 2 ;;\n"
                "    -*) echo \"unknown option $1\" >&2; exit 2 ;;\n"
                "    *) break ;;\n"
                "  esac\n"
                "done\n"
                "printf 'task:%s' \"$1\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    for (CodingAgent agent : {CodingAgent::claude, CodingAgent::codex})
        for (const QString& task : {QStringLiteral("-v explain the flag"), QStringLiteral("--help"), QStringLiteral("--"),
                                    QStringLiteral("plain")})
            for (bool asParameter : {false, true}) {
                SCOPED_TRACE(agent.rawValue().toStdString() + " " + task.toStdString());
                LaunchOptions options = withPrompt(task);
                options.executablePath = tool;
                options.promptAsParameter = asParameter;
                options.continuity = LaunchContinuity::assigning(kSession);
                const LaunchLine line = agent.launchLine(options);
                QProcess p;
                p.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), line.command, QStringLiteral("sh")}
                                                      + (line.takesPromptParameter ? QStringList{task} : QStringList{}));
                ASSERT_TRUE(p.waitForFinished(10000));
                EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString());
                EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("task:") + task);
            }
}
