// The hook listener's files, arguments, folder and endpoint, driven over real loopback sockets.
#include "HookTestSupport.h"
#include "support/FileFixtures.h"
#include "base/PrivateRuntimeFolder.h"
#include "net/LoopbackTestSupport.h"
#include "telemetry/TelemetryTestSupport.h"
#include "telemetry/log/PerfCategory.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace qv {
namespace {

using namespace qv::test;

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// The panes' hook files, without the folder's own lock.
QStringList filesIn(const QString& folder)
{
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    files.removeAll(QLatin1String(AgentTitleListener::kLockFileName));
    return files;
}

TEST(AgentTitleListener, ClaudePaneGetsASettingsFileAndAHeaderFile)
{
    ListenerFixture f;
    FakeHookSession session(CodingAgent::claude);
    const auto arguments = f.listener.prepare(session);
    ASSERT_TRUE(arguments);
    ASSERT_TRUE(f.listener.isStarted());

    const QString folder = f.listener.hookFolder();
    EXPECT_EQ(QFileInfo(folder).path(), f.runtime);
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("agent-hooks-")));
    EXPECT_EQ(modeOf(folder), 0700u);

    const QString settingsPath = folder + QLatin1Char('/') + idText(session.hookPaneID()) + QStringLiteral(".json");
    const QString headerPath = folder + QLatin1Char('/') + idText(session.hookPaneID()) + QStringLiteral(".header");
    EXPECT_EQ(*arguments, QStringList({QStringLiteral("--settings"), settingsPath}));
    EXPECT_EQ(modeOf(settingsPath), 0600u);
    EXPECT_EQ(modeOf(headerPath), 0600u);

    const QByteArray token = f.token(session.hookPaneID());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(QString::fromLatin1(token)).hasMatch()) << token.constData();
    EXPECT_EQ(readAll(headerPath), "X-Quorvantel-Title: " + token + "\n");

    const QByteArray settings = readAll(settingsPath);
    EXPECT_FALSE(settings.contains(token));
    EXPECT_FALSE(settings.contains('\n'));
    // The hook events in sorted order, each with one group of one command.
    qsizetype at = 0;
    for (const char* event : {"\"Notification\"", "\"PermissionRequest\"", "\"Stop\"", "\"StopFailure\"", "\"UserPromptSubmit\""}) {
        const qsizetype next = settings.indexOf(event, at);
        EXPECT_GT(next, at) << event;
        at = next;
    }
    const QJsonObject hooks = QJsonDocument::fromJson(settings).object().value(u"hooks").toObject();
    ASSERT_EQ(hooks.size(), 5);
    const QUrl endpoint(QStringLiteral("http://127.0.0.1:%1/t/%2").arg(f.listener.port()).arg(idText(session.hookPaneID())));
    const QString command = AgentTitleListener::claudeHookCommand(endpoint, headerPath);
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        EXPECT_EQ(it.value().toArray(),
                  QJsonArray{AgentTitleListener::hookGroup(it.key() == u"PermissionRequest" ? 1 : 2, command)})
            << qPrintable(it.key());
    }
    EXPECT_EQ(command, QStringLiteral("curl -sS -m 1 -X POST --data-binary @- -H 'Content-Type: application/json' -H @'%1' '%2' >/dev/null 2>&1 || true")
                           .arg(headerPath, endpoint.toString()));
}

TEST(AgentTitleListener, CodexPaneGetsAnOwnerOnlyNotifyScript)
{
    ListenerFixture f;
    FakeHookSession session(CodingAgent::codex);
    const auto arguments = f.listener.prepare(session);
    ASSERT_TRUE(arguments);
    const QString script = f.listener.hookFolder() + QLatin1Char('/') + idText(session.hookPaneID()) + QStringLiteral(".sh");
    ASSERT_EQ(arguments->size(), 2);
    EXPECT_EQ(arguments->at(0), QStringLiteral("-c"));
    // The path as a one-element JSON array, its slashes not escaped.
    EXPECT_EQ(arguments->at(1), QStringLiteral("notify=[\"%1\"]").arg(script));
    EXPECT_EQ(modeOf(script), 0700u);

    const QByteArray text = readAll(script);
    EXPECT_TRUE(text.startsWith("#!/bin/sh\n/usr/bin/curl -sS -m 1 -X POST --data-binary \"$1\" -H 'Content-Type: application/json' -H @'"));
    EXPECT_EQ(text.count('\n'), 1);
    EXPECT_TRUE(text.endsWith(">/dev/null 2>&1 || true"));
    EXPECT_FALSE(text.contains(f.token(session.hookPaneID())));
}

