#include "panes/browser/FakeWebViewPort.h"
#include "panes/canvas/BrowserPaneModel.h"
#include "panes/store/SessionStore.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::FakeWebViewPort;

namespace {

// A browser pane in a store whose web views are fakes, recording what the desktop and the
// clipboard are handed.
struct BrowserCell {
    BrowserCell()
    {
        workspace.path = QStringLiteral("/work/site");
        SessionStoreServices services;
        services.browsers = qv::test::fakeWebViews(made);
        services.browsers.openExternally = [this](const QUrl& url) { opened << url.toString(); };
        services.browsers.copyText = [this](const QString& text) { copied << text; };
        store = std::make_unique<SessionStore>(std::nullopt, std::move(services));
        browser = store->openBrowser(SplitAxis::vertical, workspace);
        port = made.value(0);
        model.setStore(store.get());
        model.setWorkspace(workspace);
        model.setSession(browser);
    }

    ContextMenuItem row(const QString& title) const
    {
        for (const auto& section : model.overflow()->spec().sections)
            for (const ContextMenuItem& item : section)
                if (item.title == title)
                    return item;
        ADD_FAILURE() << "no row " << title.toStdString();
        return {};
    }

    QList<FakeWebViewPort*> made;
    FakeWebViewPort* port = nullptr;
    QStringList opened;
    QStringList copied;
    Workspace workspace;
    std::unique_ptr<SessionStore> store;
    BrowserSession* browser = nullptr;
    BrowserPaneModel model;
};

QStringList titlesOf(const ContextMenuSpec& spec)
{
    QStringList rows;
    for (const auto& section : spec.sections) {
        if (!rows.isEmpty())
            rows << QStringLiteral("|");
        for (const ContextMenuItem& item : section)
            rows << item.title;
    }
    return rows;
}

} // namespace

TEST(BrowserPaneModel, TheMenuFollowsThePageAndItsRowsActOnTheSession)
{
    BrowserCell cell;
    ASSERT_TRUE(cell.port);
    EXPECT_EQ(titlesOf(cell.model.overflow()->spec()),
              (QStringList{"Split Right", "Split Down", "|", "Swap with Previous Pane", "Swap with Next Pane", "|",
                           "Reload", "Copy Address", "Open in Browser", "|", "Close Pane"}));
    EXPECT_EQ(cell.row(QStringLiteral("Reload")).shortcut, QStringLiteral("Ctrl+Shift+R"));
    EXPECT_EQ(cell.row(QStringLiteral("Close Pane")).shortcut, QStringLiteral("Ctrl+Shift+W"));
    EXPECT_EQ(cell.row(QStringLiteral("Close Pane")).role, ContextMenuItem::Role::destructive);
    EXPECT_EQ(cell.model.overflow()->spec().header->title, "Browser");
    EXPECT_EQ(cell.model.overflow()->spec().header->subtitle, QStringLiteral("/work/site"));

    // Copy and open do nothing while there is no address.
    cell.row(QStringLiteral("Copy Address")).action();
    cell.row(QStringLiteral("Open in Browser")).action();
    EXPECT_TRUE(cell.copied.isEmpty());
    EXPECT_TRUE(cell.opened.isEmpty());

    // After a load the menu names the page by its title and its address.
    cell.model.go(QStringLiteral("localhost:3000/app"));
    cell.port->pageTitle = QStringLiteral("The App");
    cell.port->client->pageTitleChanged();
    EXPECT_EQ(cell.model.overflow()->spec().header->title, "The App");
    EXPECT_EQ(cell.model.overflow()->spec().header->subtitle, QStringLiteral("localhost:3000/app"));
    cell.row(QStringLiteral("Copy Address")).action();
    cell.row(QStringLiteral("Open in Browser")).action();
    EXPECT_EQ(cell.copied, QStringList{"http://localhost:3000/app"});
    EXPECT_EQ(cell.opened, QStringList{"http://localhost:3000/app"});

    // Reload after a failure clears it before the new navigation starts.
    const WebNavigation first = cell.port->minted;
    cell.port->client->navigationFailed(first, {false, QStringLiteral("Could not connect to the server.")});
    ASSERT_TRUE(cell.browser->hasFailure());
    cell.port->calls.clear();
    cell.row(QStringLiteral("Reload")).action();
    EXPECT_FALSE(cell.browser->hasFailure());
    EXPECT_EQ(cell.port->calls, QStringList{"reload"});
}

TEST(BrowserPaneModel, TheStartScreenLoadsOnlyWhatResolvesAndOffersTheMakersSite)
{
    BrowserCell cell;
    for (const QString& nothing : {QString(), QStringLiteral("   ")}) {
        cell.model.go(nothing);
        EXPECT_TRUE(cell.browser->isBlank());
    }
    EXPECT_TRUE(cell.port->calls.isEmpty());

    const QVariantList links = cell.model.quickLinks();
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0].toMap().value("target").toString(), "http://localhost:3000");
    EXPECT_EQ(links[1].toMap().value("label").toString(), "localhost:3001");
    const QUrl site(links[2].toMap().value("target").toString());
    EXPECT_EQ(site.scheme(), "https");
    EXPECT_EQ(links[2].toMap().value("label").toString(), site.host());

    cell.model.go(links[0].toMap().value("target").toString());
    EXPECT_FALSE(cell.browser->isBlank());
    EXPECT_EQ(cell.port->calls, QStringList{"load http://localhost:3000"});
}

TEST(BrowserPaneModel, ANewPaneFromAFullscreenPaneLeavesFullscreenFirst)
{
    BrowserCell cell;
    int toggles = 0;
    QObject::connect(&cell.model, &PaneCellModel::toggleFullscreenRequested, [&] { ++toggles; });
    EXPECT_FALSE(cell.model.newPane()->menu().onBeforeCreate);
    cell.model.setFullscreen(true);
    ASSERT_TRUE(cell.model.newPane()->menu().onBeforeCreate);
    cell.model.newPane()->menu().onBeforeCreate();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(cell.model.newPane()->menu().anchorPaneID, cell.browser->id());
}
