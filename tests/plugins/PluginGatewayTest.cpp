// The gateway on its own thread with fake upstreams, a fake approval and a clock the test
// moves, reached over its real loopback listener.
#include "plugins/gateway/PluginGateway.h"
#include "plugins/gateway/PluginGatewayHost.h"
#include "plugins/PluginConnectionStore.h"

#include "mcp/MCPNodeTools.h"
#include "net/LoopbackTestSupport.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

using namespace qv;
using namespace qv::test;

namespace {

// Endpoints for the two plugins the tests lease, fed to the catalogue that each gateway here is
// built from. FakeFactory ignores the addresses and hands back a provider in memory.
PluginEndpointSettings settings()
{
    return PluginEndpointSettings::fromJson(R"({
        "github": {"endpoint": "https://github.test/mcp", "hosts": {"mcp": "github.test"}},
        "linear": {"endpoint": "https://linear.test/mcp", "hosts": {"mcp": "linear.test"}}
    })");
}

QJsonObject tool(const QString& name)
{
    return QJsonObject{{"name", name}, {"inputSchema", QJsonObject{{"type", "object"}}}};
}

// Numbers the names from 0 so that no two tools of a plugin collide; a test of the total can then
// rely on `count` distinct entries.
QList<QJsonObject> numberedTools(int count)
{
    QList<QJsonObject> tools;
    for (int i = 0; i < count; ++i)
        tools.append(tool(QStringLiteral("list_thing_%1").arg(i)));
    return tools;
}

// A clock shared by the test and the gateway's thread; its waits wake only when the test
// says, and then on the gateway's thread.
class SharedClock {
public:
    // One scheduled wake. It is shared between the list in the clock and the cancel function given
    // to the gateway, so either side may let go of it first.
    struct Wait {
        QDateTime due;
        std::function<void()> wake;
        bool cancelled = false;
    };

    // Hands out the two functions the gateway needs: one reads the time, the other schedules a
    // wake and returns a way to cancel it. Both capture `this`, so the clock must outlive each
    // gateway built from it.
    PluginGatewayTime time()
    {
        return PluginGatewayTime([this] { return now(); }, [this](double seconds, std::function<void()> wake) {
            std::lock_guard guard(m_lock);
            // Reads m_now directly because the lock is already held and now() would take the same
            // non-recursive mutex again. The delay is turned into milliseconds: a wait of 900
            // seconds is due 900,000 ms after the current fake time.
            auto wait = std::make_shared<Wait>(Wait{m_now.addMSecs(qint64(seconds * 1000)), std::move(wake)});
            m_waits.push_back(wait);
            // Cancelling only marks the wait. The entry stays in m_waits and fireDue skips it.
            return std::function<void()>([this, wait] {
                std::lock_guard guard(m_lock);
                wait->cancelled = true;
            });
        });
    }
    QDateTime now() const
    {
        std::lock_guard guard(m_lock);
        return m_now;
    }
    // Moves the time without waking anything, which lets a test look at the state between a
    // deadline passing and its task running.
    void set(QDateTime now)
    {
        std::lock_guard guard(m_lock);
        m_now = std::move(now);
    }
    // Wakes every live wait that is due, on `thread`'s object.
    void fireDue(QObject* on)
    {
        // The due waits are copied out under the lock and run after it is dropped. A wake runs on
        // the gateway's thread while this one blocks, and if it read the clock or scheduled
        // another wait with the lock still held, both threads would stall.
        std::vector<std::shared_ptr<Wait>> due;
        {
            std::lock_guard guard(m_lock);
            for (const auto& wait : m_waits)
                if (!wait->cancelled && wait->due <= m_now)
                    due.push_back(wait);
        }
        // Blocks until each wake has finished, so its direct effects are visible on return. It
        // must be called from a thread other than the one `on` lives in, or the blocking call
        // would wait for itself.
        for (const auto& wait : due)
            QMetaObject::invokeMethod(on, [wait] { wait->wake(); }, Qt::BlockingQueuedConnection);
    }

private:
    // Mutable so that the const now() can lock it.
    mutable std::mutex m_lock;
    // A fixed start keeps expiry results independent of the machine's clock; tests work with
    // offsets from it.
    QDateTime m_now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    std::vector<std::shared_ptr<Wait>> m_waits;
};