TEST(AgentTitleListener, RegistrationsFollowPrepareAndForget)
{
    ListenerFixture f;
    FakeHookSession session(CodingAgent::claude);
    const auto first = f.listener.prepare(session);
    const quint16 port = f.listener.port();
    const QString folder = f.listener.hookFolder();
    ASSERT_TRUE(first);

    // A relaunch writes the same files again; the port and token stay.
    const QByteArray token = f.token(session.hookPaneID());
    EXPECT_EQ(f.listener.prepare(session), first);
    EXPECT_EQ(f.listener.port(), port);
    EXPECT_EQ(f.token(session.hookPaneID()), token);
    EXPECT_EQ(filesIn(folder).size(), 2);

    // The same pane relaunched with Codex leaves no settings file behind.
    FakeHookSession sameAsCodex(CodingAgent::codex, session.hookPaneID());
    ASSERT_TRUE(f.listener.prepare(sameAsCodex));
    EXPECT_EQ(filesIn(folder), QStringList({idText(session.hookPaneID()) + ".header", idText(session.hookPaneID()) + ".sh"}));

    f.listener.forget(QUuid::createUuid());
    EXPECT_TRUE(f.listener.isRegistered(session.hookPaneID()));
    f.listener.forget(session.hookPaneID());
    EXPECT_FALSE(f.listener.isRegistered(session.hookPaneID()));
    EXPECT_TRUE(filesIn(folder).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder));
}

TEST(AgentTitleListener, OtherToolsGetNoHooks)
{
    ListenerFixture f;
    for (CodingAgent agent : {CodingAgent(CodingAgent::shell), CodingAgent(CodingAgent::gemini), CodingAgent(CodingAgent::aider)}) {
        FakeHookSession session(agent);
        EXPECT_FALSE(f.listener.prepare(session)) << qPrintable(agent.rawValue());
        EXPECT_FALSE(f.listener.isRegistered(session.hookPaneID()));
    }
    EXPECT_FALSE(f.listener.isStarted());
    EXPECT_TRUE(f.listener.hookFolder().isEmpty());
}

TEST(AgentTitleListener, AFailedSetUpRegistersNothingAndTheNextLaunchRetries)
{
    QTemporaryDir root;
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    bool available = false;
    AgentTitleListener listener([&]() -> Expected<QString, QString> {
        if (!available)
            return unexpected(QStringLiteral("no private folder"));
        QDir().mkpath(runtime);
        return runtime;
    });
    FakeHookSession session(CodingAgent::claude);
    EXPECT_FALSE(listener.prepare(session));
    EXPECT_FALSE(listener.isRegistered(session.hookPaneID()));

    available = true;
    EXPECT_TRUE(listener.prepare(session));
    EXPECT_TRUE(listener.isRegistered(session.hookPaneID()));
}

TEST(AgentTitleListener, HookFolderIsRemovedWithTheListenerAndRemadeWhenTamperedWith)
{
    QTemporaryDir root;
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QString folder;
    {
        AgentTitleListener listener([&]() -> Expected<QString, QString> { return runtime; });
        FakeHookSession session(CodingAgent::claude);
        ASSERT_TRUE(listener.prepare(session));
        folder = listener.hookFolder();

        // Someone swaps the folder for a link: the next launch gets a fresh folder.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        QDir().mkpath(root.filePath(QStringLiteral("elsewhere")));
        ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")), folder));
        const auto again = listener.prepare(session);
        ASSERT_TRUE(again);
        EXPECT_NE(listener.hookFolder(), folder);
        EXPECT_TRUE(PrivateRuntimeFolder::isPrivate(listener.hookFolder()));
        EXPECT_TRUE(QDir(root.filePath(QStringLiteral("elsewhere"))).isEmpty());
        QFile::remove(folder);
        folder = listener.hookFolder();
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(runtime));
}

