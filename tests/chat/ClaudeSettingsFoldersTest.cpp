// The folders of a Claude Code turn on a real disk: how they are spelled in its rules,
// which names can never become a rule, and what every turn keeps closed.
#include "chat/ChatEngine.h"
#include "chat/ChatThread.h"
#include "chat/ChatTurnRequest.h"
#include "chat/ClaudeSettings.h"

#include "app/HomeOverride.h"
#include "app/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qv;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

void makeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
}

QJsonObject settingsOf(const QStringList& args)
{
    const qsizetype at = args.indexOf(q("--settings"));
    EXPECT_GE(at, 0);
    return QJsonDocument::fromJson(args.value(at + 1).toUtf8()).object();
}

QStringList stringsOf(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out << v.toString();
    return out;
}

QStringList argAfter(const QStringList& args, const QString& flag)
{
    QStringList out;
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == flag)
            out << args[i + 1];
    }
    return out;
}

// The rule's pattern read the way the tool reads it: "**" any run, "*" a run within one
// component, "?" one character of one.
const QRegularExpression& patternOf(const QString& pattern)
{
    static QHash<QString, QRegularExpression> compiled;
    auto found = compiled.find(pattern);
    if (found != compiled.end())
        return *found;
    QString regex;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.mid(i, 2) == QLatin1String("**")) {
            regex += QStringLiteral(".*");
            ++i;
        } else if (pattern[i] == QLatin1Char('*')) {
            regex += QStringLiteral("[^/]*");
        } else if (pattern[i] == QLatin1Char('?')) {
            regex += QStringLiteral("[^/]");
        } else {
            regex += QRegularExpression::escape(QString(pattern[i]));
        }
    }
    return *compiled.insert(pattern, QRegularExpression(QRegularExpression::anchoredPattern(regex)));
}

// Whether a rule of `tool` in `rules` covers `path`.
bool covered(const QStringList& rules, const char* tool, const QString& path)
{
    const QString prefix = QLatin1String(tool) + QStringLiteral("(//");
    for (const QString& rule : rules) {
        if (!rule.startsWith(prefix) || !rule.endsWith(QLatin1Char(')')))
            continue;
        if (patternOf(rule.mid(prefix.size(), rule.size() - prefix.size() - 1)).match(path.mid(1)).hasMatch())
            return true;
    }
    return false;
}

// A home folder with a data folder reached through a link, two agents with homes, two
// threads with attachments, the stores, the secret folders and a runtime folder.
class DenyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_savedData = qgetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_HOME");
        home = QDir(m_home.home()).canonicalPath();
        root = QDir(m_home.root()).canonicalPath();
        ASSERT_TRUE(QDir().mkpath(root + q("/run")));
        qputenv("XDG_RUNTIME_DIR", (root + q("/run")).toUtf8());

        data = AppFlavor::current().supportDirectory().value();
        store = root + q("/store");
        ASSERT_TRUE(QDir().mkpath(store));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(data).path()));
        ASSERT_TRUE(QFile::link(store, data));

        mine = QUuid::createUuid();
        other = QUuid::createUuid();
        thread = QUuid::createUuid();
        otherThread = QUuid::createUuid();
        for (const QString& path : {homeOf(mine) + q("/MEMORY.md"), homeOf(other) + q("/MEMORY.md"),
                                    attachmentsOf(thread) + q("/a.png"), attachmentsOf(otherThread) + q("/b.png"),
                                    store + q("/chat/notes.md"), store + q("/chats.sqlite3"), store + q("/workspaces.json"),
                                    store + q("/tmp/paste.png"), store + q("/gmail.enc"), store + q("/unknown-entry"),
                                    home + q("/.gnupg/pubring.kbx"), home + q("/.config/gh/hosts.yml"),
                                    home + q("/.config/proj/sub/main.c"), home + q("/.config/proj/sibling.txt"),
                                    home + q("/.docker/config.json"), home + q("/.kube/config"),
                                    home + q("/.local/share/keyrings/login.keyring"), home + q("/code/app/main.c"),
                                    root + q("/run/quorvantel-one/hook-token")})
            makeFile(path);
    }

    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        if (m_savedData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedData);
    }

    QString homeOf(const QUuid& id) const { return store + q("/Agents/") + id.toString(QUuid::WithoutBraces).toUpper(); }
    QString attachmentsOf(const QUuid& id) const
    {
        return store + q("/chat-attachments/") + id.toString(QUuid::WithoutBraces).toUpper();
    }

    QStringList denyOf(const ChatTurnRequest& r) const
    {
        return stringsOf(settingsOf(ChatEngine::claudeArguments(r, ChatEngine::claudePermissionMode(r)))
                             .value(q("permissions")).toObject().value(q("deny")));
    }

    HomeOverride m_home;
    QByteArray m_savedRuntime;
    QByteArray m_savedData;
    QString home, root, data, store;
    QUuid mine, other, thread, otherThread;
};

} // namespace

