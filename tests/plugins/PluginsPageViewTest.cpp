// The Plugins page drawn for real: the cards in every state on both palettes, the key panel
// with a recording of what the page hands the store, cards keeping their state as they
// move, the search field's clearing, the no-match text and the column counts. Shots go to
// view-shots/plugins-*.png.
#include "plugins/PluginConnectionStore.h"
#include "plugins/screen/PluginsPageModel.h"

#include "PluginScreenFixtures.h"

#include "support/ViewHarness.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// The QML modules are linked in statically, so nothing loads them at run time. Without these two
// lines the linker may drop their registration, and the imports in pageQml would fail.
Q_IMPORT_QML_PLUGIN(Qv_PluginsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using test::ViewHarness;

// A root rectangle around the page, painted in the palette's background. The alias lets the tests
// reach the page, and through it the model, from the root object.
QByteArray pageQml(const char* palette, int width, int height)
{
    // The first arg call replaces %1 in both places, so the background and the page use the same
    // palette. Width and height then fill %2 and %3.
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Plugins
Rectangle {
    width: %2; height: %3
    color: Kit.Theme.%1.background
    property alias page: plugins
    PluginsPage { id: plugins; objectName: "page"; anchors.fill: parent; theme: Kit.Theme.%1 }
}
)")
        .arg(QLatin1String(palette))
        .arg(width)
        .arg(height)
        .toUtf8();
}


// Gives each test a store of its own in a temporary folder, and a page whose clicks are written
// down in calls. Tests move cards between states by setting connections in the store, not by
// connecting.
class PluginsPageView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        PluginConnectionStore::Options options;
        options.directory = QUrl::fromLocalFile(dir.path());
        // The page offers a key connection only if the store has a connector for that plugin.
        // GitHub is left out on purpose: its card must show the preview pill.
        for (const char* id : {"stripe", "vidiq", "fal", "cloudflare", "shopify", "slack", "resend", "revenuecat"})
            options.connectors.insert(QString::fromLatin1(id), std::make_shared<test::NeverCalledConnector>());
        store = std::make_unique<PluginConnectionStore>(std::move(options));
    }
    // Loads the page and connects its model to the store. It returns null on failure and uses
    // ADD_FAILURE because the ASSERT macros work only in functions that return void; callers wrap
    // the call in ASSERT_TRUE.
    PluginsPageModel* load(ViewHarness& h, const char* palette, int width = 900, int height = 820)
    {
        if (!h.load(pageQml(palette, width, height))) {
            ADD_FAILURE() << h.errors().toStdString();
            return nullptr;
        }
        auto* model = qobject_cast<PluginsPageModel*>(
            h.root()->property("page").value<QObject*>()->property("model").value<QObject*>());
        model->setStore(store.get());
        // What the page asks for goes into calls and changes nothing in the store. A test has to
        // set the state that would follow by itself.
        model->setActions(test::recordingPluginActions(calls));
        h.settle(150);
        return model;
    }
    // Null when there is no such card, and part() and text() accept null, so a wrong id shows up
    // as a failed check on the result.
    static QQuickItem* card(ViewHarness& h, const char* id)
    {
        return qobject_cast<QQuickItem*>(h.find(u"pluginCard-"_s + QLatin1String(id)));
    }
    // Searches below the given card only. The parts have the same names on each card, so a search
    // of the whole page could return another card's part.
    static QQuickItem* part(QQuickItem* card, const char* name)
    {
        return card ? card->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
    }
    static QString text(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }
    void set(const char* id, const PluginConnection& connection)
    {
        // Sets the state directly, with no key check and no sign-in; the page has to follow from
        // the store's change.
        store->setConnectionForTesting(QString::fromLatin1(id), connection);
    }
    // Sends the keys to the window, so they land in whichever item has focus. Only Latin-1
    // characters get through the conversion.
    void type(ViewHarness& h, const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(h.window(), c.toLatin1());
    }

    // Declared before the store, so it is destroyed after it and the folder outlasts its user.
    QTemporaryDir dir;
    std::unique_ptr<PluginConnectionStore> store;
    // Filled through a reference that the recorded actions keep. As a member it outlives the
    // harness, which is a local of each test.
    QList<test::RecordedPluginCall> calls;
};