// An upstream that answers inside the call itself, so any waiting a test sees comes from the
// gateway and not from here.
class FakeProvider : public PluginToolProviding {
public:
    FakeProvider(QList<QJsonObject> tools)
        : m_tools(std::move(tools))
    {
    }
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override { done(m_tools); }
    void callTool(const QString& name, const std::optional<QJsonObject>&,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override
    {
        // Echoes the name that reached the upstream. A test that calls a tool by its gateway name
        // and reads "list_issues ran" thereby proves the name was mapped back.
        done(MCPCallToolResult::text(name + QStringLiteral(" ran")));
    }
    void shutdown(std::function<void()> done) override
    {
        // Counted rather than flagged, so that a second shutdown of the same provider shows up as
        // 2.
        ++shutdowns;
        done();
    }
    // Atomic because the gateway's side raises it while the test's thread reads it.
    std::atomic<int> shutdowns = 0;

private:
    QList<QJsonObject> m_tools;
};

// Opens a provider per plugin with that plugin's planned tools, on the gateway's thread.
class FakeFactory : public PluginUpstreamCreating {
public:
    void makeUpstream(const PluginGatewayDescriptor& descriptor, const PluginGatewayCredential&, const QString&,
                      std::function<void(Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError>)> done) override
    {
        std::lock_guard guard(lock);
        // A plugin with no entry in `tools` gets a provider with an empty list, not a failure.
        auto provider = std::make_shared<FakeProvider>(tools.value(descriptor.id));
        // Keeps a share of the provider, so its shutdown count can still be read after the session
        // that used it is gone.
        made.append({descriptor.id, provider});
        done(std::shared_ptr<PluginToolProviding>(provider));
    }
    // Sums over all providers opened for the plugin since `made` was last cleared, across
    // sessions: two sessions that each opened and closed one give 2.
    int shutdownsOf(PluginID id)
    {
        std::lock_guard guard(lock);
        int count = 0;
        for (const auto& [plugin, provider] : made)
            if (plugin == id)
                count += provider->shutdowns;
        return count;
    }
    int madeCount()
    {
        std::lock_guard guard(lock);
        return int(made.size());
    }

    std::mutex lock;
    QMap<PluginID, QList<QJsonObject>> tools;
    QList<std::pair<PluginID, std::shared_ptr<FakeProvider>>> made;
};

using LeaseResult = Expected<PluginGatewayLaunch, PluginGatewayError>;

// Builds one JSON-RPC request. Empty params leave the member out altogether, which is how
// tools/list is sent here.
QByteArray rpc(const QByteArray& method, const QJsonObject& params = {}, int id = 1)
{
    QJsonObject message{{"jsonrpc", "2.0"}, {"id", id}, {"method", QString::fromLatin1(method)}};
    if (!params.isEmpty())
        message.insert("params", params);
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

const QJsonObject kInitialize{{"protocolVersion", "2025-03-26"},
                              {"capabilities", QJsonObject()},
                              {"clientInfo", QJsonObject{{"name", "t"}, {"version", "0"}}}};

// Writes the request by hand so that the tests control the exact headers. The path picks the
// server behind the shared listener, /mcp or /agent, and Content-Length counts the bytes of the
// encoded body.
QByteArray httpPost(quint16 port, const QString& token, const QByteArray& body, const QByteArray& path = "/mcp")
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
         + "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\nAuthorization: Bearer "
         + token.toLatin1() + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A reply that is an error or not JSON gives an empty object. Lookups in it yield empty values, so
// the test fails on its expectation instead of crashing.
QJsonObject resultOf(const QByteArray& response)
{
    return QJsonDocument::fromJson(bodyOf(response)).object().value("result").toObject();
}

// Runs a real gateway on its own thread while the test's thread plays the client and the builder.
// State that both threads touch, such as `ended` and `approvals`, has its own mutex.
class PluginGatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Github gets two tools and linear one; the totals expected in the tests build on these
        // counts.
        factory->tools.insert(PluginID::github, {tool("list_issues"), tool("create_issue")});
        factory->tools.insert(PluginID::linear, {tool("list_things")});
        gateway = new PluginGateway(
            PluginGateway::Options{clock.time(), factory, PluginGatewayDescriptor::buildCatalogue(settings())});
        // The direct connection runs the lambda in whichever thread emits, before the emitter goes
        // on. An end is therefore already in `ended` once settle() has returned, and the list
        // needs a lock.
        QObject::connect(gateway, &PluginGateway::sessionEnded, gateway, [this](const QUuid& id) {
            std::lock_guard guard(endedLock);
            ended.append(id);
        }, Qt::DirectConnection);
        // The move is made here because an object can only be pushed away from the thread it
        // currently lives in, and it must have no parent.
        gateway->moveToThread(&thread);
        thread.start();
    }
    void TearDown() override
    {
        // The gateway is deleted through its own thread's event loop, not from the test's thread.
        // Joining the thread afterwards keeps the clock, the locks and the lists alive for as long
        // as the gateway might use them.
        QMetaObject::invokeMethod(gateway, &QObject::deleteLater);
        thread.quit();
        ASSERT_TRUE(thread.wait(5000));
    }