TEST(ClaudeSettingsFolders, SpellsEachDistinctFolderOnceUnderItsResolvedPath)
{
    HomeOverride fake;
    const QString home = QDir(fake.home()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(home + q("/proj")));
    ASSERT_TRUE(QDir().mkpath(home + q("/lib")));
    ASSERT_TRUE(QFile::link(home + q("/lib"), home + q("/link-to-lib")));

    ChatTurnRequest r;
    r.mode = ChatRunMode::acceptEdits;
    r.currentDirectory = q("~/proj/");
    r.additionalDirectories = {q("~/proj"), q("~/lib"), q("~/lib/"), q("/"), q("~/link-to-lib"), q("~/missing/new"), QString()};
    const QStringList args = ChatEngine::claudeArguments(r, q("acceptEdits"), ClaudeDenyPlaces{});

    const QStringList folders = {home + q("/proj"), home + q("/lib"), home + q("/missing/new")};
    QStringList expectedAllow;
    for (const QStringList& tools : {ClaudeSettings::readTools(), ClaudeSettings::writeTools()}) {
        for (const QString& folder : folders) {
            for (const QString& tool : tools)
                expectedAllow << tool + q("(/") + folder + q("/**)");
        }
    }
    const QJsonObject permissions = settingsOf(args).value(q("permissions")).toObject();
    EXPECT_EQ(stringsOf(permissions.value(q("allow"))), expectedAllow);
    EXPECT_EQ(argAfter(args, q("--allowedTools")), QStringList{(QStringList{q("WebSearch"), q("WebFetch")} + expectedAllow).join(',')});
    EXPECT_EQ(stringsOf(permissions.value(q("additionalDirectories"))), folders);
    EXPECT_EQ(stringsOf(settingsOf(args).value(q("sandbox")).toObject().value(q("filesystem")).toObject().value(q("allowWrite"))),
              folders);
    // Handed on as the user wrote them, but never the disk root or nothing.
    EXPECT_EQ(argAfter(args, q("--add-dir")),
              QStringList({q("~/proj"), q("~/lib"), q("~/lib/"), q("~/link-to-lib"), q("~/missing/new")}));
}