TEST_F(PluginsPageView, EveryCardDisconnectedOnBothPalettes)
{
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        // A new window for each palette on the same store, so the second pass starts from the same
        // connections.
        ViewHarness h(QSize(900, 820));
        ASSERT_TRUE(load(h, palette));
        // Three columns in the 880-point block, in name order.
        QQuickItem* apollo = card(h, "apollo");
        QQuickItem* blender = card(h, "blender");
        QQuickItem* cloudflare = card(h, "cloudflare");
        QQuickItem* fal = card(h, "fal");
        ASSERT_TRUE(apollo && blender && cloudflare && fal);
        // Three cards of 273.3 points make 820, which leaves 60 of the 880 for the spaces.
        EXPECT_NEAR(apollo->width(), 273.3, 0.5);
        EXPECT_LT(apollo->x(), blender->x());
        EXPECT_LT(blender->x(), cloudflare->x());
        // The fourth card starts the second row: same left edge as Apollo, but lower.
        EXPECT_EQ(fal->x(), apollo->x());
        EXPECT_GT(fal->y(), apollo->y());
        // X and a key plugin the store cannot verify offer no connection.
        EXPECT_EQ(part(card(h, "x"), "connectControl")->property("kind").toString(), u"preview"_s);
        // SetUp gave GitHub no connector, so it is offered as a preview like X.
        EXPECT_EQ(part(card(h, "github"), "connectControl")->property("kind").toString(), u"preview"_s);
        // Blender's card carries its warning under the header, and the row below makes room.
        EXPECT_TRUE(part(blender, "cardNote")->isVisible());
        EXPECT_FALSE(part(apollo, "cardNote")->isVisible());
        // The row below springs down; a loaded machine takes longer to get it there.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fal->y() + 0.5 >= blender->y() + blender->height() + 10; }, 3000))
            << fal->y() << " against " << blender->y() + blender->height() + 10;
        h.saveShot(u"plugins-all-%1"_s.arg(QLatin1String(palette)) + test::scaleSuffix());

        // Apollo's light mark sits on a dark tile in the light palette only.
        const QImage shot = h.grab();
        // A point 3 in from the tile's left edge, turned into scene coordinates, to read the
        // colour of the tile and not of the mark on it.
        const QPointF corner = part(apollo, "iconTile")->mapToScene(QPointF(3, 17));
        const QColor ink = h.root()->property("page").value<QObject*>()->property("theme").value<QObject*>()->property("textPrimary").value<QColor>();
        const QColor pixel = shot.pixelColor(test::devicePoint(shot, corner));
        // The sum of the three channel differences, from 0 for equal colours to 765 for black
        // against white. In the light palette the tile must match the dark text within 6; in the
        // dark palette the text is light, so the tile must be more than 300 away.
        const int distance = std::abs(pixel.red() - ink.red()) + std::abs(pixel.green() - ink.green()) + std::abs(pixel.blue() - ink.blue());
        if (palette == std::string_view("light"))
            EXPECT_LE(distance, 6) << "Apollo's tile is not dark in the light palette";
        else
            EXPECT_GT(distance, 300) << "Apollo's tile took the text colour in the dark palette";
    }
}