// A run that crashed leaves its hook folder behind; the next start removes it, and leaves
// alone a folder that a running listener holds, anything not made like ours, and what a link
// points to.
TEST(AgentTitleListener, StaleHookFoldersAreSweptAtStartUp)
{
    QTemporaryDir root;
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    QDir().mkpath(runtime);
    QDir().mkpath(outside);
    writeFile(outside + "/keep", "precious");
    const auto folder = [&](const char* name) { return runtime + "/" + QString::fromLatin1(name); };

    // Left by crashed runs: one unlocked with its lock file, one that never got a lock file
    // (old enough to be sure), holding a link to a folder outside.
    QDir().mkpath(folder("agent-hooks-aaaaaa"));
    writeFile(folder("agent-hooks-aaaaaa") + "/.lock", "");
    writeFile(folder("agent-hooks-aaaaaa") + "/PANE.sh", "#!/bin/sh\n");
    QDir().mkpath(folder("agent-hooks-bbbbbb"));
    ASSERT_TRUE(QFile::link(outside, folder("agent-hooks-bbbbbb") + "/link"));
    // Too young to tell from a run that is just making its lock.
    QDir().mkpath(folder("agent-hooks-cccccc"));
    // Not ours by name, or not a folder.
    QDir().mkpath(folder("agent-hooks-toolongname"));
    QDir().mkpath(folder("other-dddddd"));
    ASSERT_TRUE(QFile::link(outside, folder("agent-hooks-eeeeee")));

    AgentTitleListener running([&]() -> Expected<QString, QString> { return runtime; });
    FakeHookSession session(CodingAgent::claude);
    ASSERT_TRUE(running.prepare(session));

    const timeval anHourAgo{::time(nullptr) - 3600, 0};
    const timeval times[2] = {anHourAgo, anHourAgo};
    ASSERT_EQ(::utimes(QFile::encodeName(folder("agent-hooks-bbbbbb")).constData(), times), 0);

    EXPECT_EQ(AgentTitleListener::removeStaleHookFolders(runtime), 2);
    QStringList left = QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    QStringList kept{QFileInfo(running.hookFolder()).fileName(), "agent-hooks-cccccc", "agent-hooks-eeeeee",
                     "agent-hooks-toolongname", "other-dddddd"};
    kept.sort();
    EXPECT_EQ(left, kept);
    EXPECT_EQ(readAll(outside + "/keep"), "precious");
    EXPECT_EQ(filesIn(running.hookFolder()).size(), 2) << "the running listener's files stay";
}

TEST(AgentTitleListener, RuntimeFolderThatIsNotPrivateIsRefusedForTheFallback)
{
    struct Case {
        const char* what;
        std::function<void(const QString& folder)> spoil;
    };
    const Case cases[] = {
        {"a link", [](const QString& folder) {
             const QString target = folder + QStringLiteral("-target");
             QDir().mkpath(target);
             ::chmod(QFile::encodeName(target).constData(), 0700);
             QFile::link(target, folder);
         }},
        {"mode 0755", [](const QString& folder) {
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0755);
         }},
        {"another user's", [](const QString& folder) {
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0700);
             ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        if (std::string(c.what) == "another user's" && ::geteuid() != 0)
            continue; // only root can give a folder away
        QTemporaryDir root;
        const QString runtime = root.filePath(QStringLiteral("run"));
        const QString data = root.filePath(QStringLiteral("data"));
        QDir().mkpath(runtime);
        c.spoil(runtime + QStringLiteral("/quorvantel-one"));

        LogCapture log(Perf::logger(PerfCategory::app).categoryName());
        AgentTitleListener listener([&] { return PrivateRuntimeFolder::resolve(runtime, data); });
        FakeHookSession session(CodingAgent::claude);
        ASSERT_TRUE(listener.prepare(session)) << c.what;
        EXPECT_EQ(QFileInfo(listener.hookFolder()).path(), data + QStringLiteral("/tmp")) << c.what;
        EXPECT_TRUE(PrivateRuntimeFolder::isPrivate(listener.hookFolder())) << c.what;
        const QStringList lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.contains(u"runtime folder"); }))
            << c.what;
    }
}

