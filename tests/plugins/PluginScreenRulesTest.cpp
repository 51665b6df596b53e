// The Plugins screen's rules and its keyed list: search, order, the status line, the pill,
// the connect routing, the grid's columns, and the list model kept in step with typing and
// connection changes under QAbstractItemModelTester.
#include "plugins/PluginConnectionStore.h"
#include "plugins/PluginID.h"
#include "plugins/screen/PluginListModel.h"
#include "plugins/screen/PluginScreenRules.h"
#include "plugins/screen/PluginsPageModel.h"

#include "PluginScreenFixtures.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using State = PluginConnection::State;

// Reduces plugins to their display names in the order given, so one EXPECT_EQ checks which cards
// are shown and their order, and a mismatch prints readable names.
QStringList names(const QList<Plugin>& plugins)
{
    QStringList out;
    for (const Plugin& p : plugins)
        out << p.name;
    return out;
}

// Runs each test under a fixed US English default locale, so the expected name orders don't vary
// with the settings of the machine that runs them.
class PluginScreenRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A QLocale built without arguments copies the current default, so it has to be read
        // before setDefault replaces it. Read afterwards, it would hold US English and TearDown
        // would restore the wrong locale.
        saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The default locale belongs to the whole process, so leaving it changed would leak into later
    // tests in the same binary.
    void TearDown() override { QLocale::setDefault(saved); }
    QLocale saved;
};

TEST_F(PluginScreenRules, AnEmptyQueryWithoutConnectionsShowsAllByName)
{
    // The order ignores case: "fal" stands between Cloudflare and GitHub, and "vidIQ" follows
    // Vercel. Ordering by character code would put both behind YouTube, because lowercase letters
    // come after uppercase ones.
    const QStringList expected{u"Apollo"_s, u"Blender"_s, u"Cloudflare"_s, u"fal"_s, u"GitHub"_s, u"Gmail"_s,
                               u"Google Ads"_s, u"Higgsfield"_s, u"Linear"_s, u"Meta Ads"_s, u"Notion"_s,
                               u"QuickBooks"_s, u"Resend"_s, u"RevenueCat"_s, u"Sentry"_s, u"Shopify"_s, u"Slack"_s,
                               u"Stripe"_s, u"Supabase"_s, u"Unity"_s, u"Unreal Engine"_s, u"Vercel"_s, u"vidIQ"_s,
                               u"X"_s, u"YouTube"_s};
    EXPECT_EQ(names(visiblePlugins(Plugin::all(), QString(), {})), expected);
    // A query made only of spaces, a newline and a tab counts as empty. It must not be taken for a
    // search word that no card contains.
    EXPECT_EQ(names(visiblePlugins(Plugin::all(), u"   \n\t "_s, {})), expected);
}

