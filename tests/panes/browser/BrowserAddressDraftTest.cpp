#include "panes/browser/BrowserAddressDraft.h"
#include "panes/browser/BrowserSession.h"
#include "panes/browser/FakeWebViewPort.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::FakeWebViewPort;

namespace {

// A session on a fake web view with a search base that does not parse as a root address,
// so a search resolves to nothing when `searchBase` is empty.
struct DraftHarness {
    explicit DraftHarness(std::optional<QUrl> initial = std::nullopt,
                          QUrl searchBase = QUrl(QStringLiteral("https://search.example/")))
    {
        Workspace workspace;
        workspace.path = QStringLiteral("/work/site");
        BrowserServices services = qv::test::fakeWebViews(made);
        services.searchBase = searchBase;
        session = std::make_unique<BrowserSession>(workspace, QUuid::createUuid(), initial, std::move(services));
        port = made.value(0);
        draft.setSession(session.get());
        draft.appear();
    }

    // The page moved on by itself (a redirect, a script).
    void pageMovesTo(const QString& url)
    {
        port->pageURL = QUrl(url);
        port->client->urlChanged();
    }

    QList<FakeWebViewPort*> made;
    FakeWebViewPort* port = nullptr;
    std::unique_ptr<BrowserSession> session;
    BrowserAddressDraft draft;
};

} // namespace

TEST(BrowserAddressDraft, TheDraftFollowsTheAddressOnlyWhileTheFieldLacksFocus)
{
    DraftHarness h(QUrl(QStringLiteral("http://localhost:3000/")));
    EXPECT_EQ(h.draft.draft(), "localhost:3000") << "on appearing the draft is the address";
    EXPECT_FALSE(h.draft.editing());

    h.pageMovesTo(QStringLiteral("http://localhost:3000/next"));
    EXPECT_EQ(h.draft.draft(), "localhost:3000/next") << "at rest the draft follows";

    h.draft.beginEditing();
    h.draft.setFieldFocused(true);
    EXPECT_TRUE(h.draft.editing());
    h.draft.setDraft(QStringLiteral("exam"));
    h.pageMovesTo(QStringLiteral("http://localhost:3000/redirected"));
    EXPECT_EQ(h.draft.draft(), "exam") << "typing is never overwritten by the page";
    EXPECT_EQ(h.draft.address(), "localhost:3000/redirected");

    // Focus lost without Return: the edit is dropped for the current address.
    h.draft.setFieldFocused(false);
    EXPECT_EQ(h.draft.draft(), "localhost:3000/redirected");
    EXPECT_FALSE(h.draft.editing());
    EXPECT_EQ(h.port->calls.filter(QStringLiteral("load")).size(), 1) << "nothing was loaded for the discarded edit";

    // Gaining the focus is no loss: editing stays as it was.
    h.draft.beginEditing();
    h.draft.setFieldFocused(true);
    EXPECT_TRUE(h.draft.editing());
}

TEST(BrowserAddressDraft, SubmitLoadsWhatTheDraftResolvesToAndAlwaysLeavesTheField)
{
    struct Case {
        const char* name;
        QString typed;
        QUrl searchBase;
        std::optional<QString> loaded; // the URL the web view is asked for
        QString shownAfter;
    };
    const QUrl base(QStringLiteral("https://search.example/"));
    const QList<Case> cases{
        {"a host and port", QStringLiteral("localhost:3000"), base, QStringLiteral("http://localhost:3000"),
         QStringLiteral("localhost:3000")},
        {"a port alone", QStringLiteral(":8080"), base, QStringLiteral("http://localhost:8080"),
         QStringLiteral("localhost:8080")},
        {"a search", QStringLiteral("two words"), base, QStringLiteral("https://search.example/?q=two words"),
         QStringLiteral("search.example/?q=two%20words")},
        {"an empty draft", QString(), base, std::nullopt, QStringLiteral("example.org/start")},
        {"whitespace only", QStringLiteral("  \t "), base, std::nullopt, QStringLiteral("example.org/start")},
        {"a search without a usable base", QStringLiteral("two words"), QUrl(QStringLiteral("not a base")),
         std::nullopt, QStringLiteral("example.org/start")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DraftHarness h(QUrl(QStringLiteral("https://example.org/start")), c.searchBase);
        h.port->calls.clear();
        h.draft.beginEditing();
        h.draft.setFieldFocused(true);
        h.draft.setDraft(c.typed);
        h.draft.submit();
        if (c.loaded)
            EXPECT_EQ(h.port->calls, QStringList{QStringLiteral("load ") + *c.loaded});
        else
            EXPECT_TRUE(h.port->calls.isEmpty()) << h.port->calls.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(h.draft.editing());
        EXPECT_FALSE(h.draft.fieldFocused());
        EXPECT_EQ(h.draft.draft(), c.shownAfter);
        EXPECT_EQ(h.session->address(), c.shownAfter);
    }
}

TEST(BrowserAddressDraft, ReloadOrStopIsDecidedAtThePress)
{
    DraftHarness h(QUrl(QStringLiteral("http://localhost:3000/")));
    WebViewPortClient& engine = *h.port->client;

    // At rest: Reload, which clears a failure before the new navigation starts.
    // The initial load is the fake's newest navigation.
    const WebNavigation first = h.port->minted;
    engine.navigationStarted(first);
    engine.navigationFailed(first, {false, QStringLiteral("Could not connect to the server.")});
    ASSERT_TRUE(h.session->hasFailure());
    EXPECT_EQ(h.draft.actionSymbol(), "arrow.clockwise");
    EXPECT_EQ(h.draft.actionHelp(), "Reload (Ctrl+Shift+R)");
    h.port->calls.clear();
    h.draft.reloadOrStop();
    EXPECT_EQ(h.port->calls, QStringList{QStringLiteral("reload")});
    EXPECT_FALSE(h.session->hasFailure()) << "the notice goes at once";

    // Loading: Stop; the stopped navigation's late failure is stale.
    const WebNavigation reload = h.port->minted;
    engine.navigationStarted(reload);
    h.port->loading = true;
    engine.loadingChanged();
    EXPECT_EQ(h.draft.actionSymbol(), "stop.circle");
    EXPECT_EQ(h.draft.actionHelp(), "Stop loading");
    EXPECT_EQ(h.draft.statusSymbol(), "arrow.triangle.2.circlepath");
    h.port->calls.clear();
    h.draft.reloadOrStop();
    EXPECT_EQ(h.port->calls, QStringList{QStringLiteral("stop")});
    EXPECT_TRUE(h.draft.isLoading()) << "Stop shows until the web view reports the load has ended";
    engine.navigationFailed(reload, {false, QStringLiteral("The request timed out.")});
    h.port->loading = false;
    engine.loadingChanged();
    EXPECT_FALSE(h.session->hasFailure()) << h.session->failureText().toStdString();
    EXPECT_EQ(h.draft.actionSymbol(), "arrow.clockwise");
    EXPECT_EQ(h.draft.statusSymbol(), "globe");
}
