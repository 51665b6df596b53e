#include "panes/browser/LocalSite.h"
#include "panes/canvas/PaneCanvasScene.h"
#include "panes/browser/WebEngineViewPort.h"
#include "panes/browser/WebProfile.h"
#include "panes/canvas/BrowserPaneModel.h"
#include "panes/canvas/PaneCanvasModel.h"
#include "panes/store/SessionStore.h"
#include "support/EventLoopWait.h"
#include "support/ViewHarness.h"
#include "ui/kit/ContextMenuPresenter.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Qv_BrowserPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneCanvasPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_TerminalHostPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using namespace qv::test;

namespace {

// Types text key by key into whatever holds the window's keyboard focus.
void typeText(QWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Browser panes on the pane canvas with real web views against a site on 127.0.0.1. The
// views are made by an engine of their own and wait on a holder outside any window, as in
// the app.
class BrowserPaneView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        workspace.path = data.filePath(QStringLiteral("site"));
        workspace.icon = QStringLiteral("folder");
        QDir().mkpath(workspace.path);
        viewEngine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        holder.setVisible(false);
        profile = std::make_unique<WebProfile>(data.path());
        SessionStoreServices services;
        services.browsers.makeWebView =
            WebEngineViewPort::maker({[this] { return &viewEngine; }, [this] { return profile.get(); }, &holder});
        store = std::make_unique<SessionStore>(std::nullopt, std::move(services));
        site.page("/a", "<html><head><title>Page A</title></head><body style='background:#2a6'>"
                        "<h1>A</h1><a href='/b'>to b</a></body></html>");
        site.page("/b", "<html><head><title>Page B</title></head><body><h1>B</h1></body></html>");
        site.page("/input", "<html><head><title>typed:</title></head><body style='margin:0'>"
                            "<input id=i autofocus style='width:100%;height:200px' "
                            "oninput=\"document.title='typed:'+this.value\"></body></html>");
        site.route("/slow", [](const QByteArray&) {
            return LocalSite::Reply{200, "text/html", "<html><head><title>Slow</title>", {}, true};
        });
    }

    void TearDown() override
    {
        for (BrowserSession* b : store->browsers())
            b->close();
        store.reset();
        profile.reset();
        waitFor([] { return false; }, 300);
    }

    PaneCanvasModel* load(ViewHarness& view, QSize size = QSize(900, 560))
    {
        return loadPaneCanvas(view, workspace, store.get(),
                              {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}});
    }

    static QQuickItem* cellOf(ViewHarness& view, BrowserSession* session)
    {
        return paneCellOf(view.root(), QStringLiteral("browserPaneCell"), session);
    }

    static QQuickItem* inside(QQuickItem* root, const char* name)
    {
        if (!root)
            return nullptr;
        QList<QQuickItem*> pending{root};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (item->objectName() == QLatin1String(name))
                return item;
            pending += item->childItems();
        }
        return nullptr;
    }

    static QPoint centreOf(QQuickItem* item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    static QQuickItem* webItem(BrowserSession* session)
    {
        return static_cast<WebEngineViewPort*>(session->webView())->item();
    }

    static bool settled(BrowserSession* session, int ms = 10000)
    {
        waitFor([&] { return session->isLoading(); }, 500);
        return waitFor([&] { return !session->isLoading(); }, ms);
    }

    // A shot named for the scale it was taken at, so a run under QT_SCALE_FACTOR=2 keeps
    // the shots of a run at 1.
    static void shot(ViewHarness& view, const QString& name)
    {
        const qreal dpr = view.window()->effectiveDevicePixelRatio();
        view.saveShot(dpr > 1 ? name + QStringLiteral("@2x") : name);
    }

    // A port nothing listens on.
    static QUrl refusedURL()
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    }

    QTemporaryDir data;
    Workspace workspace;
    QQmlEngine viewEngine;
    QQuickItem holder;
    std::unique_ptr<WebProfile> profile;
    std::unique_ptr<SessionStore> store;
    LocalSite site;
};

} // namespace