TEST_F(PluginScreenRules, SearchMatchesEveryWordInNameVendorOrSummary)
{
    // Each `shown` list is the complete result, so an extra card fails a row just as a missing one
    // does. Gmail and YouTube don't have "google" in their names, so the first two rows pass only
    // if another field is searched too. Adding "ads" then leaves Google Ads alone, since every
    // word has to match.
    const struct {
        QString query;
        QStringList shown; // in visible order
    } cases[] = {
        {u"google"_s, {u"Gmail"_s, u"Google Ads"_s, u"YouTube"_s}},
        {u"GOOGLE"_s, {u"Gmail"_s, u"Google Ads"_s, u"YouTube"_s}},
        {u"google ads"_s, {u"Google Ads"_s}},
        {u"  STRIPE  "_s, {u"Stripe"_s}},
        {u"mcp"_s, {u"Unreal Engine"_s}},
        // Words need not start at a word boundary, and may sit in different fields.
        {u"ripe charges"_s, {u"Stripe"_s}},
        {u"epic unreal"_s, {u"Unreal Engine"_s}},
        // A word spanning vendor and name, and a word only in the id, match nothing.
        {u"googlegmail"_s, {}},
        {u"googleads"_s, {}},
        {u"metaads"_s, {}},
        {u" zzz "_s, {}},
        // Accents are not folded away.
        {u"stripé"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(names(visiblePlugins(Plugin::all(), c.query, {})), c.shown);
    }
}

TEST_F(PluginScreenRules, MatchingKeepsTheInputOrderAndABlankQueryKeepsEverything)
{
    // Reversing the input exposes any hidden sorting. The expected Google Ads, Gmail, YouTube is
    // neither name order nor its reverse, so it can only come from keeping the order of the list
    // passed in.
    QList<Plugin> reversed = Plugin::all();
    std::reverse(reversed.begin(), reversed.end());
    // This compares whole Plugin values rather than names, so a blank query has to hand back the
    // same cards unaltered.
    EXPECT_EQ(pluginsMatching(reversed, u" \n "_s), reversed);
    EXPECT_EQ(names(pluginsMatching(reversed, u"google"_s)), (QStringList{u"Google Ads"_s, u"Gmail"_s, u"YouTube"_s}));
}

TEST_F(PluginScreenRules, NoMatchTextQuotesTheTrimmedQuery)
{
    EXPECT_EQ(pluginsNoMatchText(u" zzz "_s), u"No plugins match \u201Czzz\u201D."_s);
    EXPECT_EQ(pluginsNoMatchText(u"googleads"_s), u"No plugins match \u201Cgoogleads\u201D."_s);
}

TEST_F(PluginScreenRules, ConnectedAndReauthComeFirstOthersKeepTheirNamePlace)
{
    // One plugin stands in each of five states, and the other twenty have no entry in the map. A
    // missing entry has to sort like a disconnected one.
    const QMap<QString, PluginConnection> connections{
        {u"gmail"_s, PluginConnection::connected({u"me@example.com"_s, std::nullopt})},
        {u"stripe"_s, PluginConnection::failed(u"Rejected."_s)},
        {u"youtube"_s, PluginConnection::needsReauth({u"My channel"_s, std::nullopt})},
        {u"apollo"_s, PluginConnection::connecting()},
        {u"linear"_s, PluginConnection::disconnected()},
    };
    const QStringList shown = names(visiblePlugins(Plugin::all(), QString(), connections));
    ASSERT_EQ(shown.size(), 25);
    // The two lifted cards are in name order between themselves. Apollo comes third only because
    // it is first by name among the rest; being in the connecting state gives it no lift.
    EXPECT_EQ(shown.mid(0, 3), (QStringList{u"Gmail"_s, u"YouTube"_s, u"Apollo"_s}));
    // The tail begins at index 2, right after the two lifted cards, and holds 23 names. A plain
    // case-insensitive comparison is enough to check it because none of these names contains a
    // digit.
    QStringList rest = shown.mid(2);
    EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }));
    // A failed connection doesn't lift a card, so Stripe stays directly behind Slack, its
    // neighbour by name.
    EXPECT_EQ(shown.indexOf(u"Stripe"_s), shown.indexOf(u"Slack"_s) + 1);
}

TEST_F(PluginScreenRules, SortingComparesDigitsByValueAndIgnoresCase)
{
    // Comparing digits as text would put "Tool 10" before "Tool 9", since 1 sorts before 9. The
    // two spellings of "tool 9" differ only in case, and the expected result has them in their
    // input order, b before c.
    QList<Plugin> plugins{{u"a"_s, u"Tool 10"_s, {}, {}}, {u"b"_s, u"tool 9"_s, {}, {}}, {u"c"_s, u"Tool 9"_s, {}, {}},
                          {u"d"_s, u"alpha"_s, {}, {}}};
    EXPECT_EQ(names(visiblePlugins(plugins, QString(), {})),
              (QStringList{u"alpha"_s, u"tool 9"_s, u"Tool 9"_s, u"Tool 10"_s}));
}

TEST(PluginScreenStatusLine, FollowsTheConnection)
{
    const Plugin& stripe = Plugin::card(PluginID::stripe);
    // A missing detail and an empty one are different inputs: nullopt gives "acme", while an empty
    // string gives "acme — " with its trailing space. The line therefore depends on whether a
    // detail is present, not on whether it has text. A connection that needs reauth drops its
    // detail in favour of the fixed hint.
    const struct {
        const char* what;
        PluginConnection connection;
        QString line;
    } cases[] = {
        {"label alone", PluginConnection::connected({u"acme"_s, std::nullopt}), u"acme"_s},
        {"empty detail keeps the separator", PluginConnection::connected({u"acme"_s, u""_s}), u"acme — "_s},
        {"label and detail", PluginConnection::connected({u"acme"_s, u"live mode"_s}), u"acme — live mode"_s},
        {"needs reauth", PluginConnection::needsReauth({u"acme"_s, u"ignored"_s}),
         u"acme — reconnect this channel (Google ended the grant)."_s},
        {"failed", PluginConnection::failed(u"That key was rejected."_s), u"That key was rejected."_s},
        {"disconnected", PluginConnection::disconnected(), stripe.summary},
        {"connecting", PluginConnection::connecting(), stripe.summary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pluginStatusLine(stripe, c.connection), c.line);
    }
}

