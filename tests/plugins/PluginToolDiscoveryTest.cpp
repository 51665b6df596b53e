// Discovery of the plugins' tools with fake upstreams, and the routes a lease builds from it.
#include "plugins/PluginToolDiscovery.h"

#include "support/EventLoopWait.h"

#include <QJsonDocument>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::waitFor;

namespace {

PluginEndpointSettings settings()
{
    return PluginEndpointSettings::fromJson(R"({
        "gmail": {"hosts": {"gmailAPI": "gmail.test"}},
        "slack": {"hosts": {"main": "slack.test"}},
        "github": {"endpoint": "https://github.test/mcp", "hosts": {"mcp": "github.test"}},
        "linear": {"endpoint": "https://linear.test/mcp", "hosts": {"mcp": "linear.test"}}
    })");
}

// The catalogue is built on first use and then shared. Returning a reference to a static lets
// tests keep it without lifetime concerns.
const QMap<PluginID, PluginGatewayDescriptor>& testCatalogue()
{
    static const auto catalogue = PluginGatewayDescriptor::buildCatalogue(settings());
    return catalogue;
}

// An empty description leaves the key out instead of storing an empty string, so a tool that
// publishes no description can be imitated as well.
QJsonObject tool(const QString& name, const QString& description = QString())
{
    QJsonObject object{{"name", name}, {"inputSchema", QJsonObject{{"type", "object"}}}};
    if (!description.isEmpty())
        object.insert("description", description);
    return object;
}

// The names tool_0, tool_1 and so on are distinct, so only the number of tools can cause a
// refusal.
QList<QJsonObject> numberedTools(int count)
{
    QList<QJsonObject> tools;
    for (int i = 0; i < count; ++i)
        tools.append(tool(QStringLiteral("tool_%1").arg(i)));
    return tools;
}