    // A lease request with fresh ids and credentials for both plugins, whatever is enabled, so a
    // test varies only the plugin list unless it edits the result.
    PluginGatewayLeaseRequest request(QStringList plugins = {"github"})
    {
        PluginGatewayLeaseRequest r;
        r.profileID = QUuid::createUuid();
        r.threadID = QUuid::createUuid();
        r.workspacePath = QStringLiteral("/work/space");
        r.enabledPluginIDs = std::move(plugins);
        r.credentials = {{"github", PluginGatewayCredential::bearer("ghp_1")}, {"linear", PluginGatewayCredential::oauthMCP()}};
        // Parks the decision instead of answering. A call that needs approval stays pending until
        // a test takes the stored function and calls it.
        r.approval = [this](PendingToolApproval approval, std::function<void(ToolApprovalDecision)> decide) {
            std::lock_guard guard(approvalLock);
            approvals.append({approval, std::move(decide)});
        };
        return r;
    }

    // Turns the callback into a blocking call for the test's thread. The promise is shared with
    // the callback, so it lives until both sides are done with it.
    LeaseResult lease(PluginGatewayLeaseRequest r)
    {
        auto promise = std::make_shared<std::promise<LeaseResult>>();
        auto future = promise->get_future();
        gateway->lease(std::move(r), [promise](LeaseResult result) { promise->set_value(std::move(result)); });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }

    // Returns once everything posted to the gateway so far has run.
    void settle() { QMetaObject::invokeMethod(gateway, [] {}, Qt::BlockingQueuedConnection); }

    // Probes whether a session is still accepted, using the lease's own port and token: 200 while
    // it lives, 401 once it has ended.
    int statusFor(const PluginGatewayLaunch& launch)
    {
        return statusOf(exchange(launch.endpoint.port(), httpPost(launch.endpoint.port(), launch.bearerToken, rpc("tools/list"))).bytes);
    }

    // Returns a copy, so callers can sort or compare it while the gateway's thread goes on
    // appending.
    QList<QUuid> endedIDs()
    {
        std::lock_guard guard(endedLock);
        return ended;
    }

    SharedClock clock;
    std::shared_ptr<FakeFactory> factory = std::make_shared<FakeFactory>();
    QThread thread;
    // A raw pointer because the object belongs to another thread; TearDown posts its deletion
    // there.
    PluginGateway* gateway = nullptr;
    std::mutex endedLock;
    QList<QUuid> ended;
    std::mutex approvalLock;
    QList<std::pair<PendingToolApproval, std::function<void(ToolApprovalDecision)>>> approvals;
};

// Keeps the order of the reply, so callers that compare sets of names sort both sides first.
QStringList namesOf(const QJsonObject& toolsList)
{
    QStringList names;
    for (const QJsonValue& t : toolsList.value("tools").toArray())
        names.append(t.toObject().value("name").toString());
    return names;
}

// Every message the process logs while it lives.
class LogCapture {
public:
    LogCapture()
    {
        // The target is set before the handler is installed, so the first message already has
        // somewhere to go.
        s_lines = &m_lines;
        // Turns debug output on for all categories, since a token leaked only at debug level must
        // be caught too.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        // Qt takes a plain function pointer here, so the lambda can capture nothing and works
        // through the static members. That allows one LogCapture at a time. The lock is needed
        // because messages arrive from several threads.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            std::lock_guard guard(s_lock);
            // A message already on its way when the capture ends finds null here and is dropped.
            if (s_lines)
                s_lines->append(QString::fromLatin1(context.category ? context.category : "") + ' ' + message);
        });
    }
    ~LogCapture()
    {
        // The old handler goes back first, then the pointer is cleared under the lock. A handler
        // call still running either finishes its append or sees null, and cannot touch m_lines
        // after it is destroyed.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        std::lock_guard guard(s_lock);
        s_lines = nullptr;
    }
    QStringList lines()
    {
        std::lock_guard guard(s_lock);
        return m_lines;
    }

