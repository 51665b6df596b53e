#include "panes/browser/BrowserSession.h"
#include "panes/browser/FakeWebViewPort.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace std::chrono_literals;
using qv::test::FakeWebViewPort;

namespace {

Workspace workspace()
{
    Workspace workspace;
    workspace.path = QStringLiteral("/work/site");
    return workspace;
}

// A session on a fake web view, with the desktop's opener, the clipboard and the clock
// recorded.
struct Harness {
    explicit Harness(std::optional<QUrl> initial = std::nullopt, bool withWebView = true)
    {
        BrowserServices services;
        if (withWebView)
            services = qv::test::fakeWebViews(made);
        services.openExternally = [this](const QUrl& url) { opened << url.toString(); };
        services.copyText = [this](const QString& text) { copied << text; };
        services.clock = [this] { return now; };
        services.searchBase = QUrl(QStringLiteral("https://search.example/"));
        session = std::make_unique<BrowserSession>(workspace(), QUuid::createUuid(), initial, std::move(services));
        port = made.value(0);
    }

    WebViewPortClient& client() { return *port->client; }

    QList<FakeWebViewPort*> made;
    FakeWebViewPort* port = nullptr;
    QStringList opened;
    QStringList copied;
    std::chrono::milliseconds now{50'000};
    std::unique_ptr<BrowserSession> session;
};

const QUrl kLocal(QStringLiteral("http://localhost:3000/"));

} // namespace

TEST(BrowserSession, StartsBlankAndTheFirstLoadEndsThatForGood)
{
    Harness h;
    EXPECT_TRUE(h.session->isBlank());
    EXPECT_EQ(h.session->title(), "Browser");
    EXPECT_EQ(h.session->address(), "");
    EXPECT_NE(h.port->client, nullptr);

    h.session->load(kLocal);
    EXPECT_FALSE(h.session->isBlank());
    EXPECT_EQ(h.session->title(), "localhost:3000") << "the label stands in until the page has a title";
    EXPECT_EQ(h.session->address(), "localhost:3000");
    EXPECT_EQ(h.port->calls, QStringList{"load http://localhost:3000/"});

    h.session->load(QUrl(QStringLiteral("about:blank")));
    EXPECT_FALSE(h.session->isBlank());
    EXPECT_EQ(h.session->title(), "localhost:3000") << "a URL without a label keeps the title";

    Harness restored(QUrl(QStringLiteral("https://www.example.com/docs")));
    EXPECT_EQ(restored.session->title(), "example.com");
    EXPECT_EQ(restored.port->calls, QStringList{"load https://www.example.com/docs"});
    // Saved before the page committed, the pane keeps its address; then the page's own.
    EXPECT_EQ(restored.session->currentURL(), QUrl(QStringLiteral("https://www.example.com/docs")));
    restored.port->pageURL = QUrl(QStringLiteral("https://example.com/docs/"));
    EXPECT_EQ(restored.session->currentURL(), restored.port->pageURL);
}

// Each row drives the engine's reports after a load and says what failure is left.
TEST(BrowserSession, OnlyTheNewestNavigationSetsOrClearsTheFailure)
{
    const struct {
        const char* name;
        std::function<void(Harness&, WebNavigation first)> play;
        std::optional<QString> failure;
        bool loading;
    } cases[] = {
        {"the current navigation fails",
         [](Harness& h, WebNavigation n) { h.client().navigationFailed(n, {false, "Connection refused"}); },
         "Connection refused", false},
        {"a failure without words",
         [](Harness& h, WebNavigation n) { h.client().navigationFailed(n, {false, " "}); },
         "The page could not be loaded.", false},
        {"cancelled (-999) shows nothing",
         [](Harness& h, WebNavigation n) { h.client().navigationFailed(n, {true, "Operation canceled"}); },
         std::nullopt, false},
        {"a failure is honoured once",
         [](Harness& h, WebNavigation n) {
             h.client().navigationFailed(n, {false, "first"});
             h.session->reload();
             h.client().navigationFailed(n, {false, "again"});
         },
         std::nullopt, false},
        {"a replaced navigation's failure is ignored",
         [](Harness& h, WebNavigation n) {
             h.session->load(QUrl(QStringLiteral("https://example.com/")));
             h.client().navigationFailed(n, {false, "stale"});
         },
         std::nullopt, false},
        {"a replaced navigation's finish leaves the newer failure",
         [](Harness& h, WebNavigation n) {
             h.session->load(QUrl(QStringLiteral("https://example.com/")));
             h.client().navigationFailed(h.port->minted, {false, "newer failed"});
             h.client().navigationFinished(n);
         },
         "newer failed", false},
        {"a link the page followed replaces the load",
         [](Harness& h, WebNavigation n) {
             const WebNavigation link = h.port->mint();
             h.client().navigationStarted(link);
             h.client().navigationFailed(n, {false, "stale"});
             h.client().navigationFailed(link, {false, "link failed"});
         },
         "link failed", false},
        {"the load reported again when it starts is still honoured",
         [](Harness& h, WebNavigation n) {
             h.client().navigationStarted(n);
             h.client().navigationFailed(n, {false, "late"});
         },
         "late", false},
        {"a stop makes the navigation in flight stale",
         [](Harness& h, WebNavigation n) {
             h.session->stopLoading();
             h.client().navigationFailed(n, {false, "after stop"});
         },
         std::nullopt, false},
        {"a crash, then late callbacks",
         [](Harness& h, WebNavigation n) {
             h.port->loading = true;
             h.client().loadingChanged();
             h.client().contentProcessTerminated();
             h.client().navigationFinished(n);
             h.client().navigationFailed(n, {false, "late"});
         },
         "The page process stopped. Reload to continue.", false},
        {"a start clears the failure",
         [](Harness& h, WebNavigation n) {
             h.client().contentProcessTerminated();
             h.client().navigationStarted(n);
         },
         std::nullopt, false},
        {"none is never honoured",
         [](Harness& h, WebNavigation) {
             h.client().navigationStarted(std::nullopt);
             h.client().navigationFailed(std::nullopt, {false, "none"});
         },
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        Harness h;
        h.session->load(kLocal);
        c.play(h, h.port->minted);
        EXPECT_EQ(h.session->failure(), c.failure) << c.name;
        EXPECT_EQ(h.session->isLoading(), c.loading) << c.name;
    }
}

TEST(BrowserSession, GenerationsOnlyGrowAndASettledNavigationIsForgotten)
{
    Harness h;
    h.session->load(kLocal);
    const WebNavigation first = h.port->minted;
    const quint64 generation = h.session->navigationGeneration();
    h.session->trackNavigation(first);
    EXPECT_EQ(h.session->navigationGeneration(), generation) << "tracked again: nothing changes";
    EXPECT_TRUE(h.session->settleNavigation(first));
    EXPECT_FALSE(h.session->settleNavigation(first));
    h.session->trackNavigation(first);
    EXPECT_GT(h.session->navigationGeneration(), generation) << "settled, then tracked anew";
    h.session->invalidateNavigations();
    EXPECT_FALSE(h.session->settleNavigation(first));
}

TEST(BrowserSession, MirrorsTheWebViewsTitleAddressAndHistory)
{
    Harness h;
    h.session->load(kLocal);
    int titles = 0;
    QObject::connect(h.session.get(), &BrowserSession::titleChanged, [&] { ++titles; });

    h.port->pageURL = QUrl(QStringLiteral("https://www.example.com/a/"));
    h.client().urlChanged();
    EXPECT_EQ(h.session->address(), "example.com/a");
    h.port->pageURL.reset();
    h.client().urlChanged();
    EXPECT_EQ(h.session->address(), "example.com/a") << "an absent URL keeps the address";

    const struct {
        const char* title;
        std::optional<QUrl> url;
        const char* expected;
    } titlesCases[] = {
        {"  Docs \n", QUrl(QStringLiteral("https://example.com/")), "Docs"},
        {" \n\t", QUrl(QStringLiteral("https://www.example.org:8443/")), "example.org:8443"},
        {"", QUrl(QStringLiteral("about:blank")), "Browser"},
        {"", std::nullopt, "Browser"},
        {" \n\t", QUrl(QStringLiteral("https://www.example.org:8443/")), "example.org:8443"},
        {"", QUrl(QStringLiteral("file:///tmp/page.html")), "page.html"},
    };
    for (const auto& c : titlesCases) {
        h.port->pageTitle = QString::fromUtf8(c.title);
        h.port->pageURL = c.url;
        h.client().pageTitleChanged();
        EXPECT_EQ(h.session->title(), QLatin1String(c.expected)) << c.title;
    }
    const int before = titles;
    h.client().pageTitleChanged();
    EXPECT_EQ(titles, before) << "the same title is not written again";

    // Each page the view commits to is announced once, for the saved window to follow.
    int announced = 0;
    h.session->setOnSnapshotChanged([&] { ++announced; });
    for (const char* url : {"https://example.com/1", "https://example.com/1", "https://example.com/2"}) {
        h.port->pageURL = QUrl(QString::fromLatin1(url));
        h.client().urlChanged();
    }
    EXPECT_EQ(announced, 2);

    h.port->back = true;
    h.client().historyChanged();
    EXPECT_TRUE(h.session->canGoBack());
    EXPECT_FALSE(h.session->canGoForward());
    h.session->goBack();
    h.session->goForward();
    EXPECT_EQ(h.port->calls.mid(1), (QStringList{"back", "forward"}));
}

TEST(BrowserSession, ClosingIsOnceAndLeavesTheSessionDeaf)
{
    Harness h;
    int focused = 0;
    h.session->setOnFocus([&] { ++focused; });
    h.session->setOnOpenInNewPane([](const QUrl&) { ADD_FAILURE() << "opened after close"; });
    h.session->load(kLocal);
    h.client().focused();
    EXPECT_EQ(focused, 1);
    WebViewPortClient& client = h.client();

    h.session->close();
    h.session->close();
    EXPECT_EQ(h.session->teardowns(), 1);
    EXPECT_EQ(h.port->calls, (QStringList{"load http://localhost:3000/", "hide", "stop"}));
    EXPECT_EQ(h.port->client, nullptr);

    // Reports that were already on their way.
    h.port->pageURL = QUrl(QStringLiteral("https://example.com/"));
    h.port->pageTitle = QStringLiteral("Late");
    h.port->loading = true;
    client.urlChanged();
    client.pageTitleChanged();
    client.loadingChanged();
    client.contentProcessTerminated();
    client.newWindowRequested(QUrl(QStringLiteral("https://example.com/new")), true);
    client.focused();
    h.session->load(QUrl(QStringLiteral("https://example.com/")));
    EXPECT_EQ(h.session->address(), "localhost:3000");
    EXPECT_EQ(h.session->title(), "localhost:3000");
    EXPECT_FALSE(h.session->isLoading());
    EXPECT_EQ(h.session->failure(), std::nullopt);
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(h.port->calls.size(), 3);
}

TEST(BrowserSession, CopyAndOpenUseTheCurrentURLOrTheResolvedAddress)
{
    Harness blank;
    blank.session->copyAddress();
    blank.session->openInSystemBrowser();
    EXPECT_TRUE(blank.copied.isEmpty());
    EXPECT_TRUE(blank.opened.isEmpty()) << "a blank session has nothing to hand on";

    Harness h;
    h.session->load(kLocal);
    h.session->copyAddress();
    EXPECT_EQ(h.copied, QStringList{"http://localhost:3000/"}) << "no page yet: the one asked for";
    h.port->pageURL = QUrl(QStringLiteral("https://example.com/a?b=c d"));
    h.session->copyAddress();
    h.session->openInSystemBrowser();
    EXPECT_EQ(h.copied.last(), "https://example.com/a?b=c%20d");
    EXPECT_EQ(h.opened, QStringList{"https://example.com/a?b=c d"});
}

TEST(BrowserSession, APageOpensAPaneOnlyWhenTheUserAskedAndAtMostOnceASecond)
{
    Harness h;
    h.session->load(kLocal);
    QStringList panes;
    h.session->setOnOpenInNewPane([&](const QUrl& url) { panes << url.toString(); });
    const QUrl a(QStringLiteral("https://example.com/a"));

    h.client().newWindowRequested(a, false);
    EXPECT_TRUE(panes.isEmpty()) << "a script's window.open is cancelled quietly";
    for (int i = 0; i < 10; ++i)
        h.client().newWindowRequested(a, true);
    EXPECT_EQ(panes.size(), 1) << "ten in one click: one pane";
    h.now += 999ms;
    h.client().newWindowRequested(a, true);
    EXPECT_EQ(panes.size(), 1);
    h.now += 1ms;
    h.client().newWindowRequested(a, true);
    EXPECT_EQ(panes.size(), 2);
    h.client().newWindowRequested(QUrl(), true);
    EXPECT_EQ(panes.size(), 2);

    // Without a way to open panes the user's link loads in place.
    Harness alone;
    alone.session->load(kLocal);
    alone.client().newWindowRequested(a, true);
    EXPECT_EQ(alone.port->calls.last(), "load https://example.com/a");
    alone.client().newWindowRequested(QUrl(QStringLiteral("https://example.com/b")), false);
    EXPECT_EQ(alone.port->calls.last(), "load https://example.com/a");
}

TEST(BrowserSession, ADownloadReachesTheDesktopOnlyAfterTheUsersOwnNavigation)
{
    const QUrl file(QStringLiteral("http://localhost:3000/app.bin"));
    using Kind = WebNavigationKind;
    const struct {
        const char* name;
        Kind kind;
        bool mainFrame;
        bool gesture;
        int opened;
    } cases[] = {
        {"a link the user clicked", Kind::linkClicked, true, true, 1},
        {"a form the user sent", Kind::formSubmitted, true, true, 1},
        {"an address the user typed", Kind::typed, true, true, 1},
        {"a script's navigation", Kind::linkClicked, true, false, 0},
        {"a subframe", Kind::linkClicked, false, true, 0},
        {"a reload", Kind::reload, true, true, 0},
        {"other", Kind::other, true, true, 0},
    };
    for (const auto& c : cases) {
        Harness h;
        h.session->load(kLocal);
        h.client().navigationRequested(file, c.kind, c.mainFrame, c.gesture);
        h.client().unshowableResponse(file);
        EXPECT_EQ(h.opened.size(), c.opened) << c.name;
    }

    Harness h;
    h.session->load(kLocal);
    h.client().navigationRequested(file, Kind::linkClicked, true, true);
    h.client().navigationRequested(file, Kind::redirect, true, false);
    h.client().unshowableResponse(file);
    h.client().unshowableResponse(file);
    EXPECT_EQ(h.opened, QStringList{file.toString()}) << "through a redirect, and once per navigation";

    h.now += 2s;
    h.client().navigationRequested(file, Kind::linkClicked, true, true);
    const WebNavigation page = h.port->mint();
    h.client().navigationStarted(page);
    h.client().navigationFinished(page);
    h.client().unshowableResponse(file);
    EXPECT_EQ(h.opened.size(), 1) << "the click became a page: a later download is the page's own";

    h.client().navigationRequested(file, Kind::linkClicked, true, true);
    h.client().unshowableResponse(file);
    EXPECT_EQ(h.opened.size(), 2);
    h.now += 999ms;
    h.client().navigationRequested(file, Kind::linkClicked, true, true);
    h.client().unshowableResponse(file);
    EXPECT_EQ(h.opened.size(), 2) << "within a second of the last";
}

TEST(BrowserSession, WithoutAWebViewItKeepsWhatItWasAskedToLoad)
{
    Harness h(std::nullopt, false);
    EXPECT_EQ(h.session->webView(), nullptr);
    EXPECT_EQ(h.session->currentURL(), std::nullopt);
    h.session->load(kLocal);
    EXPECT_EQ(h.session->currentURL(), kLocal);
    h.session->reload();
    h.session->goBack();
    h.session->close();
    EXPECT_EQ(h.session->currentURL(), kLocal);
}