TEST(ClaudeSettingsFolders, AFolderNamedLikeARuleAddsNoRule)
{
    HomeOverride fake;
    const QString home = QDir(fake.home()).canonicalPath();
    const QString good = home + q("/good");
    ASSERT_TRUE(QDir().mkpath(good));
    const QStringList evil = {q("x/**),Bash(*"), q("*"), q("a,b"), q("q?"), q("[ab]"), q("back\\slash"), q("p(1)")};

    for (const QString& name : evil) {
        const QString folder = home + q("/") + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        // As the working folder, as an additional folder, and as a thread's place.
        ChatThread placed(CodingAgent::claude);
        placed.setPlaces({folder});
        ChatTurnRequest asWork, asExtra, asPlace;
        asWork.currentDirectory = folder;
        asWork.additionalDirectories = {good};
        asExtra.currentDirectory = good;
        asExtra.additionalDirectories = {folder};
        asPlace.currentDirectory = good;
        asPlace.additionalDirectories = placed.places();
        for (const ChatTurnRequest* r : {&asWork, &asExtra, &asPlace}) {
            for (const QString& mode : {q("acceptEdits"), q("bypassPermissions"), q("plan")}) {
                const QStringList args = ChatEngine::claudeArguments(*r, mode, ClaudeDenyPlaces{});
                QStringList expected;
                if (mode != q("plan"))
                    expected << q("WebSearch") << q("WebFetch");
                for (const QString& tool : ClaudeSettings::readTools())
                    expected << tool + q("(/") + good + q("/**)");
                if (mode != q("plan")) {
                    for (const QString& tool : ClaudeSettings::writeTools())
                        expected << tool + q("(/") + good + q("/**)");
                }
                EXPECT_EQ(argAfter(args, q("--allowedTools")), QStringList{expected.join(',')}) << qPrintable(name);
                const QJsonObject settings = settingsOf(args);
                const QJsonObject permissions = settings.value(q("permissions")).toObject();
                EXPECT_EQ(stringsOf(permissions.value(q("allow"))), expected.mid(mode == q("plan") ? 0 : 2)) << qPrintable(name);
                if (r == &asWork)
                    continue;
                // An additional folder is still granted, through the tool's own list.
                EXPECT_EQ(stringsOf(permissions.value(q("additionalDirectories"))), QStringList{folder});
                EXPECT_EQ(settings.contains(q("sandbox")), mode != q("plan"));
                EXPECT_EQ(argAfter(args, q("--add-dir")), QStringList{folder});
            }
        }
    }
}