TEST_F(BrowserPaneView, TheStartScreenLoadsWhatIsTypedAndGoesForGood)
{
    for (const bool dark : {true, false}) {
        BrowserSession* browser = store->openBrowser(SplitAxis::vertical, workspace);
        ViewHarness view(QSize(900, 560));
        PaneCanvasModel* canvas = load(view);
        ASSERT_TRUE(canvas);
        view.root()->setProperty("dark", dark);
        QQuickItem* cell = cellOf(view, browser);
        ASSERT_TRUE(cell);
        auto* model = cell->property("paneModel").value<BrowserPaneModel*>();
        ASSERT_TRUE(model);
        EXPECT_EQ(model->paneMenu().header->subtitle, workspace.abbreviatedPath()) << "before any load";
        EXPECT_EQ(inside(cell, "browserPaneHeader")->property("dragLabel").toString(), "Browser");
        EXPECT_EQ(inside(cell, "backButton")->opacity(), 0.35);
        EXPECT_FALSE(inside(cell, "backButton")->isEnabled());

        QQuickItem* field = inside(cell, "startScreenField");
        ASSERT_TRUE(field && field->isVisible());
        view.settle(100);
        shot(view, QStringLiteral("browser-start-screen-%1").arg(dark ? "dark" : "light"));

        // Return on an empty field loads nothing.
        view.click(centreOf(field));
        ASSERT_TRUE(field->hasActiveFocus());
        QTest::keyClick(view.window(), Qt::Key_Return);
        view.settle(200);
        EXPECT_TRUE(browser->isBlank());
        EXPECT_EQ(browser->currentURL(), std::nullopt);

        // The server's address loads, and the start screen is gone for good.
        typeText(view.window(), site.url(QStringLiteral("/a")).toString());
        QTest::keyClick(view.window(), Qt::Key_Return);
        EXPECT_FALSE(browser->isBlank());
        EXPECT_FALSE(inside(cell, "browserStartScreen")) << "gone as the load starts";
        ASSERT_TRUE(waitFor([&] { return browser->title() == "Page A"; }));
        ASSERT_TRUE(settled(browser));
        view.settle(600);
        EXPECT_EQ(model->paneMenu().header->subtitle, site.url(QStringLiteral("/a")).toString().mid(7))
            << "after a load, the address as the field shows it";
        EXPECT_EQ(model->paneMenu().header->title, "Page A");
        EXPECT_EQ(webItem(browser)->parentItem(), inside(cell, "browserHost"));
        EXPECT_TRUE(webItem(browser)->isVisible());
        shot(view, QStringLiteral("browser-loaded-page-%1").arg(dark ? "dark" : "light"));
        // Behind the page lies the terminal background of the palette; a page without a
        // background of its own still shows on white.
        EXPECT_EQ(inside(cell, "browserBackground")->property("color").value<QColor>(),
                  view.root()->property("pal").value<QObject*>()->property("terminalCanvas").value<QColor>());
        EXPECT_EQ(webItem(browser)->property("backgroundColor").value<QColor>(), QColor(Qt::white));

        browser->load(QUrl(QStringLiteral("about:blank")));
        view.settle(100);
        EXPECT_FALSE(inside(cell, "browserStartScreen"));
        store->closePane(browser->id());
        view.settle(50);
    }
}

