// The overlay over the pane area through the window's state, navigation and body, over a
// real workspace store and store of live panes: an overlay whose condition fails goes at
// once, so the workspace route never stays blank.
#include "ContentBodyStack.h"

#include "app/HomeOverride.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "panes/store/SessionStore.h"
#include "ui/window/content/SessionStorePanes.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

class ContentOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        FolderAccess::release();
        defaults = std::make_unique<Preferences>(home.root() + QStringLiteral("/defaults.json"));
        defaults->setText(QStringLiteral("qvone.workMode"), QStringLiteral("code"));
        workspaces = std::make_unique<WorkspaceStore>(home.root() + "/data");
        auto stack = test::ContentBodyStack::build({defaults.get(), workspaces.get(), &panes, &paneStore});
        content = std::move(stack.content);
        nav = std::move(stack.nav);
        body = std::move(stack.body);
        nav->applyStoredWorkMode();
    }
    QString folder(const QString& name)
    {
        const QString path = home.home() + "/" + name;
        QDir().mkpath(path);
        return path;
    }
    HandoffDraft draftFor(const QString& workspacePath)
    {
        HandoffDraft draft;
        draft.id = QUuid::createUuid();
        draft.sourcePaneID = QUuid::createUuid();
        draft.workspaceID = workspacePath;
        draft.transcript = QStringLiteral("user: fix the build");
        return draft;
    }
    void removeAllWorkspaces() { workspaces->setWorkspaces({}); }
    // The code area is back, with nothing over it.
    void expectCodeAreaShown()
    {
        EXPECT_FALSE(content->overlay().has_value());
        EXPECT_FALSE(panes.handoffDraft().has_value()) << "a stale draft goes with its overlay";
        EXPECT_EQ(body->layerName(), QStringLiteral("routeContent"));
        EXPECT_TRUE(body->overlayIsInactive());
        EXPECT_TRUE(body->codeShown());
        EXPECT_EQ(body->launchWizard(), nullptr);
        EXPECT_EQ(body->handoff(), nullptr);
    }

    HomeOverride home;
    SessionStore panes;
    SessionStorePanes paneStore{panes};
    std::unique_ptr<Preferences> defaults;
    std::unique_ptr<WorkspaceStore> workspaces;
    std::unique_ptr<ContentView> content;
    std::unique_ptr<ContentViewNavigation> nav;
    std::unique_ptr<ContentBody> body;
};

TEST_F(ContentOverlay, TheWizardShowsOverItsWorkspaceAndGoesWithTheLastWorkspace)
{
    const QString api = folder("api");
    workspaces->add(api);
    content->openLaunchWizard(api);
    EXPECT_EQ(body->layerName(), QStringLiteral("launchWizard"));
    EXPECT_FALSE(body->codeShown());
    EXPECT_NE(body->launchWizard(), nullptr);

    removeAllWorkspaces();
    expectCodeAreaShown();

    // With no workspace at all the wizard never stays set.
    content->openLaunchWizard(api);
    expectCodeAreaShown();
}

TEST_F(ContentOverlay, TheHandoffGoesWhenItsDraftOrItsWorkspaceIsGone)
{
    const QString api = folder("api");
    const QString web = folder("web");
    workspaces->add(api);
    workspaces->add(web);

    panes.setHandoffDraft(draftFor(api));
    EXPECT_EQ(content->overlayName(), QStringLiteral("handoff")) << "a published draft shows the hand-off";
    EXPECT_EQ(body->layerName(), QStringLiteral("handoff"));
    EXPECT_FALSE(body->codeShown());
    panes.setHandoffDraft(std::nullopt);
    expectCodeAreaShown();

    panes.setHandoffDraft(draftFor(web));
    ASSERT_EQ(body->layerName(), QStringLiteral("handoff"));
    workspaces->setWorkspaces({workspaces->workspaces().first()});
    expectCodeAreaShown();

    // A draft for a folder that is no workspace is dropped at once.
    panes.setHandoffDraft(draftFor(folder("elsewhere")));
    expectCodeAreaShown();
}

// Only a failing condition closes: the editor needs none, and a shown wizard or hand-off
// stays while another workspace is selected.
TEST_F(ContentOverlay, OverlaysThatCanShowStay)
{
    const QString api = folder("api");
    const QString web = folder("web");
    workspaces->add(api);
    workspaces->add(web);
    content->openLaunchWizard(api);
    content->setSelectedWorkspaceID(web);
    EXPECT_EQ(body->layerName(), QStringLiteral("launchWizard"));
    content->closeOverlay();

    removeAllWorkspaces();
    content->openAgentEditor(AgentEditorTarget::newProfile());
    EXPECT_EQ(body->layerName(), QStringLiteral("agentEditor"));
    EXPECT_TRUE(content->overlay().has_value());
}

} // namespace