TEST_F(PluginsPageView, CardsInEveryStateAndTheHoveredConnectedPill)
{
    set("gmail", PluginConnection::connected({u"me@example.com"_s, std::nullopt}));
    set("linear", PluginConnection::connected({u"Acme"_s, u"3 teams"_s}));
    set("apollo", PluginConnection::connecting());
    set("stripe", PluginConnection::failed(u"Stripe rejected that key: it has been rolled or belongs to another account, so paste a fresh restricted key."_s));
    set("youtube", PluginConnection::needsReauth({u"My channel"_s, std::nullopt}));
    // The states were set once before the loop, so each new page has to draw them from what the
    // store already holds and not from a change it saw happen.
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        ViewHarness h(QSize(900, 820));
        ASSERT_TRUE(load(h, palette));
        h.settle(600); // the connected cards spring to the front
        QQuickItem* gmail = card(h, "gmail");
        ASSERT_TRUE(gmail);
        // Connected and reauth first, in name order.
        EXPECT_EQ(gmail->y(), card(h, "linear")->y());
        EXPECT_LT(gmail->x(), card(h, "linear")->x());
        EXPECT_LT(card(h, "linear")->x(), card(h, "youtube")->x());
        // Apollo is the first by name but is only connecting, so it stays behind the cards that
        // have an account.
        EXPECT_GT(card(h, "apollo")->y(), gmail->y());
        // The account and its detail are joined by a dash; a connection without a detail would
        // have only the account.
        EXPECT_EQ(text(part(card(h, "linear"), "statusLine")), u"Acme — 3 teams"_s);
        EXPECT_TRUE(text(part(card(h, "youtube"), "statusLine")).endsWith(u" — reconnect this channel (Google ended the grant)."_s));
        EXPECT_EQ(part(card(h, "youtube"), "connectControl")->property("title").toString(), u"Reconnect"_s);

        QQuickItem* pill = part(gmail, "connectControl");
        // Measured before the pointer arrives, to compare with the width while hovering.
        const double width = pill->width();
        h.moveMouse(test::centre(pill));
        h.settle(300);
        EXPECT_EQ(pill->width(), width) << "hovering changed the pill's width";
        // Both labels are there the whole time and fade into each other, so the test looks at
        // opacity and not at visibility.
        EXPECT_GT(part(gmail, "disconnectLabel")->opacity(), 0.9);
        EXPECT_LT(part(gmail, "connectedLabel")->opacity(), 0.1);
        h.saveShot(u"plugins-states-%1"_s.arg(QLatin1String(palette)) + test::scaleSuffix());
    }
}