// A catalogue whose compact JSON is exactly `bytes` long, in tools of at most 200,000 bytes.
QList<QJsonObject> catalogueOfSize(qsizetype bytes)
{
    QList<QJsonObject> tools;
    // Measures the whole array in compact form, so brackets and the commas between tools count
    // towards the total.
    auto size = [&] {
        QJsonArray array;
        for (const QJsonObject& t : tools)
            array.append(t);
        return QJsonDocument(array).toJson(QJsonDocument::Compact).size();
    };
    // Each filler takes a little over 190,000 bytes and is added only while more than 200,000 are
    // missing, so it can't overshoot. For 2 MiB, ten fillers are added, which leaves under 200,000
    // bytes for the last tool.
    while (size() + 200'000 < bytes)
        tools.append(tool(QStringLiteral("t%1").arg(tools.size()), QString(190'000, u'x')));
    // The last tool starts with a one-character description so that its key, quotes and comma are
    // already measured. After that, each missing byte is exactly one more "x", which JSON writes
    // as a single unescaped byte.
    tools.append(tool(QStringLiteral("last"), QStringLiteral("x")));
    const qsizetype missing = bytes - size();
    tools.last().insert("description", QString(1 + missing, u'x'));
    return tools;
}

// Scripts one fake upstream. A factory error wins over everything else because no provider is then
// created, and a list error wins over the tools. A default plan lists no tools and succeeds.
struct Plan {
    std::optional<PluginGatewayError> factoryError;
    std::optional<PluginGatewayError> listError;
    QList<QJsonObject> tools;
    int delayMs = 0; // before the listing answers
};

// Counts its shutdowns; a shutdown also answers after a turn of the event loop.
class FakeProvider : public PluginToolProviding {
public:
    FakeProvider(PluginID id, Plan plan, QList<QString>* log)
        : m_id(id)
        , m_plan(std::move(plan))
        , m_log(log)
    {
    }
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override
    {
        // Even a delay of 0 goes through the event loop, so a listing can't finish inside
        // listTools. The timer holds a bare `this`, so the provider must stay alive until it
        // fires.
        QTimer::singleShot(m_plan.delayMs, [this, done] {
            if (m_plan.listError)
                done(unexpected(*m_plan.listError));
            else
                done(m_plan.tools);
        });
    }
    void callTool(const QString&, const std::optional<QJsonObject>&,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override
    {
        done(MCPCallToolResult::text(QStringLiteral("ok")));
    }
    void shutdown(std::function<void()> done) override
    {
        // The count and the log entry are made at once and only the completion is deferred. A
        // repeated shutdown isn't swallowed but raises the count to 2, which is how tests notice a
        // double close.
        ++shutdowns;
        m_log->append(QStringLiteral("shutdown ") + pluginIDRawValue(m_id));
        QTimer::singleShot(0, done);
    }
    int shutdowns = 0;

private:
    PluginID m_id;
    Plan m_plan;
    QList<QString>* m_log;
};

// Creates providers synchronously and keeps a shared pointer to each one, so a test can still read
// its shutdown count after discovery has let go of it.
class FakeFactory : public PluginUpstreamCreating {
public:
    void makeUpstream(const PluginGatewayDescriptor& descriptor, const PluginGatewayCredential&, const QString& workspace,
                      std::function<void(Expected<std::shared_ptr<PluginToolProviding>, PluginGatewayError>)> done) override
    {
        EXPECT_EQ(workspace, QStringLiteral("/work/space"));
        const Plan plan = plans.value(descriptor.id);
        // Returning before the insert below means `providers` lists only upstreams that were
        // really created, which tests use to prove that one was not opened.
        if (plan.factoryError)
            return done(unexpected(*plan.factoryError));
        auto provider = std::make_shared<FakeProvider>(descriptor.id, plan, &log);
        providers.insert(descriptor.id, provider);
        done(std::shared_ptr<PluginToolProviding>(provider));
    }
    QMap<PluginID, Plan> plans;
    QMap<PluginID, std::shared_ptr<FakeProvider>> providers;
    // All providers of one factory write to this single log, which makes the order of shutdowns
    // across plugins visible.
    QList<QString> log;
};

// Keyed by raw id, with a credential for each of the four configured plugins and none for x.
const QHash<QString, PluginGatewayCredential> kAllCredentials = {
    {"gmail", PluginGatewayCredential::oauthGoogle()},
    {"slack", PluginGatewayCredential::bearer("xoxb-1")},
    {"github", PluginGatewayCredential::bearer("ghp_1")},
    {"linear", PluginGatewayCredential::oauthMCP()},
};

class PluginToolDiscoveryTest : public ::testing::Test {
protected:
    // Turns the callback into a return value by running the event loop until discovery reports,
    // and checks on the way that it reports exactly once.
    Expected<QList<PluginGatewayDiscoveryResult>, PluginGatewayError>
    discover(const QList<PluginID>& ids, const QHash<QString, PluginGatewayCredential>& credentials = kAllCredentials)
    {
        std::optional<Expected<QList<PluginGatewayDiscoveryResult>, PluginGatewayError>> result;
        int completions = 0;
        discoverUpstreams(ids, credentials, factory, QStringLiteral("/work/space"), [&](auto r) {
            ++completions;
            result = std::move(r);
        }, testCatalogue());
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        // One more pass through the event loop gives a wrongly repeated completion the chance to
        // arrive before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(completions, 1);
        // After a timeout the caller gets an error instead of an empty optional, so the failed
        // wait is reported without a crash here.
        return result.value_or(unexpected(PluginGatewayError::unavailable("no result")));
    }

    std::shared_ptr<FakeFactory> factory = std::make_shared<FakeFactory>();
};

QStringList idsOf(const QList<PluginGatewayDiscoveryResult>& results)
{
    QStringList ids;
    for (const auto& result : results)
        ids.append(pluginIDRawValue(result.pluginID));
    return ids;
}

} // namespace

TEST_F(PluginToolDiscoveryTest, ResultsAreSortedByRawIDWhateverOrderChildrenFinish)
{
    // The request order stays slack, gmail in both rounds while the 60 ms delay changes sides.
    // When slack also finishes first, both request and finish order contradict the expected
    // result, so only sorting can produce it.
    for (const bool slackFirst : {true, false}) {
        SCOPED_TRACE(slackFirst);
        factory = std::make_shared<FakeFactory>();
        factory->plans[PluginID::slack] = {{}, {}, {tool("post")}, slackFirst ? 0 : 60};
        factory->plans[PluginID::gmail] = {{}, {}, {tool("search")}, slackFirst ? 60 : 0};
        const auto result = discover({PluginID::slack, PluginID::gmail});
        ASSERT_TRUE(result);
        EXPECT_EQ(idsOf(*result), (QStringList{"gmail", "slack"}));
        EXPECT_EQ((*result)[0].descriptor.name, "Gmail");
        EXPECT_EQ((*result)[0].tools, QList<QJsonObject>{tool("search")});
        EXPECT_TRUE(factory->log.isEmpty()) << "nothing handed over is shut down";
    }
}

TEST_F(PluginToolDiscoveryTest, PluginsWithoutCredentialOrDescriptorAreSkipped)
{
    // Gmail has a descriptor but no credential here, and x has no credential either. Skipping them
    // isn't an error, and even when nothing is left the result is a successful empty list.
    const auto some = discover({PluginID::gmail, PluginID::slack, PluginID::x}, {{"slack", PluginGatewayCredential::bearer("k")}});
    ASSERT_TRUE(some);
    EXPECT_EQ(idsOf(*some), QStringList{"slack"});
    const auto none = discover({PluginID::gmail}, {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    EXPECT_TRUE(discover({})->isEmpty());
}

TEST_F(PluginToolDiscoveryTest, CatalogueLimits)
{
    // Each limit is tried at its exact value and one step beyond, which shows that both are
    // inclusive. The byte cases need only about a dozen tools, so the limit of 250 can't be what
    // refuses them.
    const struct {
        const char* name;
        QList<QJsonObject> tools;
        std::optional<QString> refusal;
    } cases[] = {
        {"250 tools", numberedTools(250), std::nullopt},
        {"251 tools", numberedTools(251), kTooManyPluginToolsText},
        {"2 MiB of JSON", catalogueOfSize(kPluginCatalogueByteLimit), std::nullopt},
        {"one byte more", catalogueOfSize(kPluginCatalogueByteLimit + 1), kPluginCatalogueTooLargeText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        factory = std::make_shared<FakeFactory>();
        factory->plans[PluginID::github] = {{}, {}, c.tools, 0};
        const auto result = discover({PluginID::github});
        if (!c.refusal) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->first().tools.size(), c.tools.size());
            // An accepted upstream is handed over still open, so closing it becomes the receiver's
            // job. A refused one isn't handed over, so discovery has to close it itself, once.
            EXPECT_EQ(factory->providers[PluginID::github]->shutdowns, 0);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), PluginGatewayError::unavailable(*c.refusal));
            EXPECT_EQ(factory->providers[PluginID::github]->shutdowns, 1);
        }
    }
}

TEST_F(PluginToolDiscoveryTest, AFailingListingOrFactoryFailsWithItsOwnError)
{
    const PluginGatewayError listing = PluginGatewayError::unavailable("The listing broke.");
    factory->plans[PluginID::github] = {{}, listing, {}, 0};
    const auto listed = discover({PluginID::github});
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), listing);
    // The provider already existed when its listing failed, so it still has to be closed although
    // it delivered nothing.
    EXPECT_EQ(factory->providers[PluginID::github]->shutdowns, 1);

    factory = std::make_shared<FakeFactory>();
    const PluginGatewayError unreachable = PluginGatewayError::unavailable("GitHub could not be reached.");
    factory->plans[PluginID::github] = {unreachable, {}, {}, 0};
    factory->plans[PluginID::slack] = {{}, {}, {tool("post")}, 0};
    const auto made = discover({PluginID::github, PluginID::slack});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), unreachable);
    // The factory failed at once, so nothing else was opened only to be closed again.
    EXPECT_FALSE(factory->providers.contains(PluginID::slack));
}