private:
    static inline std::mutex s_lock;
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// One turn end to end over a real socket: the lease record, initialize on both servers,
// the listed tools, a safe read, and an external write that waits for the builder.
TEST_F(PluginGatewayTest, LeasedSessionServesItsToolsOverTheLoopbackListener)
{
    // Starts before the lease so that anything logged while the token is created is captured as
    // well.
    LogCapture log;
    const LeaseResult leased = lease(request());
    ASSERT_TRUE(leased) << leased.error().description().toStdString();
    const PluginGatewayLaunch launch = *leased;
    const quint16 port = gateway->port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(launch.endpoint.toString(), QStringLiteral("http://127.0.0.1:%1/mcp").arg(port));
    EXPECT_EQ(launch.bearerToken.size(), 43);
    // With only letters, digits, '-' and '_' in the token, httpPost can put it in a header as
    // Latin-1 without losing or escaping anything.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(launch.bearerToken).hasMatch());

    // The same token opens both paths, and the server name in each reply shows which server
    // answered.
    for (const auto& [path, server] : {std::pair<QByteArray, QString>{"/mcp", "Quorvantel Plugins"}, {"/agent", "Quorvantel Agent"}}) {
        const QByteArray answer = exchange(port, httpPost(port, launch.bearerToken, rpc("initialize", kInitialize), path)).bytes;
        EXPECT_EQ(statusOf(answer), 200) << answer.toStdString();
        EXPECT_EQ(resultOf(answer).value("serverInfo").toObject().value("name").toString(), server);
    }

    // Clients see and call tools by these gateway names; the plugin's own names appear only in the
    // upstream's answer.
    const QString read = PluginGatewayDescriptor::safeToolName(PluginID::github, "list_issues");
    const QString write = PluginGatewayDescriptor::safeToolName(PluginID::github, "create_issue");
    QStringList listed = namesOf(resultOf(exchange(port, httpPost(port, launch.bearerToken, rpc("tools/list"))).bytes));
    listed.sort();
    QStringList expected{read, write};
    expected.sort();
    EXPECT_EQ(listed, expected);

    auto call = [&](const QString& name) {
        return httpPost(port, launch.bearerToken, rpc("tools/call", QJsonObject{{"name", name}, {"arguments", QJsonObject()}}));
    };
    const QByteArray readAnswer = exchange(port, call(read)).bytes;
    EXPECT_EQ(resultOf(readAnswer).value("content").toArray().at(0).toObject().value("text").toString(), "list_issues ran");

    // The write is held until the builder decides.
    RawClient writer(port);
    ASSERT_TRUE(writer.connected());
    writer.send(call(write));
    // The lock is taken anew at each poll, leaving the gateway's thread free to append the
    // approval in between.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard guard(approvalLock);
        return !approvals.isEmpty();
    }));
    // Checked only after the approval was asked for, so the silence means the call is being held
    // and not that it has yet to arrive.
    EXPECT_TRUE(writer.receiveFor(std::chrono::milliseconds(100)).isEmpty());
    {
        std::lock_guard guard(approvalLock);
        // The first parked approval is the write's, which also shows that the read before it went
        // through without asking.
        EXPECT_EQ(approvals.first().first.risk, ToolApprovalRisk::externalWrite);
        approvals.first().second(ToolApprovalDecision::allowOnce);
    }
    const QByteArray writeAnswer = writer.receive().bytes;
    EXPECT_EQ(resultOf(writeAnswer).value("content").toArray().at(0).toObject().value("text").toString(), "create_issue ran");

    gateway->release(launch.sessionID);
    settle();
    EXPECT_EQ(statusFor(launch), 401);
    EXPECT_EQ(factory->shutdownsOf(PluginID::github), 1);

    // Taken after the release, so messages about closing the session are searched for the token
    // too.
    const QStringList lines = log.lines();
    EXPECT_FALSE(lines.isEmpty()); // the audit lines of the two calls, at least
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(launch.bearerToken)) << line.toStdString();
}