// One request as a client would send it, with Host right unless a header line says otherwise.
QByteArray request(quint16 port, const QByteArray& method, const QByteArray& path, QList<QByteArray> headers,
                   const QByteArray& body = {})
{
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\n";
    if (!std::any_of(headers.begin(), headers.end(), [](const QByteArray& h) { return h.toLower().startsWith("host:"); }))
        out += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    for (const QByteArray& h : headers)
        out += h + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return out;
}

TEST(AgentTitleListener, RequestsAreCheckedInOrderAndOnlyGoodOnesDelivered)
{
    ListenerFixture f;
    LogCapture log(Perf::logger(PerfCategory::pty).categoryName());
    FakeHookSession session(CodingAgent::claude);
    ASSERT_TRUE(f.listener.prepare(session));
    const quint16 port = f.listener.port();
    const QByteArray token = f.token(session.hookPaneID());
    const QByteArray path = "/t/" + idText(session.hookPaneID()).toLatin1();
    const QByteArray auth = "X-Quorvantel-Title: " + token;
    const QByteArray port1 = QByteArray::number(port);
    const QByteArray approval = R"({"hook_event_name":"PermissionRequest"})";
    const QByteArray sessionID = "0f8fad5b-d9cb-469f-a165-70867728950e";

    struct Case {
        const char* what;
        QByteArray method, path;
        QList<QByteArray> headers;
        QByteArray body;
        int status;
        const char* error; // the JSON error, or none for 202
        QStringList notes; // what reaches the pane
    };
    const Case cases[] = {
        {"good", "POST", path, {auth}, approval, 202, nullptr, {"needs toolApproval"}},
        {"foreign host", "POST", path, {"Host: evil.example:" + port1, auth}, approval, 403, "forbidden", {}},
        {"loopback host, other port", "POST", path, {"Host: 127.0.0.1:1", auth}, approval, 403, "forbidden", {}},
        {"localhost host", "POST", path, {"Host: localhost:" + port1, auth}, approval, 202, nullptr, {"needs toolApproval"}},
        {"foreign origin", "POST", path, {"Origin: http://evil.example", auth}, approval, 403, "forbidden", {}},
        {"null origin", "POST", path, {"Origin: null", auth}, approval, 403, "forbidden", {}},
        {"loopback origin", "POST", path, {"Origin: http://localhost:3000", auth}, approval, 202, nullptr, {"needs toolApproval"}},
        {"GET, wrong token", "GET", path, {"X-Quorvantel-Title: nope"}, {}, 404, "not found", {}},
        {"GET, right token", "GET", path, {auth}, {}, 404, "not found", {}},
        {"not a UUID, no token", "POST", "/t/not-a-uuid", {}, approval, 404, "not found", {}},
        {"other prefix", "POST", "/x/" + idText(session.hookPaneID()).toLatin1(), {auth}, approval, 404, "not found", {}},
        {"query after the id", "POST", path + "?a=1", {auth}, approval, 404, "not found", {}},
        {"no token", "POST", path, {}, approval, 401, "unauthorized", {}},
        {"token in upper case", "POST", path, {"X-Quorvantel-Title: " + token.toUpper()}, approval, 401, "unauthorized", {}},
        {"token cut short", "POST", path, {"X-Quorvantel-Title: " + token.chopped(1)}, approval, 401, "unauthorized", {}},
        {"token and more", "POST", path, {auth + "0"}, approval, 401, "unauthorized", {}},
        {"empty token", "POST", path, {"X-Quorvantel-Title: "}, approval, 401, "unauthorized", {}},
        {"header name in lower case", "POST", path, {"x-quorvantel-title: " + token}, approval, 202, nullptr, {"needs toolApproval"}},
        {"pane id in lower case", "POST", path.toLower(), {auth}, approval, 202, nullptr, {"needs toolApproval"}},
        {"malformed JSON", "POST", path, {auth}, "{\"hook_event_name\":", 202, nullptr, {}},
        {"unknown event", "POST", path, {auth}, R"({"hook_event_name":"SessionEnd"})", 202, nullptr, {}},
        {"unknown event with a session id", "POST", path, {auth},
         R"({"hook_event_name":"SessionEnd","session_id":")" + sessionID + "\"}", 202, nullptr,
         {"session " + QString::fromLatin1(sessionID)}},
        {"unregistered pane", "POST", "/t/" + idText(QUuid::createUuid()).toLatin1(), {auth}, approval, 202, nullptr, {}},
    };
    for (const Case& c : cases) {
        session.notes.clear();
        const Received answer = exchange(port, request(port, c.method, c.path, c.headers, c.body));
        EXPECT_EQ(statusOf(answer.bytes), c.status) << c.what;
        if (c.error)
            EXPECT_EQ(bodyOf(answer.bytes), QByteArray("{\"error\":\"") + c.error + "\"}") << c.what;
        else
            EXPECT_TRUE(bodyOf(answer.bytes).isEmpty()) << c.what;
        // The delivery was queued before the answer went out.
        QCoreApplication::processEvents();
        EXPECT_EQ(session.notes, c.notes) << c.what;
    }

    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QString::fromLatin1(token))) << qPrintable(line);
}