TEST_F(PluginToolDiscoveryTest, EveryUpstreamIsShutDownExactlyOnceAfterAFailure)
{
    // gmail is collected first, github fails next, linear finishes long after the failure.
    const PluginGatewayError failure = PluginGatewayError::unavailable("The listing broke.");
    // The delays of 0, 30 and 250 ms put the three upstreams in different stages at the moment of
    // failure: gmail already collected, github failing and linear still listing.
    factory->plans[PluginID::gmail] = {{}, {}, {tool("search")}, 0};
    factory->plans[PluginID::github] = {{}, failure, {}, 30};
    factory->plans[PluginID::linear] = {{}, {}, {tool("issues")}, 250};
    const auto result = discover({PluginID::linear, PluginID::github, PluginID::gmail});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), failure);
    // The failing upstream is closed first, then the one already collected. Linear is missing
    // because the error is reported without waiting for its listing.
    EXPECT_EQ(factory->log, (QList<QString>{"shutdown github", "shutdown gmail"}));

    // Linear is closed only once its late listing answers, after the caller already has the error,
    // so the cleanup must outlive the reported result.
    ASSERT_TRUE(waitFor([&] { return factory->providers[PluginID::linear]->shutdowns > 0; }));
    // The condition can't become true, so this simply keeps the event loop running for a while,
    // giving a second shutdown time to show up before the counts are checked.
    waitFor([] { return false; }, 150);
    for (PluginID id : {PluginID::gmail, PluginID::github, PluginID::linear})
        EXPECT_EQ(factory->providers[id]->shutdowns, 1) << pluginIDRawValue(id).toStdString();
}