TEST_F(PluginGatewayTest, LeaseOutcomesForEachPluginList)
{
    const QString notPrepared = kPluginsNotPreparedText;
    // One row per lease. An empty `error` means the lease must succeed; `toolsListed` is looked at
    // only then, while `made` is checked either way.
    struct Case {
        const char* name;
        QStringList plugins;
        bool includePluginTools = true;
        bool githubCredential = true;
        // Linear keeps its single tool from SetUp, so the limit applies to the sum over plugins:
        // 249 + 1 = 250 is accepted and 250 + 1 = 251 is refused.
        int githubTools = 2;
        std::optional<PluginGatewayError::Kind> error;
        QString errorText;
        // Providers opened for the lease. It is 0 where a request is refused for want of a usable
        // plugin, 1 for github listed twice beside an unknown id, and 2 for the 251 tools, whose
        // total is known only after both were opened.
        int made = 0;
        int toolsListed = 0;
    } cases[] = {
        {"plugin tools not wanted", {"github"}, false, true, 2, {}, {}, 0, 0},
        {"no plugins enabled", {}, true, true, 2, {}, {}, 0, 0},
        {"only unknown ids", {"nope", "also-nope"}, true, true, 2, PluginGatewayError::Kind::noConnectedPlugins, {}, 0},
        {"the only plugin has no credential", {"github"}, true, false, 2, PluginGatewayError::Kind::noConnectedPlugins, {}, 0},
        {"duplicates discovered once", {"github", "nope", "github"}, true, true, 2, {}, {}, 1, 2},
        {"250 tools in all", {"github", "linear"}, true, true, 249, {}, {}, 2, 250},
        {"251 tools in all", {"github", "linear"}, true, true, 250, PluginGatewayError::Kind::unavailable, notPrepared, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the counts below belong to this lease alone.
        factory->made.clear();
        factory->tools.insert(PluginID::github, numberedTools(c.githubTools));
        PluginGatewayLeaseRequest r = request(c.plugins);
        r.includePluginTools = c.includePluginTools;
        if (!c.githubCredential)
            r.credentials.remove("github");
        const LeaseResult leased = lease(r);
        EXPECT_EQ(factory->madeCount(), c.made);
        // A refused lease gives no session to release, so the gateway has to clean up by itself.
        // The counts are read without settle(), so the shutdowns must be done before the refusal
        // is answered.
        if (c.error) {
            ASSERT_FALSE(leased);
            EXPECT_EQ(leased.error().kind(), *c.error);
            if (!c.errorText.isEmpty())
                EXPECT_EQ(leased.error().description(), c.errorText);
            // Whatever was opened for a failed lease is shut down.
            for (const auto& [plugin, provider] : factory->made)
                EXPECT_EQ(provider->shutdowns, 1);
            continue;
        }
        ASSERT_TRUE(leased);
        const quint16 port = leased->endpoint.port();
        EXPECT_EQ(namesOf(resultOf(exchange(port, httpPost(port, leased->bearerToken, rpc("tools/list"))).bytes)).size(),
                  c.toolsListed);
        gateway->release(leased->sessionID);
    }
}

TEST_F(PluginGatewayTest, RacingLeasesShareOneListener)
{
    // Both leases are asked for before either answer is awaited, so the second can arrive while
    // the first is still being set up. The callbacks refer into this array, which lives until both
    // have been collected.
    auto promises = std::make_shared<std::array<std::promise<LeaseResult>, 2>>();
    for (auto& promise : *promises)
        gateway->lease(request(), [&promise](LeaseResult result) { promise.set_value(std::move(result)); });
    const LeaseResult a = (*promises)[0].get_future().get();
    const LeaseResult b = (*promises)[1].get_future().get();
    ASSERT_TRUE(a && b);
    // The same endpoint means one listener and port. The token and the session id still differ, so
    // each lease can be ended without the other.
    EXPECT_EQ(a->endpoint, b->endpoint);
    EXPECT_NE(a->bearerToken, b->bearerToken);
    EXPECT_NE(a->sessionID, b->sessionID);
    EXPECT_EQ(statusFor(*a), 200);
    EXPECT_EQ(statusFor(*b), 200);
}

// Release, revoking a plugin and revoking all close exactly the sessions they name; only
// the ends the turn did not ask for are announced.
TEST_F(PluginGatewayTest, ReleaseAndRevocationCloseSessions)
{
    // Three sessions that overlap: a holds github, b holds linear, c holds both.
    const LeaseResult a = lease(request({"github"}));
    const LeaseResult b = lease(request({"linear"}));
    const LeaseResult c = lease(request({"github", "linear"}));
    ASSERT_TRUE(a && b && c);

    // An id no session holds must close nothing; the end list below would show it otherwise.
    gateway->revokePlugin("nope");
    gateway->revokePlugin("linear");
    settle();
    EXPECT_EQ(statusFor(*a), 200);
    EXPECT_EQ(statusFor(*b), 401);
    EXPECT_EQ(statusFor(*c), 401);
    // Sorted on both sides because the order in which one revocation ends several sessions is not
    // part of the check.
    QList<QUuid> ends = endedIDs();
    std::sort(ends.begin(), ends.end());
    QList<QUuid> revoked{b->sessionID, c->sessionID};
    std::sort(revoked.begin(), revoked.end());
    EXPECT_EQ(ends, revoked);
    EXPECT_EQ(factory->shutdownsOf(PluginID::linear), 2);
    // Revoking linear closes c as a whole, so its github provider is shut down along with the
    // linear one.
    EXPECT_EQ(factory->shutdownsOf(PluginID::github), 1); // c's

    // The second release and the one for an unknown id must do nothing. Github's count goes from 1
    // to 2 for a's provider, and the announced ends stay at 2.
    gateway->release(a->sessionID);
    gateway->release(a->sessionID);
    gateway->release(QUuid::createUuid());
    settle();
    EXPECT_EQ(statusFor(*a), 401);
    EXPECT_EQ(endedIDs().size(), 2);
    EXPECT_EQ(factory->shutdownsOf(PluginID::github), 2);

    const LeaseResult d = lease(request({}));
    ASSERT_TRUE(d);
    EXPECT_EQ(statusFor(*d), 200);
    // The release finds a session that has already ended, so d is announced once and the total
    // goes from 2 to 3, not 4.
    gateway->revokeAll();
    gateway->release(d->sessionID);
    settle();
    EXPECT_EQ(statusFor(*d), 401);
    EXPECT_EQ(endedIDs().last(), d->sessionID);
    EXPECT_EQ(endedIDs().size(), 3);
}

// A session is refused from the moment it expires, before its expiry task has run; the
// task then ends and announces it.
TEST_F(PluginGatewayTest, SessionExpiresAtItsEndEvenBeforeTheExpiryTaskRuns)
{
    const QDateTime start = clock.now();
    const LeaseResult leased = lease(request());
    ASSERT_TRUE(leased);
    // One millisecond before the 900 seconds are up the session still answers. At exactly 900 it
    // does not, so the end itself lies outside the lease.
    clock.set(start.addMSecs(900'000 - 1));
    EXPECT_EQ(statusFor(*leased), 200);
    clock.set(start.addSecs(900));
    EXPECT_EQ(statusFor(*leased), 401);
    // Setting the clock woke no task, so the 401 came from comparing times on the request. The
    // session has been neither announced nor shut down yet.
    EXPECT_TRUE(endedIDs().isEmpty());
    EXPECT_EQ(factory->shutdownsOf(PluginID::github), 0);

    clock.fireDue(gateway);
    settle();
    EXPECT_EQ(endedIDs(), QList<QUuid>{leased->sessionID});
    EXPECT_EQ(factory->shutdownsOf(PluginID::github), 1);
}

TEST_F(PluginGatewayTest, RenewedLeaseOutlivesNineHundredSeconds)
{
    const QDateTime start = clock.now();
    const LeaseResult leased = lease(request());
    ASSERT_TRUE(leased);

    // Blocks until the gateway answers. An empty result means there was no live session with that
    // id.
    auto renew = [&](const QUuid& id) {
        auto promise = std::make_shared<std::promise<std::optional<QDateTime>>>();
        gateway->renew(id, [promise](std::optional<QDateTime> at) { promise->set_value(at); });
        return promise->get_future().get();
    };
    clock.set(start.addSecs(600));
    // Renewal counts from the moment it is asked, not from the old end: 600 + 900 = 1500 rather
    // than 900 + 900 = 1800.
    EXPECT_EQ(renew(leased->sessionID), start.addSecs(1500));
    EXPECT_EQ(renew(QUuid::createUuid()), std::nullopt);

    // This is past the original end at 900. Whether the first wait was cancelled or still fires
    // here, it must not end the renewed session.
    clock.set(start.addSecs(1000));
    clock.fireDue(gateway);
    EXPECT_EQ(statusFor(*leased), 200);
    EXPECT_TRUE(endedIDs().isEmpty());

    clock.set(start.addSecs(1500));
    EXPECT_EQ(statusFor(*leased), 401);
    clock.fireDue(gateway);
    settle();
    EXPECT_EQ(endedIDs(), QList<QUuid>{leased->sessionID});
    // An ended session cannot be renewed back to life.
    EXPECT_EQ(renew(leased->sessionID), std::nullopt);
}

// Without a way to open upstreams the gateway still leases the agent's own tools, and
// refuses plugins with the turn's one message instead of failing later.
TEST_F(PluginGatewayTest, GatewayWithoutUpstreamsLeasesOnlyTheAgentsOwnTools)
{
    auto* bare = new PluginGateway(PluginGateway::Options{clock.time(), nullptr, PluginGatewayDescriptor::buildCatalogue(settings())});
    bare->moveToThread(&thread);
    // Puts the new gateway where lease() looks for it. The fixture's own waits in `bare` meanwhile
    // and is swapped back below for TearDown to delete.
    std::swap(bare, gateway);

    const LeaseResult withPlugins = lease(request({"github"}));
    ASSERT_FALSE(withPlugins);
    EXPECT_EQ(withPlugins.error().description(), kPluginsNotPreparedText);
    const LeaseResult own = lease(request({}));
    ASSERT_TRUE(own);
    EXPECT_EQ(statusFor(*own), 200);

    std::swap(bare, gateway);
    // This gateway also lives on the fixture's thread, so its deletion is posted there before
    // TearDown stops the thread.
    QMetaObject::invokeMethod(bare, &QObject::deleteLater);
}

// The handle a chat store holds can outlive the host, as when the user signs out right after a
// turn and the store's last release is still queued: that release, and anything asked later,
// is answered without the gateway.
TEST_F(PluginGatewayTest, TheLeasingHandleOutlivesItsHost)
{
    auto host = std::make_unique<PluginGatewayHost>(
        PluginGateway::Options{clock.time(), nullptr, PluginGatewayDescriptor::buildCatalogue(settings())});
    // A share of the handle that does not keep the host alive; the rest of the test uses it after
    // the host is gone.
    const std::shared_ptr<PluginGatewayLeasing> leasing = host->leasing();
    auto promise = std::make_shared<std::promise<LeaseResult>>();
    auto future = promise->get_future();
    leasing->lease(request({}), [promise](LeaseResult result) { promise->set_value(std::move(result)); });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const LeaseResult live = future.get();
    ASSERT_TRUE(live);

    // Queued on the application object, so it runs in processEvents() below, after host.reset().
    // The lambda holds its own share of the handle.
    QMetaObject::invokeMethod(qApp, [leasing, id = live->sessionID] { leasing->release(id); }, Qt::QueuedConnection);
    host.reset();
    QCoreApplication::processEvents();

    std::optional<LeaseResult> late;
    // Capturing `late` by reference works because the answer comes before lease() returns, which
    // the next assertion checks.
    leasing->lease(request({}), [&](LeaseResult result) { late = std::move(result); });
    ASSERT_TRUE(late) << "answered at once";
    ASSERT_FALSE(*late);
    EXPECT_EQ(late->error().kind(), PluginGatewayError::Kind::unavailable);
    // Starts as true, so a callback that is not called at all fails the check just as a granted
    // renewal would.
    bool renewed = true;
    leasing->renew(live->sessionID, [&](std::optional<QDateTime> expiry) { renewed = expiry.has_value(); });
    EXPECT_FALSE(renewed);
    // Nothing is returned to check; the call only has to come back without the host.
    leasing->releaseAll();
}

// Disconnecting a plugin on the Plugins screen ends every live session that holds it: their
// tokens are refused at once, while a session of another plugin goes on.
TEST_F(PluginGatewayTest, DisconnectingAPluginEndsTheLiveSessionsHoldingIt)
{
    // A temporary directory keeps the store's files away from the user's own data.
    QTemporaryDir data;
    PluginConnectionStore::Options options;
    options.directory = QUrl::fromLocalFile(data.path());
    options.tokenStores = [](const QString&) { return std::shared_ptr<PluginOAuthTokenStore>(); };
    // The link under test: the store knows nothing of the gateway and reaches it only through this
    // function.
    options.revokePlugin = [this](const QString& pluginID) { gateway->revokePlugin(pluginID); };
    PluginConnectionStore connections(options);
    // Puts the store straight into the connected state, so there is something to disconnect
    // without a sign-in.
    connections.setConnectionForTesting(QStringLiteral("github"), PluginConnection::connected(defaultAccount(Plugin::card(PluginID::github))));

    const LeaseResult github = lease(request({"github"}));
    const LeaseResult linear = lease(request({"linear"}));
    ASSERT_TRUE(github && linear);
    ASSERT_EQ(statusFor(*github), 200);

    connections.disconnect(QStringLiteral("github"));
    // Polls because the revocation need not have reached the gateway when disconnect() returns.
    // Each round first lets posted work finish, then probes the token.
    EXPECT_TRUE(test::waitFor([&] {
        settle();
        return statusFor(*github) == 401;
    })) << "the disconnected plugin's session still answers";
    EXPECT_EQ(statusFor(*linear), 200);
    EXPECT_EQ(endedIDs(), QList<QUuid>{github->sessionID});
    gateway->release(linear->sessionID);
}

// The official TypeScript MCP client through a live lease: it connects with the bearer
// token (its stream GET is answered 405), lists and calls the tools, waits on a write until
// the builder allows it, gets 400 for a protocol version the server does not speak, and is
// refused once the lease is released.
TEST_F(PluginGatewayTest, TheOfficialSDKClientWorksThroughALiveLease)
{
    // The client needs Node packages that may not be installed, and without them the test is
    // skipped rather than failed.
    if (const auto missing = test::nodePackagesMissing({"sdk"}))
        GTEST_SKIP() << missing->toStdString();
    PluginGatewayLeaseRequest r = request();
    std::atomic<int> asked = 0;
    r.approval = [&asked](PendingToolApproval, std::function<void(ToolApprovalDecision)> decide) {
        // Counted so the test can show that one turn with a read and a write asks exactly once.
        // The decision is left to a separate thread, so the gateway is not blocked while it waits.
        ++asked;
        // The builder answers a moment later, from elsewhere.
        std::thread([decide = std::move(decide)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            decide(ToolApprovalDecision::allowOnce);
        }).detach();
    };
    const LeaseResult leased = lease(std::move(r));
    ASSERT_TRUE(leased) << leased.error().description().toStdString();
    const QString script = test::sourceDir() + QStringLiteral("/tests/plugins/gateway-sdk-client.cjs");
    const QString read = PluginGatewayDescriptor::safeToolName(PluginID::github, "list_issues");
    const QString write = PluginGatewayDescriptor::safeToolName(PluginID::github, "create_issue");
    const QString url = leased->endpoint.toString();

    const test::NodeRun turn = test::runNode({script, test::nodeModulesHome(), url, leased->bearerToken, "turn", read, write},
                                             QDir::tempPath(), 60'000);
    ASSERT_EQ(turn.exitCode, 0) << turn.err.toStdString() << turn.out.toStdString();
    // The script reports on standard output as one JSON object. Stray output there would break the
    // parse and leave the values below empty.
    const QJsonObject seen = QJsonDocument::fromJson(turn.out).object();
    EXPECT_EQ(seen["server"]["name"].toString(), "Quorvantel Plugins");
    QStringList expected{read, write};
    expected.sort();
    EXPECT_EQ(seen["tools"].toVariant().toStringList(), expected);
    EXPECT_EQ(seen["read"]["content"][0]["text"].toString(), "list_issues ran");
    EXPECT_EQ(seen["write"]["content"][0]["text"].toString(), "create_issue ran");
    // The builder answers after 300 ms; the bound of 250 leaves 50 ms of slack for how the two
    // sides measure time.
    EXPECT_GE(seen["writeWaitedMs"].toInt(), 250) << "the write ran before the builder answered";
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(seen["wrongVersionStatus"].toInt(), 400);
    EXPECT_EQ(seen["streamStatus"].toInt(), 405);
    EXPECT_EQ(seen["streamAllow"].toString(), "POST");

    gateway->release(leased->sessionID);
    settle();
    // Connects again with the same address and token. The script exits with 0 even when it is
    // refused, and the refusal is reported in its output.
    const test::NodeRun after = test::runNode({script, test::nodeModulesHome(), url, leased->bearerToken, "after"},
                                              QDir::tempPath(), 60'000);
    ASSERT_EQ(after.exitCode, 0) << after.err.toStdString();
    const QJsonObject refused = QJsonDocument::fromJson(after.out).object();
    // A missing "connected" would also read as false, so the 401 below is what shows that the
    // server turned the client away.
    EXPECT_FALSE(refused["connected"].toBool()) << after.out.toStdString();
    EXPECT_EQ(refused["code"].toInt(), 401) << after.out.toStdString();
}