// Follows one card through the life of a key: panel opened, blank key, real key, verifying,
// failure, Escape, Cancel and finally a connection. The steps build on each other, as the typed
// text and the store's state carry over.
TEST_F(PluginsPageView, PastingAKey)
{
    ViewHarness h(QSize(900, 820));
    ASSERT_TRUE(load(h, "dark"));
    QQuickItem* stripe = card(h, "stripe");
    QQuickItem* field = part(stripe, "keyField");
    QQuickItem* connect = part(stripe, "connectKey");
    ASSERT_TRUE(field && connect);

    h.click(test::centre(part(stripe, "connectControl")));
    h.settle(300);
    EXPECT_TRUE(stripe->property("keyPanelOpen").toBool());
    // The panel takes the focus when it opens, which is what lets type() reach the field without
    // another click.
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_FALSE(part(stripe, "connectControl")->isVisible());
    // Opening the panel asks nothing of the store; only a submitted key does.
    EXPECT_TRUE(calls.isEmpty());

    // Blank keys never leave the card.
    type(h, u"   "_s);
    // Both ways out are closed for a blank key: the button is disabled, and Return does nothing
    // either.
    EXPECT_FALSE(connect->isEnabled());
    QTest::keyClick(h.window(), Qt::Key_Return);
    EXPECT_TRUE(calls.isEmpty());

    type(h, u"rk_live_42 "_s);
    EXPECT_TRUE(connect->isEnabled());
    QTest::keyClick(h.window(), Qt::Key_Return);
    ASSERT_EQ(calls.size(), 1);
    // The three spaces from the blank attempt are still in the field, and the key is handed over
    // exactly as typed, spaces included. The page trims only to decide whether the key is blank.
    EXPECT_EQ(calls.last(), (test::RecordedPluginCall{u"connect"_s, u"stripe"_s, u"   rk_live_42 "_s}));

    set("stripe", PluginConnection::connecting());
    h.settle(100);
    // While a key is being verified it can be neither edited, sent again nor cancelled.
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(connect->isEnabled());
    EXPECT_FALSE(part(stripe, "cancelKey")->isEnabled());
    EXPECT_EQ(text(part(stripe, "connectKeyTitle")), u"Verifying"_s);
    // The status line keeps the plugin's summary; the progress shows on the button alone.
    EXPECT_EQ(text(part(stripe, "statusLine")), Plugin::card(PluginID::stripe).summary);
    h.saveShot(u"plugins-key-verifying-dark"_s + test::scaleSuffix());

    // A failure keeps the panel and the key for another try.
    set("stripe", PluginConnection::failed(u"That key was rejected."_s));
    h.settle(100);
    EXPECT_TRUE(stripe->property("keyPanelOpen").toBool());
    EXPECT_EQ(stripe->property("draftKey").toString(), u"   rk_live_42 "_s);
    EXPECT_EQ(text(part(stripe, "statusLine")), u"That key was rejected."_s);
    // The field was disabled during the check, which takes the focus away from it. Without this
    // call Escape might not reach the panel.
    field->forceActiveFocus();
    QTest::keyClick(h.window(), Qt::Key_Escape);
    h.settle(300);
    EXPECT_FALSE(stripe->property("keyPanelOpen").toBool());
    // Escape wipes the key as well as closing the panel, so it is not kept after the user has
    // given up.
    EXPECT_TRUE(stripe->property("draftKey").toString().isEmpty());
    EXPECT_EQ(calls.last(), (test::RecordedPluginCall{u"dismissFailure"_s, u"stripe"_s, {}}));

    // Cancel asks the same; a connection closes the panel and forgets the key.
    h.click(test::centre(part(stripe, "connectControl")));
    h.settle(300);
    h.click(test::centre(part(stripe, "cancelKey")));
    h.settle(300);
    EXPECT_FALSE(stripe->property("keyPanelOpen").toBool());
    EXPECT_EQ(calls.last(), (test::RecordedPluginCall{u"dismissFailure"_s, u"stripe"_s, {}}));
    h.click(test::centre(part(stripe, "connectControl")));
    h.settle(300);
    // Typed but not sent: the connection below arrives from the store, and the unsent key must be
    // forgotten all the same.
    type(h, u"rk_live_43"_s);
    set("stripe", PluginConnection::connected({u"Acme"_s, std::nullopt}));
    h.settle(300);
    EXPECT_FALSE(stripe->property("keyPanelOpen").toBool());
    EXPECT_TRUE(stripe->property("draftKey").toString().isEmpty());
    EXPECT_EQ(part(stripe, "connectControl")->property("kind").toString(), u"connected"_s);
}

// Guards against a grid that rebuilds its cards when their order changes, which would lose an open
// panel and a half-typed key.
TEST_F(PluginsPageView, ACardKeepsItsOpenPanelAndKeyWhenItMoves)
{
    ViewHarness h(QSize(900, 820));
    ASSERT_TRUE(load(h, "light"));
    QQuickItem* slack = card(h, "slack");
    h.click(test::centre(part(slack, "connectControl")));
    h.settle(300);
    type(h, u"xoxb-1"_s);
    // Kept to prove that the card did move; otherwise the rest of the test would pass without
    // testing anything.
    const QPointF before(slack->x(), slack->y());
    // Two plugins after it in name order move ahead of it.
    set("youtube", PluginConnection::connected({u"My channel"_s, std::nullopt}));
    set("vercel", PluginConnection::connected({u"Team"_s, std::nullopt}));
    h.settle(600);
    // Compares the pointers, so a new card with the same contents does not count.
    EXPECT_EQ(card(h, "slack"), slack) << "the card was rebuilt";
    EXPECT_NE(QPointF(slack->x(), slack->y()), before);
    EXPECT_TRUE(slack->property("keyPanelOpen").toBool());
    EXPECT_EQ(slack->property("draftKey").toString(), u"xoxb-1"_s);
}