TEST(PluginScreenConnectControl, ContentAndActionPerState)
{
    using Kind = ConnectControlContent::Kind;
    using Action = ConnectControlContent::Action;
    // Cancel on a running attempt uses the same disconnect action as an established connection, so
    // there is no separate cancel action. A failed connection gets the same control as a
    // disconnected one; the failure itself is told by the status line.
    const struct {
        State state;
        bool connectable;
        ConnectControlContent content;
    } cases[] = {
        {State::connected, true, {Kind::connected, u"Connected"_s, Action::disconnect}},
        {State::connecting, true, {Kind::connecting, u"Cancel"_s, Action::disconnect}},
        {State::needsReauth, true, {Kind::reconnect, u"Reconnect"_s, Action::connect}},
        {State::disconnected, true, {Kind::connect, u"Connect"_s, Action::connect}},
        {State::failed, true, {Kind::connect, u"Connect"_s, Action::connect}},
        // Not connectable wins over every state.
        {State::connected, false, {Kind::preview, u"Preview"_s, Action::none}},
        {State::disconnected, false, {Kind::preview, u"Preview"_s, Action::none}},
        {State::connecting, false, {Kind::preview, u"Preview"_s, Action::none}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PluginConnection::stateName(c.state).toStdString() + (c.connectable ? " connectable" : " preview"));
        EXPECT_EQ(connectControlContent(c.state, c.connectable), c.content);
    }
}

TEST(PluginScreenConnectable, EveryPluginWithAndWithoutAConnector)
{
    // These three lists and x split the catalogue by how a plugin connects: 9 + 7 + 8 + 1 = 25.
    const QStringList keyPlugins{u"vidiq"_s, u"fal"_s, u"github"_s, u"stripe"_s, u"revenuecat"_s,
                                 u"cloudflare"_s, u"shopify"_s, u"slack"_s, u"resend"_s};
    const QStringList hosted{u"apollo"_s, u"higgsfield"_s, u"linear"_s, u"supabase"_s,
                             u"vercel"_s, u"notion"_s, u"sentry"_s};
    const QStringList storeConnect{u"youtube"_s, u"gmail"_s, u"metaads"_s, u"googleads"_s,
                                   u"blender"_s, u"unreal"_s, u"unity"_s, u"quickbooks"_s};
    // A newly added plugin id makes this count fail until someone decides which list it belongs
    // to.
    ASSERT_EQ(keyPlugins.size() + hosted.size() + storeConnect.size() + 1, kPluginIDCount);
    for (PluginID id : allPluginIDs()) {
        const QString raw = pluginIDRawValue(id);
        SCOPED_TRACE(raw.toStdString());
        if (keyPlugins.contains(raw)) {
            // The second argument says whether a key connector exists. Only the plugins in this
            // branch depend on it, so both values are tried here.
            EXPECT_TRUE(apiKeyConnectable(raw, true));
            EXPECT_FALSE(apiKeyConnectable(raw, false)); // the static "Preview" pill
            EXPECT_EQ(pluginConnectRoute(raw), PluginConnectRoute::keyPanel);
            EXPECT_TRUE(isKeyPlugin(raw));
        } else if (hosted.contains(raw) || storeConnect.contains(raw)) {
            // Passing false shows that these plugins can be connected without a key connector,
            // because they don't go through the key panel.
            EXPECT_TRUE(apiKeyConnectable(raw, false));
            EXPECT_EQ(pluginConnectRoute(raw),
                      hosted.contains(raw) ? PluginConnectRoute::hostedSignIn : PluginConnectRoute::storeConnect);
            EXPECT_FALSE(isKeyPlugin(raw));
        } else {
            // The assertion ensures that x alone reaches this branch. It is routed to the key
            // panel and yet is neither connectable nor a key plugin, so a route by itself doesn't
            // prove that a plugin can be connected.
            ASSERT_EQ(raw, u"x"_s);
            EXPECT_FALSE(apiKeyConnectable(raw, true));
            EXPECT_EQ(pluginConnectRoute(raw), PluginConnectRoute::keyPanel);
            EXPECT_FALSE(isKeyPlugin(raw));
        }
    }
    // Ids are matched exactly: a capital letter or a leading space makes an id unknown, and so
    // does a null string. None of them is trimmed or lowercased first.
    for (const QString& unknown : {u"nope"_s, u"Stripe"_s, u" gmail"_s, QString()}) {
        EXPECT_FALSE(apiKeyConnectable(unknown, true));
        EXPECT_EQ(pluginConnectRoute(unknown), PluginConnectRoute::none);
    }
}