TEST_F(DenyFixture, AnAgentTurnKeepsItsOwnHomeAndItsThreadsAttachmentsOnly)
{
    ChatTurnRequest r;
    r.agentTurn = true;
    r.mode = ChatRunMode::fullAccess;
    r.agentID = mine;
    r.threadID = thread;
    // The agent's home as its owner spells it: through the linked data folder.
    r.currentDirectory = data + q("/Agents/") + mine.toString(QUuid::WithoutBraces).toUpper();
    const QStringList deny = denyOf(r);
    // A store file that appears after the turn was built.
    makeFile(store + q("/chats.sqlite3-wal"));

    const QString dataMine = data + q("/Agents/") + mine.toString(QUuid::WithoutBraces).toUpper() + q("/MEMORY.md");
    const struct {
        QString path;
        bool closed;
    } cases[] = {
        {homeOf(mine) + q("/MEMORY.md"), false},
        {dataMine, false},
        {homeOf(mine) + q("/skills/new/SKILL.md"), false},
        {attachmentsOf(thread) + q("/a.png"), false},
        {home + q("/code/app/main.c"), false},
        {homeOf(other) + q("/MEMORY.md"), true},
        {data + q("/Agents/") + other.toString(QUuid::WithoutBraces).toUpper() + q("/MEMORY.md"), true},
        {attachmentsOf(otherThread) + q("/b.png"), true},
        {store + q("/chat/notes.md"), true},
        {store + q("/chats.sqlite3"), true},
        {store + q("/chats.sqlite3-wal"), true},
        {data + q("/chats.sqlite3-wal"), true},
        {store + q("/chats.sqlite3-shm"), true},
        {store + q("/workspaces.json"), true},
        {store + q("/agents.json"), true},
        {store + q("/agents.json.tmp1234"), true},
        {store + q("/tmp/paste.png"), true},
        {store + q("/gmail.enc"), true},
        {store + q("/unknown-entry"), true},
        {root + q("/run/quorvantel-one/hook-token"), true},
        {home + q("/.gnupg/pubring.kbx"), true},
        {home + q("/.config/gh/hosts.yml"), true},
        {home + q("/.docker/config.json"), true},
        {home + q("/.kube/config"), true},
        {home + q("/.local/share/keyrings/login.keyring"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(covered(deny, "Read", c.path), c.closed) << qPrintable(c.path);
        EXPECT_EQ(covered(deny, "Edit", c.path), c.closed) << qPrintable(c.path);
    }
    // The secret-file rules come first.
    EXPECT_EQ(deny.mid(0, 10), ClaudeSettings::secretFileDenyRules());
}

TEST_F(DenyFixture, AGeneralChatKeepsItsChatFolderAndItsThreadsAttachmentsOnly)
{
    ChatTurnRequest r;
    r.mode = ChatRunMode::acceptEdits;
    r.threadID = thread;
    r.currentDirectory = chatWorkingDirectoryPath().value();
    // Places can widen what a turn reads, but not into the data folder.
    r.additionalDirectories = {home, store + q("/Agents")};
    const QStringList deny = denyOf(r);
    const struct {
        QString path;
        bool closed;
    } cases[] = {
        {store + q("/chat/notes.md"), false},
        {data + q("/chat/notes.md"), false},
        {attachmentsOf(thread) + q("/a.png"), false},
        {home + q("/code/app/main.c"), false},
        {homeOf(mine) + q("/MEMORY.md"), true},
        {homeOf(other) + q("/MEMORY.md"), true},
        {attachmentsOf(otherThread) + q("/b.png"), true},
        {store + q("/chats.sqlite3"), true},
        {home + q("/.gnupg/pubring.kbx"), true},
        {home + q("/.config/proj/sub/main.c"), true},
        {root + q("/run/quorvantel-one/hook-token"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(covered(deny, "Read", c.path), c.closed) << qPrintable(c.path);
}

TEST_F(DenyFixture, AWorkspaceInsideASecretFolderStaysOpen)
{
    for (const bool agentTurn : {false, true}) {
        ChatTurnRequest r;
        r.mode = ChatRunMode::acceptEdits;
        r.agentTurn = agentTurn;
        r.currentDirectory = q("~/.config/proj/sub");
        const QStringList deny = denyOf(r);
        EXPECT_FALSE(covered(deny, "Read", home + q("/.config/proj/sub/main.c")));
        EXPECT_FALSE(covered(deny, "Edit", home + q("/.config/proj/sub/main.c")));
        EXPECT_TRUE(covered(deny, "Read", home + q("/.config/proj/sibling.txt")));
        EXPECT_TRUE(covered(deny, "Read", home + q("/.config/gh/hosts.yml")));
        EXPECT_TRUE(covered(deny, "Read", home + q("/.gnupg/pubring.kbx")));
        EXPECT_TRUE(covered(deny, "Read", store + q("/chats.sqlite3")));
        // The data folder as a workspace does not open it.
        r.currentDirectory = data;
        EXPECT_TRUE(covered(denyOf(r), "Read", store + q("/chats.sqlite3")));
    }
}

TEST_F(DenyFixture, HundredsOfThreadFoldersStayClosedInAShortDocument)
{
    QList<QUuid> others;
    for (int i = 0; i < 400; ++i) {
        others.append(QUuid::createUuid());
        ASSERT_TRUE(QDir().mkpath(attachmentsOf(others.last())));
    }
    ChatTurnRequest r;
    r.mode = ChatRunMode::acceptEdits;
    r.threadID = thread;
    r.currentDirectory = chatWorkingDirectoryPath().value();
    const QStringList args = ChatEngine::claudeArguments(r, ChatEngine::claudePermissionMode(r));
    const QStringList deny = stringsOf(settingsOf(args).value(q("permissions")).toObject().value(q("deny")));
    for (const QUuid& id : others)
        EXPECT_TRUE(covered(deny, "Read", attachmentsOf(id) + q("/a.png")));
    EXPECT_FALSE(covered(deny, "Read", attachmentsOf(thread) + q("/a.png")));
    // One argument must stay well below the 128 KiB the kernel allows it; a rule per
    // folder would take 350 KiB here.
    EXPECT_LT(args.at(args.indexOf(q("--settings")) + 1).toUtf8().size(), 64 * 1024);
}