TEST_F(PluginsPageView, PillsRouteByPlugin)
{
    ViewHarness h(QSize(900, 820));
    ASSERT_TRUE(load(h, "dark"));
    h.click(test::centre(part(card(h, "gmail"), "connectControl")));
    h.click(test::centre(part(card(h, "linear"), "connectControl")));
    h.click(test::centre(part(card(h, "x"), "connectControl")));
    h.click(test::centre(part(card(h, "github"), "connectControl")));
    // The whole list is compared, so the clicks on X and GitHub must have recorded nothing. Gmail
    // goes through connect with no key, while Linear takes the OAuth route.
    EXPECT_EQ(calls, (QList<test::RecordedPluginCall>{{u"connect"_s, u"gmail"_s, QString()}, {u"connectOAuth"_s, u"linear"_s, {}}}));
    EXPECT_FALSE(card(h, "x")->property("keyPanelOpen").toBool());

    set("gmail", PluginConnection::connecting());
    h.settle(100);
    QQuickItem* pill = part(card(h, "gmail"), "connectControl");
    EXPECT_EQ(pill->property("title").toString(), u"Cancel"_s);
    h.click(test::centre(pill));
    // Cancelling a sign-in that is under way is asked for as a disconnect; there is no separate
    // call for it.
    EXPECT_EQ(calls.last(), (test::RecordedPluginCall{u"disconnect"_s, u"gmail"_s, {}}));
}

TEST_F(PluginsPageView, SearchNarrowsClearsAndSaysWhenNothingMatches)
{
    for (const char* palette : {"dark", "light"}) {
        SCOPED_TRACE(palette);
        ViewHarness h(QSize(900, 600));
        PluginsPageModel* model = load(h, palette, 900, 600);
        ASSERT_TRUE(model);
        QQuickItem* input = h.item("pluginSearchInput");
        QQuickItem* clear = h.item("pluginSearchClear");
        QQuickItem* noMatch = h.item("noMatchText");
        ASSERT_TRUE(input && clear && noMatch);
        EXPECT_FALSE(clear->isVisible());
        h.click(test::centre(input));
        type(h, u"google"_s);
        h.settle(200);
        // Gmail matches although its id does not contain the word, so the search covers more than
        // ids.
        EXPECT_EQ(model->rows()->visibleIDs(), (QStringList{u"gmail"_s, u"googleads"_s, u"youtube"_s}));
        EXPECT_TRUE(clear->isVisible());
        // Escape empties a filled field in one step, and does nothing more to an empty one.
        QTest::keyClick(h.window(), Qt::Key_Escape);
        EXPECT_EQ(model->query(), QString());
        // The full list of plugins. A plugin added to or taken from the list changes this number.
        EXPECT_EQ(model->rows()->count(), 25);
        QTest::keyClick(h.window(), Qt::Key_Escape);
        EXPECT_EQ(model->query(), QString());
        // Escape on an empty field must not give up the focus either, so the user can go on
        // typing.
        EXPECT_TRUE(input->hasActiveFocus());

        // This is an id, and it matches nothing, so ids are not searched. The spaces around it
        // test the message, which quotes the text without them.
        type(h, u" googleads "_s);
        h.settle(200);
        EXPECT_TRUE(noMatch->isVisible());
        EXPECT_EQ(text(noMatch), u"No plugins match \u201Cgoogleads\u201D."_s);
        h.saveShot(u"plugins-no-match-%1"_s.arg(QLatin1String(palette)) + test::scaleSuffix());
        h.click(test::centre(clear));
        h.settle(200);
        EXPECT_EQ(model->query(), QString());
        EXPECT_FALSE(noMatch->isVisible());
        // The click on the clear button must leave the focus in the field, or the next key would
        // go nowhere.
        EXPECT_TRUE(input->hasActiveFocus());
    }
}