TEST(PluginGatewayToolRoutes, RoutesAndTheTwoRefusals)
{
    const auto& catalogue = testCatalogue();
    // The provider is left null because building routes needs only the id, the descriptor and the
    // tools.
    auto result = [&](PluginID id, QList<QJsonObject> tools) {
        return PluginGatewayDiscoveryResult{id, catalogue[id], nullptr, std::move(tools)};
    };

    const auto routes = buildGatewayToolRoutes({result(PluginID::gmail, {tool("send.message", "Send one."), tool("list")}),
                                                result(PluginID::slack, {tool("post")})});
    ASSERT_TRUE(routes);
    // A key is the raw plugin id, two underscores and the safe tool name, in which the dot of
    // "send.message" becomes an underscore. The map sorts its keys, so "list" comes first although
    // it was published second.
    EXPECT_EQ(routes->keys(), (QStringList{"gmail__list", "gmail__send_message", "slack__post"}));
    const GatewayToolRoute& send = (*routes)["gmail__send_message"];
    // The dotted name is kept beside the safe one, since the upstream knows the tool only by the
    // name it published.
    EXPECT_EQ(send.originalName, "send.message");
    EXPECT_EQ(send.pluginID, PluginID::gmail);
    EXPECT_EQ(send.pluginName, "Gmail");
    EXPECT_EQ(send.exposed.name, "gmail__send_message");
    EXPECT_EQ(send.exposed.description, "[Gmail] Send one.");
    // Risk is judged by the published name, not by the rewritten one.
    EXPECT_EQ(send.risk, catalogue[PluginID::gmail].classify("send.message"));

    const QString ambiguous = QStringLiteral(" published two tools with the same safe name. Quorvantel refused the ambiguous catalog.");
    // Both names turn into gmail__send_message. The whole catalogue is refused, rather than one
    // tool silently hiding the other.
    const auto dotted = buildGatewayToolRoutes({result(PluginID::gmail, {tool("send_message"), tool("send.message")})});
    ASSERT_FALSE(dotted);
    EXPECT_EQ(dotted.error(), PluginGatewayError::unavailable("Gmail" + ambiguous));
    // These names differ only in their 131st character, so they clash only because safe names are
    // cut off before that point.
    const QString stem(130, u'a');
    const auto cut = buildGatewayToolRoutes({result(PluginID::slack, {tool(stem + "1"), tool(stem + "2")})});
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), PluginGatewayError::unavailable("Slack" + ambiguous));

    QJsonObject huge = tool("huge");
    // The description alone fills the limit, so the name and schema push the definition past it.
    // The small tools on either side show that one oversized definition refuses the whole list.
    huge.insert("description", QString(int(kPluginToolDefinitionByteLimit), u'x'));
    const auto oversized = buildGatewayToolRoutes({result(PluginID::github, {tool("a"), huge, tool("z")})});
    ASSERT_FALSE(oversized);
    EXPECT_EQ(oversized.error(), PluginGatewayError::unavailable(
                                     "GitHub published a tool definition larger than Quorvantel can safely expose."));
}