TEST_F(BrowserPaneView, AFailedPageShowsTheNoticeUntilTryAgainAndAgainWhenItFailsAgain)
{
    BrowserSession* browser = store->openBrowser(SplitAxis::vertical, workspace, refusedURL());
    for (const bool dark : {true, false}) {
        ViewHarness view(QSize(900, 560));
        ASSERT_TRUE(load(view));
        view.root()->setProperty("dark", dark);
        QQuickItem* cell = cellOf(view, browser);
        ASSERT_TRUE(waitFor([&] { return inside(cell, "browserFailureNotice") != nullptr; }));
        view.settle(200);
        EXPECT_EQ(inside(cell, "failureMessage")->property("text").toString(), "Could not connect to the server.");
        EXPECT_EQ(inside(cell, "browserHost")->opacity(), 0.0) << "the engine's own error page does not show through";
        shot(view, QStringLiteral("browser-failure-notice-%1").arg(dark ? "dark" : "light"));
        if (!dark)
            break;

        view.click(centreOf(inside(cell, "tryAgainButton")));
        EXPECT_FALSE(browser->hasFailure()) << "the notice goes at once";
        view.settle(0);
        EXPECT_FALSE(inside(cell, "browserFailureNotice"));
        ASSERT_TRUE(waitFor([&] { return browser->hasFailure(); })) << "and comes back when the reload fails";
        view.settle(50);
        EXPECT_TRUE(inside(cell, "browserFailureNotice"));
    }
}

TEST_F(BrowserPaneView, FocusGoesIntoThePageOnceAndClicksInThePageFocusThePane)
{
    BrowserSession* typing = store->openBrowser(SplitAxis::vertical, workspace, site.url(QStringLiteral("/input")));
    BrowserSession* other = store->openBrowser(SplitAxis::vertical, workspace, site.url(QStringLiteral("/a")));
    ASSERT_EQ(store->focusedPaneID(workspace), other->id());
    ViewHarness view(QSize(900, 560));
    PaneCanvasModel* canvas = load(view);
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(settled(typing));
    ASSERT_TRUE(settled(other));
    view.settle(800);
    QQuickItem* cell = cellOf(view, typing);
    ASSERT_TRUE(cell);

    // Focusing the pane from elsewhere puts the keys into its page.
    store->mutateLedger([&](TabLedger& l) { l.focus(typing->id()); });
    ASSERT_TRUE(waitFor([&] { return webItem(typing)->hasActiveFocus(); }));
    view.settle(300);
    typeText(view.window(), QStringLiteral("abc"));
    ASSERT_TRUE(waitFor([&] { return typing->title() == "typed:abc"; })) << typing->title().toStdString();

    // Editing the address while the pane stays focused: redraws leave the field its focus.
    view.click(centreOf(inside(cell, "addressText")));
    view.settle(50);
    QQuickItem* input = inside(cell, "addressInput");
    ASSERT_TRUE(input && input->hasActiveFocus());
    canvas->setCanvasWidth(canvas->canvasWidth() - 20);
    typing->setTitle(QStringLiteral("Retitled"));
    store->mutateLedger([&](TabLedger& l) { l.focus(typing->id()); });
    view.settle(300);
    EXPECT_TRUE(input->hasActiveFocus());
    EXPECT_EQ(cellOf(view, typing), cell) << "one cell per pane, kept through redraws";
    EXPECT_EQ(webItem(typing)->parentItem(), inside(cell, "browserHost"));
    EXPECT_EQ(typing->title(), "Retitled") << "and the page was not reloaded";
    EXPECT_TRUE(inside(cell, "addressBackground")->property("border").value<QObject*>()->property("width").toInt() == 1);
    shot(view, QStringLiteral("browser-address-editing"));
    QTest::keyClick(view.window(), Qt::Key_Escape);
    view.click(centreOf(inside(cellOf(view, other), "browserHost")));
    view.settle(100);
    EXPECT_EQ(store->focusedPaneID(workspace), other->id()) << "a click in an unfocused pane's page focuses it";
    EXPECT_FALSE(inside(cell, "addressInput")) << "leaving the field ends the edit";

    // Another tab: this tab's web views hide, giving up the keyboard.
    BrowserSession* elsewhere = store->restoreBrowser(workspace, QUuid::createUuid());
    store->mutateLedger([&](TabLedger& l) { l.addTabWithSessions(workspace.id(), {elsewhere->id()}); });
    view.settle(100);
    EXPECT_FALSE(webItem(typing)->isVisible());
    EXPECT_FALSE(webItem(other)->isVisible());
    EXPECT_FALSE(webItem(other)->hasActiveFocus());
}