TEST_F(PluginsPageView, ColumnsFollowTheWindowWidth)
{
    // The window widths lie on both sides of each change, from one column to the limit of three:
    // at 1400 points there are no more columns than at 900.
    const struct {
        int width;
        int columns;
    } cases[] = {{240, 1}, {500, 1}, {760, 2}, {1400, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The harness window and the page get the same width, since the page fills the root
        // rectangle and counts its columns from that.
        ViewHarness h(QSize(c.width, 700));
        ASSERT_TRUE(load(h, "dark", c.width, 700));
        EXPECT_EQ(h.item("pluginGrid")->property("columns").toInt(), c.columns);
        if (c.width == 500)
            h.saveShot(u"plugins-narrow-dark"_s + test::scaleSuffix());
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A Google Ads grant whose last write failed.
class UnsavedAdsGrant : public GoogleAdsGrantReading {
public:
    std::optional<PluginGrantStatus> grantStatus() const override
    {
        // The account is there and needs no new sign-in; only the last field, the failed save, is
        // set. The card must show that text although the connection itself is fine.
        return PluginGrantStatus{{u"Ads account"_s, std::nullopt}, false, u"Couldn't save the Google Ads sign-in: disk full."_s};
    }
    Expected<Ok, SealedFileError> clearGrant() override { return Ok{}; }
};

// Every notice the store publishes reaches the page from the rows it draws: the damaged
// saved connections above the grid, a card's own notice on that card and nowhere else.
TEST(PluginsPageNotices, EachNoticeAppearsOnItsCardOrAboveTheGrid)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The file is first saved properly and then overwritten, so the store finds a file in the
        // right place with unreadable contents. The block ends before the store is made, which
        // closes the file and writes the damage to disk.
        SealedJSONFile<QMap<QString, StoredPluginConnection>> file{QUrl::fromLocalFile(dir.path()),
                                                                   QString::fromLatin1(PluginConnectionStore::fileName)};
        ASSERT_TRUE(file.save({{u"stripe"_s, {u"rk_test_1"_s, {u"acct"_s, std::nullopt}, QDateTime::currentDateTimeUtc()}}}));
        QFile data(dir.filePath(QString::fromLatin1(PluginConnectionStore::fileName) + u".enc"_s));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly | QIODevice::Truncate));
        data.write("damaged");
    }
    PluginConnectionStore::Options options;
    options.directory = QUrl::fromLocalFile(dir.path());
    options.googleadsTokens = std::make_shared<UnsavedAdsGrant>();
    // Loading the damaged file must not stop the store from being made; it reports the damage as a
    // notice. Declared before the harness, so it outlives the page that uses it.
    PluginConnectionStore store(std::move(options));

    ViewHarness h(QSize(900, 820));
    ASSERT_TRUE(h.load(pageQml("dark", 900, 820))) << h.errors().toStdString();
    auto* model = qobject_cast<PluginsPageModel*>(h.root()->property("page").value<QObject*>()->property("model").value<QObject*>());
    model->setStore(&store);
    h.settle(600);

    QQuickItem* above = qobject_cast<QQuickItem*>(h.find(u"pluginsLoadNotice"_s));
    ASSERT_TRUE(above);
    EXPECT_TRUE(above->isVisible());
    EXPECT_EQ(above->property("text").toString(), QString::fromUtf8(PluginConnectionStore::damagedNotice));
    QQuickItem* grid = qobject_cast<QQuickItem*>(h.find(u"pluginGrid"_s));
    ASSERT_TRUE(grid);
    // Compared in scene coordinates, since the two items may have different parents and their own
    // y values could not be compared.
    EXPECT_LT(above->mapToScene(QPointF(0, 0)).y(), grid->mapToScene(QPointF(0, 0)).y());

    QQuickItem* ads = qobject_cast<QQuickItem*>(h.find(u"pluginCard-googleads"_s));
    ASSERT_TRUE(ads);
    QQuickItem* notice = ads->findChild<QQuickItem*>(u"cardNotice"_s);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->property("text").toString(), u"Couldn't save the Google Ads sign-in: disk full."_s);
    QQuickItem* gmail = qobject_cast<QQuickItem*>(h.find(u"pluginCard-gmail"_s));
    ASSERT_TRUE(gmail);
    // The item exists on a card without a notice too and is only hidden, so the search must find
    // it before visibility is asked.
    EXPECT_FALSE(gmail->findChild<QQuickItem*>(u"cardNotice"_s)->isVisible());
    h.saveShot(u"plugins-notices"_s + test::scaleSuffix());
}

