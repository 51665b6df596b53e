// The settings page's values and actions over a temp preferences file and the window state.
#include "ContentBodyStack.h"

#include "app/HomeOverride.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "notifications/AppNotificationStore.h"
#include "notifications/NotificationSoundPlaying.h"
#include "ui/window/layout/SettingsSurface.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Stands in for the real sound player: it makes no noise and only counts calls, so a test can tell
// how often the surface asked for the bell.
struct CountingBell final : NotificationSoundPlaying {
    int plays = 0;
    void play() override { ++plays; }
};

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first test opens this same path a second time, so the two spellings must stay equal.
        defaults = std::make_unique<Preferences>(home.root() + QStringLiteral("/defaults.json"));
        workspaces = std::make_unique<WorkspaceStore>(home.root() + "/data");
        auto stack = test::ContentBodyStack::build({defaults.get(), workspaces.get()});
        // The parts are moved into the fixture because the local stack ends with SetUp, while the
        // surface keeps using the content by raw pointer.
        content = std::move(stack.content);
        nav = std::move(stack.nav);
        body = std::move(stack.body);
        SettingsSurface::Environment env;
        env.content = content.get();
        env.defaults = defaults.get();
        env.sound = &bell;
        surface = std::make_unique<SettingsSurface>(env);
    }

    // Declaration order matters: members are destroyed in reverse, so the surface goes first and
    // the content, preferences and bell it was given by raw pointer go after it.
    HomeOverride home;
    CountingBell bell;
    std::unique_ptr<Preferences> defaults;
    std::unique_ptr<WorkspaceStore> workspaces;
    std::unique_ptr<ContentView> content;
    std::unique_ptr<ContentViewNavigation> nav;
    std::unique_ptr<ContentBody> body;
    std::unique_ptr<SettingsSurface> surface;
};

TEST_F(Settings, TheSixSettingsReadTheirDefaultsAndWriteWhereOthersReadThem)
{
    EXPECT_EQ(surface->appearanceRaw(), QStringLiteral("dark"));
    EXPECT_FALSE(surface->macOSNotificationsEnabled());
    EXPECT_TRUE(surface->finishSoundEnabled());
    EXPECT_TRUE(surface->inputRequestsEnabled());
    EXPECT_TRUE(surface->dictationCuesEnabled());
    EXPECT_TRUE(surface->agentMessagingEnabled());
    EXPECT_FALSE(surface->fnPushToTalkEnabled()) << "no notch island yet: push-to-talk is off";
    EXPECT_FALSE(surface->fnAccessibilityReady());

    int changes = 0;
    // Each of the six setters below moves its value off the default checked above (dark to light,
    // banners off to on, the other four on to off), so six signals are expected, one per change.
    QObject::connect(surface.get(), &SettingsSurface::settingsChanged, [&] { ++changes; });
    surface->setAppearanceRaw(QStringLiteral("light"));
    surface->setMacOSNotificationsEnabled(true);
    surface->setFinishSoundEnabled(false);
    surface->setInputRequestsEnabled(false);
    surface->setDictationCuesEnabled(false);
    surface->setAgentMessagingEnabled(false);
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(content->appearanceRaw(), QStringLiteral("light"));
    // A second Preferences on the same path holds none of the first one's memory, so these checks
    // depend on the setters having reached the file by now.
    Preferences reread(home.root() + QStringLiteral("/defaults.json"));
    EXPECT_EQ(reread.boolValue(AppNotificationStore::bannersKey), true);
    EXPECT_EQ(reread.boolValue(AppNotificationStore::finishSoundKey), false);
    EXPECT_EQ(reread.boolValue(AppNotificationStore::inputRequestsKey), false);
    EXPECT_EQ(reread.boolValue(QStringLiteral("qvone.dictationCues")), false);
    EXPECT_EQ(reread.boolValue(QStringLiteral("qvone.agentMessaging")), false);
}

TEST_F(Settings, BackReturnsToThePageSettingsCameFrom)
{
    content->setRoute(AppRoute::to(AppDestination::routines));
    content->openSettings();
    EXPECT_EQ(body->routeContentName(), QStringLiteral("settings"));
    surface->back();
    EXPECT_EQ(content->route(), AppRoute::to(AppDestination::routines));
    EXPECT_EQ(body->routeContentName(), QStringLiteral("destination"));

    // Opened again from settings itself, the way back is still the page.
    content->openSettings();
    // This call runs while the route is already settings. If it recorded the current route as the
    // way back, back() would land on settings again instead of routines.
    content->openSettings();
    surface->back();
    EXPECT_EQ(content->route(), AppRoute::to(AppDestination::routines));
}

TEST_F(Settings, TheSampleBellRingsOnEveryPressAndFnSetupOpensTheSheet)
{
    surface->playSampleSound();
    surface->playSampleSound();
    EXPECT_EQ(bell.plays, 2) << "a press while it rings starts it again";
    surface->openFnSetup();
    EXPECT_TRUE(content->showFnSetup());

    // The sound is left unset here, while content and preferences are shared with the fixture's
    // surface.
    SettingsSurface::Environment silent;
    silent.content = content.get();
    silent.defaults = defaults.get();
    SettingsSurface quiet(silent);
    quiet.playSampleSound(); // no bell loaded: nothing
    quiet.toggleNotch();
    // Asking for push-to-talk does not turn it on: the getter still answers false, as it does by
    // default in the first test.
    quiet.setFnPushToTalk(true);
    EXPECT_FALSE(quiet.fnPushToTalkEnabled());
}

} // namespace