TEST_F(BrowserPaneView, TheHeaderFollowsHistoryAndLoading)
{
    BrowserSession* browser = store->openBrowser(SplitAxis::vertical, workspace, site.url(QStringLiteral("/a")));
    ViewHarness view(QSize(900, 560));
    ASSERT_TRUE(load(view));
    QQuickItem* cell = cellOf(view, browser);
    ASSERT_TRUE(settled(browser));
    QQuickItem* back = inside(cell, "backButton");
    QQuickItem* forward = inside(cell, "forwardButton");
    EXPECT_FALSE(back->isEnabled());

    // Through the address field to B, then back and forward.
    view.click(centreOf(inside(cell, "addressText")));
    view.settle(50);
    QTest::keySequence(view.window(), QKeySequence::SelectAll);
    typeText(view.window(), site.url(QStringLiteral("/b")).toString());
    QTest::keyClick(view.window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return browser->title() == "Page B"; }));
    ASSERT_TRUE(waitFor([&] { return back->isEnabled(); }));
    EXPECT_EQ(back->opacity(), 1.0);
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_EQ(forward->opacity(), 0.35);
    EXPECT_EQ(inside(cell, "addressText")->property("text").toString(), site.url(QStringLiteral("/b")).toString().mid(7));

    // The header's menu opens only from its overflow button.
    QTest::mouseClick(view.window(), Qt::RightButton, Qt::NoModifier, centreOf(inside(cell, "browserPaneHeader")));
    view.settle(50);
    EXPECT_FALSE(ContextMenuPresenter::shared().isOpen());

    view.click(centreOf(back));
    ASSERT_TRUE(waitFor([&] { return browser->title() == "Page A"; }));
    ASSERT_TRUE(waitFor([&] { return forward->isEnabled(); }));
    EXPECT_TRUE(browser->address().endsWith("/a"));
    view.click(centreOf(forward));
    ASSERT_TRUE(waitFor([&] { return browser->title() == "Page B"; }));
    view.settle(300);
    shot(view, QStringLiteral("browser-address-at-rest"));

    // A page that never ends: the status symbol turns and the button stops it, leaving no
    // failure behind.
    browser->load(site.url(QStringLiteral("/slow")));
    ASSERT_TRUE(waitFor([&] { return browser->isLoading(); }));
    view.settle(300);
    QQuickItem* action = inside(cell, "reloadStopButton");
    EXPECT_EQ(action->property("symbol").toString(), "stop.circle");
    EXPECT_EQ(action->property("help").toString(), "Stop loading");
    shot(view, QStringLiteral("browser-address-loading"));
    view.click(centreOf(action));
    ASSERT_TRUE(waitFor([&] { return !browser->isLoading(); }));
    view.settle(300);
    EXPECT_FALSE(browser->hasFailure());
    EXPECT_EQ(action->property("symbol").toString(), "arrow.clockwise");
}

TEST_F(BrowserPaneView, ABlankAndANarrowHeader)
{
    BrowserSession* browser = store->openBrowser(SplitAxis::vertical, workspace);
    for (const bool dark : {true, false}) {
        ViewHarness view(QSize(340, 200));
        ASSERT_TRUE(load(view, QSize(340, 200)));
        view.root()->setProperty("dark", dark);
        view.settle(100);
        QQuickItem* cell = cellOf(view, browser);
        EXPECT_EQ(inside(cell, "addressText")->property("text").toString(), "Address or search");
        shot(view, QStringLiteral("browser-header-narrow-empty-%1").arg(dark ? "dark" : "light"));
    }
}