// A key check that fails with the given sentence.
class FailingCheck : public PluginConnector {
public:
    explicit FailingCheck(QString why) : m_why(std::move(why)) {}
    // Answers before it returns and does not look at the key, so the failure is in the store as
    // soon as connect() comes back.
    void check(const QString&, PluginConnectReply reply) override { reply(unexpected(PluginConnectionError::rejected(m_why))); }

private:
    QString m_why;
};

// A failure is the user's only account of what went wrong (a disconnect that could not be
// saved, a data folder that takes no writes): one too long for the card's status line is
// shown whole under the header, and a short one stays on the line.
TEST(PluginsPageNotices, ALongFailureIsShownWholeOnItsCard)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString longWhy = u"Disconnected Stripe for now, but the change couldn't be saved: create temporary file for "
                            u"/home/dev/.local/share/QuorvantelOne/plugin_connections.enc: Permission denied. It may be "
                            u"connected again at the next start."_s;
    PluginConnectionStore::Options options;
    options.directory = QUrl::fromLocalFile(dir.path());
    options.connectors.insert(u"stripe"_s, std::make_shared<FailingCheck>(longWhy));
    // Unlike in the fixture above, GitHub has a connector here, so it can be given a key and fail.
    options.connectors.insert(u"github"_s, std::make_shared<FailingCheck>(u"Key refused."_s));
    PluginConnectionStore store(std::move(options));

    ViewHarness h(QSize(900, 820));
    ASSERT_TRUE(h.load(pageQml("dark", 900, 820))) << h.errors().toStdString();
    auto* model = qobject_cast<PluginsPageModel*>(h.root()->property("page").value<QObject*>()->property("model").value<QObject*>());
    model->setStore(&store);
    // Goes through the store's own connect, not the test setter, so the sentence travels the real
    // way from the connector to the card.
    store.connect(u"stripe"_s, u"rk_test_1"_s);
    store.connect(u"github"_s, u"ghp_1"_s);
    h.settle(600);

    const struct {
        const char* card;
        QString failure;
        // Whether the failure belongs in the block under the header or on the status line.
        bool below;
    } cases[] = {{"pluginCard-stripe", longWhy, true}, {"pluginCard-github", u"Key refused."_s, false}};
    for (const auto& c : cases) {
        QQuickItem* card = qobject_cast<QQuickItem*>(h.find(QString::fromLatin1(c.card)));
        ASSERT_TRUE(card) << c.card;
        QQuickItem* line = card->findChild<QQuickItem*>(u"statusLine"_s);
        QQuickItem* below = card->findChild<QQuickItem*>(u"cardFailure"_s);
        ASSERT_TRUE(line && below) << c.card;
        EXPECT_EQ(below->isVisible(), c.below) << c.card;
        if (c.below) {
            EXPECT_EQ(below->property("text").toString(), c.failure);
            // Being visible is not enough: the text must be neither cut off nor squeezed onto one
            // line, hence the height of more than two status lines.
            EXPECT_FALSE(below->property("truncated").toBool());
            EXPECT_GT(below->height(), 2 * line->height()) << "wrapped over several lines";
            // With the failure shown below, the line goes back to the plugin's summary, so the
            // sentence does not appear twice. Only the Stripe case comes through here, so its card
            // is named directly.
            EXPECT_EQ(line->property("text").toString(), Plugin::card(PluginID::stripe).summary);
        } else {
            EXPECT_EQ(line->property("text").toString(), c.failure);
            // A short failure must fit on the line as it is, since there is no block below to show
            // the rest.
            EXPECT_FALSE(line->property("truncated").toBool());
        }
    }
    h.saveShot(u"plugins-long-failure"_s + test::scaleSuffix());
}

} // namespace
} // namespace qv