TEST(PluginScreenGrid, ColumnsAdaptAndNeverPassThree)
{
    // Each page width is first turned into a grid width and then into columns. The cases place the
    // step to two columns between 500 and 760 and the step to three between 760 and 880. A page of
    // 100 still gets one column rather than zero.
    const struct {
        double pageWidth;
        int columns;
    } cases[] = {{240, 1}, {500, 1}, {760, 2}, {1400, 3}, {880, 3}, {100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageWidth);
        EXPECT_EQ(pluginGridColumns(pluginGridWidth(c.pageWidth)), c.columns);
    }
    // The grid stops growing at 840 however wide the page is, and a page too narrow for any
    // content gives 0 instead of a negative width.
    EXPECT_EQ(pluginGridWidth(1400), 840);
    EXPECT_EQ(pluginGridWidth(10), 0);
}

// The page model over a real store, with connection states published as finished attempts
// would publish them.
class PluginsPageModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        PluginConnectionStore::Options options;
        options.directory = QUrl::fromLocalFile(dir.path());
        // Only stripe gets a connector, which makes it connectable while github, another key
        // plugin, falls back to the preview pill. The connector fails the test if anything asks it
        // to check a key.
        options.connectors.insert(u"stripe"_s, std::make_shared<test::NeverCalledConnector>());
        store = std::make_unique<PluginConnectionStore>(std::move(options));
        model.setStore(store.get());
        // The recording actions take the place of the default ones, so page actions in these tests
        // leave the store's connections alone. States change only through setConnectionForTesting.
        model.setActions(test::recordingPluginActions(calls));
    }
    QVariantMap row(const QString& id) const { return model.rows()->row(id); }

    // Members are destroyed in reverse order, so the model goes before the store it points at, and
    // the store goes before its directory is removed. Keep this order when adding members.
    QTemporaryDir dir;
    std::unique_ptr<PluginConnectionStore> store;
    PluginsPageModel model;
    QList<test::RecordedPluginCall> calls;
};

TEST_F(PluginsPageModelTest, TypingAndConnectionChangesMoveRowsNeverReset)
{
    // The tester checks the model's signals against its contents at each change and aborts at the
    // first mismatch, so it must be attached before the first query.
    QAbstractItemModelTester tester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The spies start after SetUp, so whatever attaching the store emitted isn't counted.
    QSignalSpy resets(model.rows(), &QAbstractItemModel::modelReset);
    QSignalSpy moves(model.rows(), &QAbstractItemModel::rowsMoved);
    QSignalSpy noMatch(&model, &PluginsPageModel::noMatchTextChanged);

    EXPECT_EQ(model.rows()->count(), 25);
    model.setQuery(u"goo"_s);
    EXPECT_EQ(model.rows()->visibleIDs(), (QStringList{u"gmail"_s, u"googleads"_s, u"youtube"_s}));
    model.setQuery(u"zzz "_s);
    EXPECT_EQ(model.rows()->count(), 0);
    EXPECT_EQ(model.noMatchText(), u"No plugins match \u201Czzz\u201D."_s);
    model.setQuery(QString());
    EXPECT_EQ(model.rows()->count(), 25);
    EXPECT_TRUE(model.noMatchText().isEmpty());
    // The text changes once when "zzz " empties the list and once when the query is cleared. The
    // "goo" search finds cards, so it must not emit the signal.
    EXPECT_EQ(noMatch.count(), 2);

    store->setConnectionForTesting(u"stripe"_s, PluginConnection::connected({u"acme"_s, u"live"_s}));
    EXPECT_EQ(model.rows()->visibleIDs().first(), u"stripe"_s);
    EXPECT_EQ(row(u"stripe"_s).value(u"statusLine"_s), u"acme — live"_s);
    EXPECT_EQ(row(u"stripe"_s).value(u"control"_s), u"connected"_s);
    store->setConnectionForTesting(u"stripe"_s, PluginConnection::failed(u"Revoked."_s));
    // Index 17 is Stripe's zero-based place by name, right behind Slack at 16, so a failure sends
    // the card back from the top.
    EXPECT_EQ(model.rows()->visibleIDs().indexOf(u"stripe"_s), 17);
    EXPECT_TRUE(row(u"stripe"_s).value(u"failed"_s).toBool());
    // A reset would make a view throw away and rebuild its cards. The trip to the top and back
    // must show up as at least two row moves instead.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(moves.count(), 2);
}