TEST(AgentTitleListener, DeliveriesArriveInOrderAndStopWithTheSession)
{
    ListenerFixture f;
    auto session = std::make_unique<FakeHookSession>(CodingAgent::claude);
    ASSERT_TRUE(f.listener.prepare(*session));
    const quint16 port = f.listener.port();
    const QUuid id = session->hookPaneID();
    const QByteArray auth = "X-Quorvantel-Title: " + f.token(id);
    const QByteArray path = "/t/" + idText(id).toLatin1();

    // The main loop does not run while these are answered: the endpoint does not wait for it.
    QStringList expected;
    for (int i = 0; i < 20; ++i) {
        const QByteArray body = i % 2 ? QByteArray(R"({"hook_event_name":"StopFailure"})")
                                      : R"({"hook_event_name":"UserPromptSubmit","prompt":"step )" + QByteArray::number(i) + "\"}";
        EXPECT_EQ(statusOf(exchange(port, request(port, "POST", path, {auth}, body)).bytes), 202);
        expected << (i % 2 ? QStringList{"settled failed -"} : QStringList{"prompt", "title step " + QString::number(i)});
    }
    EXPECT_TRUE(session->notes.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(session->notes, expected);

    // A released session still gets its callbacks answered, and hears nothing.
    EXPECT_EQ(statusOf(exchange(port, request(port, "POST", path, {auth}, R"({"hook_event_name":"Stop"})")).bytes), 202);
    session.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.listener.isRegistered(id));
}

TEST(AgentTitleListener, SlashCommandsStartATurnWithoutRetitling)
{
    ListenerFixture f;
    FakeHookSession session(CodingAgent::claude);
    ASSERT_TRUE(f.listener.prepare(session));
    const quint16 port = f.listener.port();
    const QByteArray auth = "X-Quorvantel-Title: " + f.token(session.hookPaneID());
    const QByteArray path = "/t/" + idText(session.hookPaneID()).toLatin1();
    exchange(port, request(port, "POST", path, {auth}, R"({"hook_event_name":"UserPromptSubmit","prompt":" /compact now"})"));
    QCoreApplication::processEvents();
    EXPECT_EQ(session.notes, QStringList({"prompt"}));
}

} // namespace
} // namespace qv