TEST_F(PluginsPageModelTest, RowsCarryTheCardsFacts)
{
    const QVariantMap stripe = row(u"stripe"_s);
    EXPECT_TRUE(stripe.value(u"connectable"_s).toBool());
    EXPECT_TRUE(stripe.value(u"keyPlugin"_s).toBool());
    EXPECT_FALSE(stripe.value(u"keyPlaceholder"_s).toString().isEmpty());
    EXPECT_EQ(stripe.value(u"help"_s), u"Stripe\n"_s + Plugin::card(PluginID::stripe).summary);
    EXPECT_EQ(stripe.value(u"accessibleName"_s), u"Stripe, Stripe"_s);
    // A key plugin the store has no connector for, and x, show the static pill.
    EXPECT_EQ(row(u"github"_s).value(u"control"_s), u"preview"_s);
    EXPECT_EQ(row(u"x"_s).value(u"control"_s), u"preview"_s);
    // Gmail has no connector in this store either, but it isn't a key plugin, so its pill still
    // offers Connect. For the same reason it has no key placeholder.
    EXPECT_EQ(row(u"gmail"_s).value(u"control"_s), u"connect"_s);
    EXPECT_EQ(row(u"gmail"_s).value(u"keyPlaceholder"_s), QString());
    // Only Blender warns that its add-on takes code from whoever holds its port.
    for (const QVariantMap& r : model.rows()->rows())
        EXPECT_EQ(r.value(u"note"_s).toString().isEmpty(), r.value(u"key"_s) != u"blender"_s) << r.value(u"key"_s).toString().toStdString();
    EXPECT_EQ(row(u"blender"_s).value(u"note"_s),
              u"Blender's add-on listens on 127.0.0.1:9876 without a password; another program on this computer holding "
              "that port would receive the code agents send."_s);
}

TEST_F(PluginsPageModelTest, EveryActionIsOneStoreCallRoutedByPlugin)
{
    EXPECT_TRUE(model.connectFromPill(u"stripe"_s)); // opens the key panel, calls nothing
    // False only means that no key panel is to be opened. Gmail and blender make a connect call
    // with an empty key, linear starts a hosted sign-in, and the unknown id returns false without
    // making a call.
    EXPECT_FALSE(model.connectFromPill(u"gmail"_s));
    EXPECT_FALSE(model.connectFromPill(u"blender"_s));
    EXPECT_FALSE(model.connectFromPill(u"linear"_s));
    EXPECT_FALSE(model.connectFromPill(u"nope"_s));
    // The key is handed over exactly as typed, outer spaces included. Blankness is tested on the
    // page, but trimming isn't done there.
    model.connectWithKey(u"stripe"_s, u"  sk_live 1  "_s);
    model.connectWithKey(u"stripe"_s, u" \n "_s); // a blank key never leaves the page
    model.connectWithKey(u"gmail"_s, u"sk"_s); // only key plugins take a key
    model.disconnect(u"gmail"_s);
    model.dismissFailure(u"stripe"_s);
    const QList<test::RecordedPluginCall> expected{
        {u"connect"_s, u"gmail"_s, QString()},
        {u"connect"_s, u"blender"_s, QString()},
        {u"connectOAuth"_s, u"linear"_s, QString()},
        {u"connect"_s, u"stripe"_s, u"  sk_live 1  "_s},
        {u"disconnect"_s, u"gmail"_s, QString()},
        {u"dismissFailure"_s, u"stripe"_s, QString()},
    };
    // Comparing whole lists checks count and order as well, so a stray call from the unknown id,
    // the blank key or gmail's key would fail here.
    EXPECT_EQ(calls, expected);
}

TEST(PluginsPageModelStore, TheDefaultActionsReachTheStore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PluginConnectionStore::Options options;
    options.directory = QUrl::fromLocalFile(dir.path());
    PluginConnectionStore store(std::move(options));
    PluginsPageModel model;
    // setActions isn't called in this test, so the model runs its own default actions, which must
    // tolerate a missing store.
    model.connectWithKey(u"stripe"_s, u"sk"_s); // no store yet: nothing happens
    model.setStore(&store);
    // Stripe without a connector is refused by the store, which the page then shows.
    model.connectWithKey(u"stripe"_s, u"sk"_s);
    // The row is read straight after the call without running the event loop, so the refusal has
    // to reach the page synchronously.
    EXPECT_EQ(model.rows()->row(u"stripe"_s).value(u"connectionState"_s), u"failed"_s);
    model.dismissFailure(u"stripe"_s);
    EXPECT_EQ(model.rows()->row(u"stripe"_s).value(u"connectionState"_s), u"disconnected"_s);
}

} // namespace
} // namespace qv
