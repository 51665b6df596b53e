/*
 * Runs the application's real QML window on objects built by hand and checks what a user can see
 * and do with it, from frame, chords and menus to the quit question, folder dialog and start-up
 * cover. The window tests go through launch(), which connects account, root view and shell, loads
 * the QML and waits until the window is exposed. They then send clicks and keys and read the
 * result from preferences, models or items found by object name. The preferences file in a
 * temporary folder is both input and output, so whatever must affect start-up is written before
 * launch(). The tests of the menu's contents and the update command need no window and work on the
 * models directly.
 */
#include "app/AppShell.h"
#include "base/Preferences.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/NewItemResponder.h"
#include "app/shell/ZoomCommands.h"
#include "app/AppMenu.h"
#include "chat/ChatMediaActions.h"
#include "panes/area/QuitConfirmation.h"
#include "panes/launch/RoutineLaunchOverlayModel.h"
#include "support/ViewHarness.h"
#include "terminal/session/ManualTimerSource.h"
#include "ui/kit/ControlStyle.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/ContextMenuState.h"
#include "ui/kit/Palette.h"
#include "account/AuthStore.h"
#include "support/MemoryCredentialStore.h"
#include "account/CreditStore.h"
#include "account/SignInSheetModel.h"
#include "ui/window/RootView.h"
#include "ui/window/WindowChromeConfigurator.h"
#include "ui/window/WindowFrameFit.h"
#include "ui/sidebar/QuickFolderChooser.h"
#include "ui/kit/Fonts.h"
#include "ui/window/content/ContentView.h"
#include "ui/window/layout/SignedInContent.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QAccessible>
#include <functional>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Static QML plugins must be named in the executable or the linker may leave them out. The App
// module holds the Main.qml that launch() loads, and a missing import here would show up as an
// empty list of root objects.
Q_IMPORT_QML_PLUGIN(Qv_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_SidebarPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneAreaPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneCanvasPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Qv_TerminalHostPlugin)
Q_IMPORT_QML_PLUGIN(Qv_LaunchPlugin)

using namespace qv;

namespace {

// The real Main.qml with the shell objects behind it, as the program entry builds them.
struct MainWindowLaunch : ::testing::Test {
    // The order of these members is their lifetime. The folder outlives the preferences stored in
    // it, and the preferences outlive the objects that keep a reference or pointer to them.
    QTemporaryDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("preferences.json"))};
    NewItemResponder responder;
    NewItemCommands newItem{responder};
    ZoomSetting zoom{defaults};
    ZoomCommands zoomCommands{defaults};
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<AuthStore> auth;
    CreditStore credits;
    std::unique_ptr<RootView> rootView;
    QuickFolderChooser folderChooser;
    // The build flavour, and the start-up cover's clock in the performance flavour.
    AppFlavor flavor = AppFlavor::standard;
    // This clock moves when a test calls advance(), so real waiting does not end the cover.
    test::ManualTimerSource coverClock;
    // Declared after the objects that the QML is bound to, so the engine and its window are
    // destroyed first.
    QQmlApplicationEngine engine;
    // Owned by the engine as its root object; the fixture must not delete it.
    QQuickWindow* window = nullptr;

    // Launches with the account restored in the given phase (signed in at once unless told),
    // or with a restore that never ends.
    void launch(std::optional<AuthStore::Phase> restoredAs = AuthStore::Phase::signedIn)
    {
        // The delegate gets an environment without side effects: no updater and nothing to release
        // on quitting.
        AppDelegate::Environment env;
        env.defaults = &defaults;
        env.updaterEnabled = false;
        env.sleep = [](std::chrono::milliseconds, std::function<void()>) { return std::function<void()>([] {}); };
        env.releaseFolderGrants = [] {};
        delegate = std::make_unique<AppDelegate>(env);
        shell = std::make_unique<AppShell>(&newItem, &zoom, &zoomCommands, delegate.get());
        // Credentials stay in memory and both service URLs point at this machine, so a test
        // neither reads the user's stored account nor reaches a real server.
        AuthStoreEnvironment authEnv;
        authEnv.store = std::make_shared<test::MemoryCredentialStore>();
        authEnv.api = AuthAPI(AuthEnvironment{QUrl(QStringLiteral("http://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))});
        auth = std::make_unique<AuthStore>(std::move(authEnv));
        RootView::Environment rootEnv;
        rootEnv.auth = auth.get();
        rootEnv.credits = &credits;
        rootEnv.defaults = &defaults;
        rootEnv.flavor = flavor;
        rootEnv.coverTimers = &coverClock;
        // Setting the phase directly takes the place of a real restore. With no phase given the
        // function does nothing, and the account stays in its initial restoring state for as long
        // as the test runs.
        rootEnv.restoreAccount = [this, restoredAs] {
            if (restoredAs)
                auth->setPhase(*restoredAs);
        };
        // The signed-in surface's body, as the app builds it.
        rootEnv.makeSurfaceContent = [](AppSession& session, ContentView& content) -> std::unique_ptr<QObject> {
            return std::make_unique<SignedInContent>(session, content);
        };
        rootView = std::make_unique<RootView>(rootEnv);
        // Root view, folder chooser, shell instance and frame store are all put in place before
        // the engine loads the QML, because the window is created and shown during that load.
        shell->setRootView(rootView.get());
        shell->setFolderChooser(&folderChooser);
        AppShell::setInstance(shell.get());
        // The store is shared through a static pointer to this fixture's preferences. It must be
        // set before the window exists for a stored frame to be used, and TearDown clears it
        // before the preferences are destroyed.
        WindowChromeConfigurator::setFrameStore(&defaults);
        applyControlStyle();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Qv/App/Main.qml")));
        // load() returns nothing; a QML error shows as an empty list of root objects.
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_TRUE(window);
        // Key chords are meant for the active window, so activation is requested before a test
        // starts typing. Waiting for exposure makes sure that clicks and grabs meet a window that
        // is on screen.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Until the zoom is first changed no value is stored, and that counts as 1.0.
    double storedZoom() const { return defaults.numberValue(QStringLiteral("qvone.zoom")).value_or(1.0); }

    // Searches the item tree, which also holds the items a Repeater made.
    static QQuickItem* findItem(QQuickItem* item, const QString& name)
    {
        // The search goes depth first and returns the first match, so a name used twice gives the
        // earlier item. Hidden items are found as well, which is why tests check visibility
        // separately.
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findItem(child, name))
                return found;
        return nullptr;
    }
    template <typename T = QQuickItem>
    T* find(const char* name) const { return qobject_cast<T*>(findItem(window->contentItem(), QString::fromLatin1(name))); }
    QPoint centreOf(const char* name) const
    {
        // The result is in window coordinates, as the mouse functions expect. A missing item gives
        // (0, 0).
        QQuickItem* item = find(name);
        return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint();
    }
    WindowChromeConfigurator* chrome() const
    {
        // The configurator is reached through the QML item that holds it, so the test sees the
        // same object as the window. The result is null if the item is missing.
        QObject* chromeItem = find<QObject>("windowChrome");
        return chromeItem ? chromeItem->property("configurator").value<WindowChromeConfigurator*>() : nullptr;
    }
    void TearDown() override { WindowChromeConfigurator::setFrameStore(nullptr); }
    void settle(int ms) { QTest::qWait(ms); }
    void shot(const QString& name) { test::ViewHarness::saveImage(window->grabWindow(), name); }
};

struct MainWindow : MainWindowLaunch {
    // A fatal failure inside launch() counts as a failure of SetUp, and GoogleTest then skips the
    // test body, so tests on this fixture may use window without checking it.
    void SetUp() override { launch(); }
};

constexpr auto kCommand = Qt::ControlModifier | Qt::ShiftModifier;

} // namespace

TEST_F(MainWindow, IsAFramelessWindowOfTheDefaultSizeTitledByFlavour)
{
    EXPECT_EQ(window->size(), QSize(1320, 820));
    // No frame is stored in the fresh preferences, so this is the placement of a first launch:
    // centred in the screen's available area.
    EXPECT_EQ(window->geometry().center(), window->screen()->availableGeometry().center());
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    // The expected title comes from AppFlavor::current(), not from the fixture's flavor member.
    EXPECT_EQ(window->title(), AppFlavor::current().windowTitle());
}

TEST_F(MainWindow, KeepsItsFrameForTheNextLaunch)
{
    const QRect moved(200, 150, 1100, 760);
    window->setGeometry(moved);
    // Stored after the move settles; a slow (instrumented) build takes longer to get there.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // The stored text is compared with the geometry the window has at that moment, not with
        // the requested one, since the window system may adjust a move.
        return defaults.textValue(WindowChromeConfigurator::kFrameKey) == encodeWindowFrame(window->geometry());
    }, 5000)) << defaults.textValue(WindowChromeConfigurator::kFrameKey).value_or(QString()).toStdString();
}

TEST_F(MainWindowLaunch, AFrameStoredOnAMonitorThatIsGoneComesBackInside)
{
    // The text is x, y, width and height. It has to be stored before launch(), which is why this
    // test uses the fixture that does not launch by itself.
    defaults.setText(WindowChromeConfigurator::kFrameKey, QStringLiteral("3400,1500,1100,760"));
    launch();
    const QRect area = window->screen()->availableGeometry();
    // The size is kept and only the position gives way, as 1100 by 760 is expected to fit the
    // screen.
    EXPECT_EQ(window->size(), QSize(1100, 760));
    EXPECT_TRUE(area.contains(window->geometry())) << window->geometry().x() << "," << window->geometry().y();
    // The title bar and its buttons are reachable.
    ASSERT_TRUE(chrome());
    // The buttons report their positions relative to the window, so each one is mapped to the
    // screen before it is compared with the available area.
    for (const QVariant& button : chrome()->buttons()) {
        const QPointF at(button.toMap().value(QStringLiteral("x")).toDouble(), button.toMap().value(QStringLiteral("y")).toDouble());
        EXPECT_TRUE(area.contains(window->mapToGlobal(at.toPoint())));
    }
}

TEST_F(MainWindow, ZoomChordsStepClampAndReset)
{
    // Plus and Equal both zoom in, since the two share a key on many keyboards. A step multiplies
    // by 1.1, so two steps give 1.21 and one step back divides to 1.1 again. The small tolerance
    // absorbs rounding.
    QTest::keyClick(window, Qt::Key_Plus, kCommand);
    EXPECT_NEAR(storedZoom(), 1.1, 1e-12);
    QTest::keyClick(window, Qt::Key_Equal, kCommand);
    EXPECT_NEAR(storedZoom(), 1.21, 1e-12);
    QTest::keyClick(window, Qt::Key_Minus, kCommand);
    EXPECT_NEAR(storedZoom(), 1.1, 1e-12);
    QTest::keyClick(window, Qt::Key_0, kCommand);
    EXPECT_EQ(storedZoom(), 1.0);
    // Five steps down from 1.0 give about 0.62 and the sixth would give about 0.56, so the lower
    // limit of 0.6 is reached there and the remaining presses change nothing. The limit is stored
    // exactly, hence the comparison without tolerance.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(window, Qt::Key_Minus, kCommand);
    EXPECT_EQ(storedZoom(), 0.6);

    // Plain Ctrl chords stay with the panes.
    QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier);
    // A reset would have stored 1.0, so the unchanged 0.6 proves that the chord without Shift was
    // not taken.
    EXPECT_EQ(storedZoom(), 0.6);
}

// The title bar of the signed-in window drives the window's state: the toggle switches the
// stored work mode and the sidebar toggle hides the sidebar; a mode stored elsewhere moves
// the toggle.
TEST_F(MainWindow, TheTitleBarDrivesTheContentState)
{
    // The start-up splash lies over the window at first; the wait lets it finish before the title
    // bar is used.
    settle(900);
    ASSERT_EQ(rootView->screen(), QStringLiteral("signedIn"));
    ContentView* content = rootView->content();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->workMode(), WorkMode::agent);

    // The toggle answers a click once the window has drawn it where it stays.
    QQuickItem* codeMode = find("performance.mode.code");
    ASSERT_TRUE(codeMode);
    // An item can exist before it has been laid out. With no width yet, its computed centre would
    // lie in the wrong place and the click would miss.
    ASSERT_TRUE(QTest::qWaitFor([&] { return codeMode->isVisible() && codeMode->width() > 0 && window->isExposed(); }, 5000));
    QTest::qWait(200);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf("performance.mode.code"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return content->workMode() == WorkMode::code; }, 3000));
    EXPECT_EQ(defaults.textValue(QStringLiteral("qvone.workMode")), QStringLiteral("code"));
    EXPECT_EQ(content->route(), AppRoute::make(AppRoute::workspace));

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf("sidebarToggle"));
    EXPECT_FALSE(content->isSidebarVisible());
    settle(300);
    shot(QStringLiteral("window-title-bar-content-code"));

    // Here the preference is written directly, as another part of the app would do it. Title bar
    // and route are read without a wait, so both must follow the change at once.
    defaults.setText(QStringLiteral("qvone.workMode"), QStringLiteral("chat"));
    EXPECT_EQ(find<QObject>("titleBar")->property("workMode").toString(), QStringLiteral("chat"));
    EXPECT_EQ(content->route(), AppRoute::make(AppRoute::chat));
}

TEST_F(MainWindow, NewItemChordFollowsTheResponder)
{
    QSignalSpy performed(&newItem, &NewItemCommands::performRequested);
    QTest::keyClick(window, Qt::Key_N, kCommand);
    EXPECT_EQ(performed.count(), 0); // disabled: nothing happens

    // The responder supplies the title and whether the command is enabled; from here on the same
    // chord emits the request once per press.
    responder.update(QStringLiteral("New Chat"), true);
    QTest::keyClick(window, Qt::Key_N, kCommand);
    EXPECT_EQ(performed.count(), 1);
    EXPECT_EQ(engine.rootObjects().size(), 1); // never a second window
}

namespace {

// What the title area's menu is built from, on preferences of its own.
struct MenuRig {
    // The member order matters beyond lifetime: the first menu test unpacks this struct with a
    // structured binding, which assigns names by position.
    QTemporaryDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("preferences.json"))};
    NewItemResponder responder;
    NewItemCommands newItem{responder};
    ZoomCommands zoom{defaults};
    // The controller starts unarmed, which is why its menu row is disabled until a test calls
    // setArmed(true).
    UpdateController updater{false, AppFlavor::standard};
};

} // namespace

TEST(AppMenu, ListsTheMenuBarCommandsWithTheirChordsAndActs)
{
    MenuRig rig;
    // The binding is a reference, so the names refer to the rig's own members. It must list all
    // six in declaration order; adding or moving a member means changing this line too.
    auto& [dir, defaults, responder, newItem, zoom, updater] = rig;
    QSignalSpy performed(&newItem, &NewItemCommands::performRequested);
    QSignalSpy checks(&updater, &UpdateController::checkRequested);

    // The spec is a snapshot: titles and enabled flags are taken when it is built, so it is built
    // again below after the responder and the updater change.
    ContextMenuSpec spec = AppMenu::spec(newItem, updater, zoom);
    QStringList titles, chords;
    QList<bool> enabled;
    for (const auto& item : spec.flatItems()) {
        titles << item.title;
        chords << item.shortcut.value_or(QString());
        enabled << item.isEnabled;
    }
    EXPECT_EQ(titles, (QStringList{"New Terminal", "Check for Updates…", "Zoom In", "Zoom Out", "Actual Size"}));
    EXPECT_EQ(chords, (QStringList{"Ctrl+Shift+N", "", "Ctrl+Shift++", "Ctrl+Shift+-", "Ctrl+Shift+0"}));
    EXPECT_EQ(enabled, (QList<bool>{false, false, true, true, true})) << "nothing to create, updates not armed";
    EXPECT_EQ(spec.sections.size(), 3);

    // The actions run without regard to isEnabled, which shows that the commands guard themselves
    // and do not depend on the menu to hold back a click. The zoom goes to 1.1, back to about 1.0
    // and is then reset to exactly 1.0.
    for (const auto& item : spec.flatItems())
        item.action();
    EXPECT_EQ(performed.count(), 0) << "a disabled New item posts nothing";
    EXPECT_EQ(checks.count(), 0);
    EXPECT_EQ(defaults.numberValue(QStringLiteral("qvone.zoom")), 1.0) << "in, out, then actual size";

    responder.update(QStringLiteral("New Chat"), true);
    updater.setArmed(true);
    spec = AppMenu::spec(newItem, updater, zoom);
    EXPECT_EQ(spec.flatItems()[0].title, QStringLiteral("New Chat"));
    EXPECT_TRUE(spec.flatItems()[0].isEnabled);
    EXPECT_TRUE(spec.flatItems()[1].isEnabled);
    spec.flatItems()[0].action();
    spec.flatItems()[1].action();
    spec.flatItems()[2].action();
    EXPECT_EQ(performed.count(), 1);
    EXPECT_EQ(checks.count(), 1);
    EXPECT_NEAR(defaults.numberValue(QStringLiteral("qvone.zoom")).value_or(0), 1.1, 1e-12);
}

// Signing in stays optional: the menu offers it only while signed out, and signing out
// only while signed in; neither shows while the account is restoring or a sign-in runs.
TEST(AppMenu, OffersSignInOrSignOutByTheAccountsPhase)
{
    MenuRig rig;
    auto memory = std::make_shared<test::MemoryCredentialStore>();
    AuthStoreEnvironment env;
    env.store = memory;
    env.api = AuthAPI(AuthEnvironment{QUrl(QStringLiteral("http://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))});
    AuthStore auth(env);
    // The menu is rebuilt on each call to pick up the current phase. The first five rows are the
    // fixed commands checked in the previous test; what follows them belongs to the account.
    const auto accountRows = [&] {
        QStringList titles;
        for (const auto& item : AppMenu::spec(rig.newItem, rig.updater, rig.zoom, &auth).flatItems())
            titles << item.title;
        return titles.mid(5);
    };
    EXPECT_EQ(accountRows(), QStringList()) << "restoring";
    auth.setPhase(AuthStore::Phase::signedOut);
    ASSERT_EQ(accountRows(), QStringList{"Sign In…"});
    // The account row comes last in the menu, so constLast() picks it. With no sheet passed in,
    // its action starts signing in directly.
    AppMenu::spec(rig.newItem, rig.updater, rig.zoom, &auth).flatItems().constLast().action();
    EXPECT_EQ(auth.phase(), AuthStore::Phase::signingIn);
    EXPECT_EQ(accountRows(), QStringList()) << "while it runs";
    // Cancelling returns the account to signed out, without which the menu would not offer the row
    // used next.
    auth.cancelSignIn();
    SignInSheetModel sheet(&auth);
    AppMenu::spec(rig.newItem, rig.updater, rig.zoom, &auth, &sheet).flatItems().constLast().action();
    EXPECT_TRUE(sheet.shown()) << "with a sheet, the sheet opens";
    EXPECT_EQ(auth.phase(), AuthStore::Phase::signedOut) << "and the click there signs in";
    sheet.setShown(false);

    // A session put in by hand, with a time one hour ahead so that it is current while the test
    // runs.
    auth.beginSession({{QStringLiteral("u1"), QStringLiteral("a@example.com"), true, {}}, QStringLiteral("at"),
                       QDateTime::currentDateTimeUtc().addSecs(3600), QStringLiteral("rt"), QStringLiteral("fp")});
    ASSERT_EQ(accountRows(), QStringList{"Sign Out"});
    AppMenu::spec(rig.newItem, rig.updater, rig.zoom, &auth).flatItems().constLast().action();
    EXPECT_EQ(auth.phase(), AuthStore::Phase::signedOut);
    // Signing out must clear the stored credentials as well as the phase, or the next start could
    // restore the account.
    EXPECT_FALSE(memory->stored);
}

TEST(UpdateCommand, TitleAndEnablingFollowTheState)
{
    using S = UpdateController::State;
    UpdateController updater{false, AppFlavor::standard};
    struct Case {
        bool armed;
        S state;
        const char* title;
        bool enabled;
    };
    // A check can start only when the updater is armed and either idle or failed. A failed check
    // may therefore be repeated, while a running check, a download or an update ready to install
    // disables the command.
    const Case cases[] = {
        {false, S::idle, "Check for Updates…", false},      {true, S::idle, "Check for Updates…", true},
        {true, S::failed, "Check for Updates…", true},      {true, S::checking, "Check for Updates…", false},
        {true, S::downloading, "Check for Updates…", false}, {true, S::readyToInstall, "Update to 2.1…", false},
    };
    for (const Case& c : cases) {
        updater.setArmed(c.armed);
        // The version is passed in for each state, but it appears in the title only once the
        // update is ready to install.
        updater.setState(c.state, QStringLiteral("2.1"));
        EXPECT_EQ(updater.commandTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(updater.canCheckForUpdates(), c.enabled) << c.title;
        // The call reports whether a check was accepted and has to agree with
        // canCheckForUpdates(). It comes last in the loop because it may change the state; the
        // next case sets both inputs afresh.
        EXPECT_EQ(updater.checkForUpdates(), c.enabled);
    }
}

TEST_F(MainWindow, TheMenuButtonOpensTheAppMenuAndItsEntriesAct)
{
    settle(800); // the launch overlay has gone
    // The presenter is shared by the whole process, so a menu left open would carry over into
    // later steps or tests. That is why the test dismisses it wherever a click does not close it.
    ContextMenuPresenter& presenter = ContextMenuPresenter::shared();
    const auto row = [&](int index) {
        // Row frames are relative to the menu, so the menu's own top left corner is added to get
        // window coordinates. The state is filled in while the menu is open, so call this after
        // opening it.
        return (presenter.state()->frames().value(index).center() + presenter.placement().frame.topLeft()).toPoint();
    };
    const auto choose = [&](int index) {
        // One full round: open the menu, click a row and expect the menu to close by itself. It
        // suits enabled rows; the disabled one is clicked by hand at the end.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf("appMenuButton"));
        settle(250);
        EXPECT_TRUE(presenter.isOpen());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, row(index));
        settle(200);
        EXPECT_FALSE(presenter.isOpen());
    };
    QSignalSpy performed(&newItem, &NewItemCommands::performRequested);
    responder.update(QStringLiteral("New Chat"), true);

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf("appMenuButton"));
    settle(250);
    ASSERT_TRUE(presenter.isOpen());
    // Hung from the button: right-aligned with it, just below it.
    QQuickItem* button = find("appMenuButton");
    const QRectF buttonRect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    // The right edges line up and the menu starts 4 pixels below the button. Half a pixel of
    // tolerance allows for fractional layout positions.
    EXPECT_NEAR(presenter.placement().frame.right(), buttonRect.right(), 0.5);
    EXPECT_NEAR(presenter.placement().frame.top(), buttonRect.bottom() + 4, 0.5);
    shot(QStringLiteral("window-app-menu-dark"));
    presenter.dismiss(false);

    // The indexes follow the order of the menu: 0 new item, 1 updates, 2 zoom in, 3 zoom out, 4
    // actual size.
    choose(0);
    EXPECT_EQ(performed.count(), 1);
    choose(2);
    EXPECT_NEAR(storedZoom(), 1.1, 1e-12);
    choose(3);
    EXPECT_NEAR(storedZoom(), 1.0, 1e-12);
    // Zooming in first gives the reset something to undo; from 1.0 the next choice would prove
    // nothing.
    choose(2);
    choose(4);
    EXPECT_EQ(storedZoom(), 1.0);
    // The disabled update row takes no click.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf("appMenuButton"));
    settle(250);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, row(1));
    settle(200);
    EXPECT_TRUE(presenter.isOpen());
    presenter.dismiss(false);
}

TEST_F(MainWindow, WindowButtonsSitWhereTheDesktopPutsThemAndAct)
{
    settle(800);
    WindowChromeConfigurator* c = chrome();
    ASSERT_TRUE(c);
    EXPECT_EQ(window->minimumSize(), QSize(920, 720));
    // No portal answers here: minimise, maximise, close at the trailing edge.
    const QPoint close = centreOf("windowButton-close");
    // The centre lies 14 pixels of margin and half a button, 7 pixels, in from the right edge of
    // the 1320 pixel window: 1299 across and 20 down. The next button's centre is 23 pixels
    // further left, at 1276.
    EXPECT_EQ(close, QPoint(1320 - 14 - 7, 20));
    EXPECT_EQ(centreOf("windowButton-maximize").x(), close.x() - 23);
    EXPECT_LT(centreOf("appMenuButton").x(), centreOf("windowButton-minimize").x());
    EXPECT_EQ(centreOf("appMenuButton").y(), 20);

    QTest::mouseMove(window, close);
    settle(50);
    shot(QStringLiteral("window-chrome-hover-dark"));

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf("windowButton-maximize"));
    // The same button is clicked twice, with its centre looked up again in between, because
    // maximising can move it.
    EXPECT_TRUE(window->windowStates() & Qt::WindowMaximized);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf("windowButton-maximize"));
    EXPECT_FALSE(window->windowStates() & Qt::WindowMaximized);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf("windowButton-minimize"));
    EXPECT_TRUE(window->windowStates() & Qt::WindowMinimized);
    // The window is brought back from its minimised state so that the close button can be clicked.
    window->showNormal();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf("windowButton-close"));
    // With no unsaved documents to report, closing hides the window at once without a question.
    EXPECT_FALSE(window->isVisible());
}

// Closing the window over unsaved documents asks first, in front of everything; Cancel keeps
// the window, and the confirmed quit closes it.
TEST_F(MainWindow, ClosingOverUnsavedDocumentsAsksFirst)
{
    settle(800);
    QStringList unsaved{QStringLiteral("main.cpp"), QStringLiteral("notes.md")};
    QuitConfirmation* quit = shell->quitConfirmation();
    // The names returned here stand in for open documents with changes. They appear in the message
    // in the same order, joined by "and".
    quit->setInventory([&unsaved] { return unsaved; });
    // The dialog is part of the window from the start and merely hidden, so the pointer stays
    // usable across several openings.
    QQuickItem* dialog = find("quitDialog");
    ASSERT_TRUE(dialog);
    // The search is limited to the dialog, so an item of the same name elsewhere in the window is
    // not hit. A failed assertion leaves only this lambda, not the test.
    const auto clickIn = [&](const char* name) {
        QQuickItem* item = findItem(dialog, QString::fromLatin1(name));
        ASSERT_TRUE(item && item->isVisible()) << name;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    const auto textIn = [&](const char* name) { return findItem(dialog, QString::fromLatin1(name))->property("text").toString(); };

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf("windowButton-close"));
    settle(100);
    // The first close request must be refused while the question is open; if it went through, the
    // documents would be lost before an answer.
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(textIn("closeConfirmationTitle"), "Quit with unsaved changes?");
    EXPECT_EQ(textIn("closeConfirmationMessage"), "Quitting will discard the unsaved changes to main.cpp and notes.md.");
    shot(QStringLiteral("quit-confirmation-dark"));
    clickIn("closeConfirmationCancel");
    settle(50);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(window->isVisible());

    // The window manager's close is the same request; Escape answers Cancel.
    window->close();
    settle(50);
    ASSERT_TRUE(dialog->isVisible());
    QTest::keyClick(window, Qt::Key_Escape);
    settle(50);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(window->isVisible());

    defaults.setText(QStringLiteral("qvone.appearance"), QStringLiteral("light"));
    // Changing the appearance fades the colours, so the shot has to wait until the light palette
    // has settled.
    settle(450);
    window->close();
    settle(50);
    shot(QStringLiteral("quit-confirmation-light"));
    EXPECT_EQ(findItem(dialog, QStringLiteral("closeConfirmationConfirm"))->property("title").toString(),
              "Quit and Discard Changes");
    // After confirmation the close goes through without asking a second time, although the list of
    // unsaved documents is unchanged.
    clickIn("closeConfirmationConfirm");
    settle(50);
    EXPECT_FALSE(window->isVisible());
}

// The window buttons and the menu button are buttons to the keyboard and to screen readers,
// and the menu (with "Check for Updates…") stays reachable in full screen.
TEST_F(MainWindow, WindowButtonsAndTheMenuButtonWorkFromTheKeyboardAndInFullScreen)
{
    settle(800);
    ContextMenuPresenter& presenter = ContextMenuPresenter::shared();
    // The names are what a screen reader announces and can differ from the object name: the
    // maximise button is announced as Zoom. The menu button has its own role, which tells that it
    // opens a menu.
    const std::tuple<const char*, QAccessible::Role, const char*> buttons[] = {
        {"windowButton-close", QAccessible::Button, "Close"},
        {"windowButton-minimize", QAccessible::Button, "Minimize"},
        {"windowButton-maximize", QAccessible::Button, "Zoom"},
        {"appMenuButton", QAccessible::ButtonMenu, "Application Menu"},
    };
    for (const auto& [name, role, title] : buttons) {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(item->activeFocusOnTab()) << name;
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(item);
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(button->role(), role) << name;
        EXPECT_EQ(button->text(QAccessible::Name), QString::fromLatin1(title));
        // The role alone does not let assistive tools operate a button; they need an action
        // interface that offers the press action.
        ASSERT_TRUE(button->actionInterface()) << name;
        EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())) << name;
    }

    // Focus is set directly, without tabbing to the button. Return and Space must both press it,
    // the first maximising the window and the second restoring it.
    find("windowButton-maximize")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(window->windowStates() & Qt::WindowMaximized);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_FALSE(window->windowStates() & Qt::WindowMaximized);

    find("appMenuButton")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Space);
    settle(250);
    EXPECT_TRUE(presenter.isOpen()) << "Space opens the app menu";
    presenter.dismiss(false);
    settle(100);

    window->showFullScreen();
    settle(200);
    EXPECT_FALSE(find("windowButton-close")->isVisible()) << "full screen hides the window buttons";
    QQuickItem* menu = find("appMenuButton");
    ASSERT_TRUE(menu->isVisible()) << "the menu button stays";
    const QRectF menuRect = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
    // With the window buttons hidden, the menu button moves to the 14 pixel margin that the close
    // button otherwise keeps.
    EXPECT_EQ(menuRect.right(), window->width() - 14) << "at the edge the buttons left";
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, menuRect.center().toPoint());
    settle(250);
    ASSERT_TRUE(presenter.isOpen());
    presenter.dismiss(false);
    settle(100);
    window->showNormal();
    settle(100);
}

// With no chooser of the desktop's, Qt's own folder dialog opens in the window, drawn in the
// app's palette and font in either appearance.
TEST_F(MainWindow, TheFallbackFolderDialogWearsTheAppsLook)
{
    // The fixture does not set the interface font itself, and the font check below depends on it.
    applyInterfaceFont();
    settle(800);
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        defaults.setText(QStringLiteral("qvone.appearance"), dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // Two levels are needed to tell the outcomes apart: the outer optional is set once the
        // callback has run, and the inner one is empty when the user chose nothing.
        std::optional<std::optional<QStringList>> answer;
        // The callback keeps a reference to answer, so each pass waits for it to run before the
        // variable goes out of scope.
        folderChooser.chooseFolders(QStringLiteral("Add Workspace"), QStringLiteral("Choose folders to add as workspaces"),
                                    [&](std::optional<QStringList> chosen) { answer = chosen; });
        // Qt's dialog builds its list lazily; a slow (instrumented or loaded) machine takes longer.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QQuickItem* title = find("dialogTitleBarLabel");
            QQuickItem* list = find("folderDialogListView");
            return title && title->isVisible() && list && list->height() > 0;
        }, 8000)) << "the window's own dialog is up";
        settle(200);
        QQuickItem* title = find("dialogTitleBarLabel");
        const Palette& palette = dark ? Palette::dark() : Palette::light();
        EXPECT_EQ(title->property("color").value<QColor>(), palette.textPrimary);
        EXPECT_EQ(title->property("font").value<QFont>().family(), systemFontFamily());
        // The dialog's own background, just inside its left edge below the title.
        QQuickItem* list = find("folderDialogListView");
        ASSERT_TRUE(list);
        const QImage shot = window->grabWindow();
        // Eight pixels left of the list at half its height lies on the dialog's own background,
        // clear of rows and text.
        const QPointF inside = list->mapToScene(QPointF(-8, list->height() / 2));
        // The grabbed image is in device pixels while scene positions are logical. At a ratio of
        // 2, the point (100, 300) is read at pixel (200, 600).
        const double dpr = window->effectiveDevicePixelRatio();
        const QColor drawn = shot.pixelColor((inside * dpr).toPoint());
        EXPECT_NEAR(drawn.lightness(), palette.background.lightness(), 12) << "not a light panel in a dark window";
        // The path bar reads in either appearance: its ground is the window's base, not white.
        QQuickItem* pathBar = nullptr;
        // The path bar is recognised by a property it declares instead of by an object name. The
        // function calls itself, so it needs a named std::function type; a lambda declared with
        // auto could not refer to itself.
        const std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
            if (item->property("upButtonSpacing").isValid())
                pathBar = item;
            for (QQuickItem* child : item->childItems())
                look(child);
        };
        look(window->contentItem());
        ASSERT_TRUE(pathBar);
        const QPointF inBar = pathBar->mapToScene(QPointF(pathBar->width() - 6, pathBar->height() / 2));
        const QColor ground = shot.pixelColor((inBar * dpr).toPoint());
        // The tolerance is wider than for the background, as the bar may be shaded a little
        // differently; a white bar on the dark palette would still fail.
        EXPECT_NEAR(ground.lightness(), palette.background.lightness(), 30) << "the path bar's ground";
        test::ViewHarness::saveImage(shot, QStringLiteral("folder-dialog-%1").arg(dark ? "dark" : "light"));
        folderChooser.cancel();
        // Cancelling must also answer, with an empty choice. A caller left without an answer would
        // wait for good.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        EXPECT_FALSE(*answer);
    }
}

TEST_F(MainWindowLaunch, RestoringScreenAndChromeInBothAppearancesFromThePalette)
{
    // A restore that never ends: the restoring screen stays once the overlay is gone.
    ASSERT_NO_FATAL_FAILURE(launch(std::nullopt));
    // Long enough for the splash to finish, which the next assertion confirms before the screen
    // below it is examined.
    settle(900);
    ASSERT_TRUE(rootView->splashDone());
    EXPECT_EQ(rootView->screen(), QStringLiteral("restoring"));
    const auto look = [&](const char* appearance, const char* screen) {
        SCOPED_TRACE(appearance);
        defaults.setText(QStringLiteral("qvone.appearance"), QString::fromLatin1(appearance));
        settle(450); // the colours fade over 0.25 s
        // The expected palette is picked by the same name that was stored as the appearance, so
        // the sampled pixel is compared with the theme that should be showing.
        const Palette& palette = QLatin1String(appearance) == QLatin1String("light") ? Palette::light() : Palette::dark();
        test::expectPixelNear(window->grabWindow(), QPoint(200, 600), palette.background, "background from the palette");
        shot(QStringLiteral("window-%1-%2").arg(QLatin1String(screen), QLatin1String(appearance)));
    };
    look("dark", "restoring");
    look("light", "restoring");

    // Ending the restore by hand moves the open window on to the signed-in screen. The appearance
    // is still light from the last look, so light is examined first.
    auth->setPhase(AuthStore::Phase::signedIn);
    settle(400);
    EXPECT_EQ(rootView->screen(), QStringLiteral("signedIn"));
    look("light", "chrome");
    look("dark", "chrome");
}

// The performance flavour's start-up cover over the real window, on the cover's own clock.
struct PerformanceLaunch : MainWindowLaunch, testing::WithParamInterface<bool> {
    // The parameter picks between the two ways a start can go: the account is there immediately,
    // or its restore does not end.
    bool signedInAtOnce() const { return GetParam(); }
};

TEST_P(PerformanceLaunch, ShowsTheShortCoverUntilItsTimerEnds)
{
    using namespace std::chrono_literals;
    // Set before launch(), which copies the flavour into the root view's environment; a later
    // change would have no effect on the cover.
    flavor = AppFlavor::performance;
    if (signedInAtOnce())
        ASSERT_NO_FATAL_FAILURE(launch());
    else
        ASSERT_NO_FATAL_FAILURE(launch(std::nullopt));
    settle(50);
    RoutineLaunchOverlayModel* cover = rootView->cover();
    ASSERT_TRUE(cover);
    QQuickItem* item = find("performance.splash");
    ASSERT_TRUE(item);
    // Cover and splash share one object name, so the model property is what tells them apart.
    EXPECT_EQ(item->property("model").value<QObject*>(), cover) << "the cover, not the splash";
    EXPECT_EQ(item->z(), 10);
    EXPECT_FALSE(item->isEnabled()) << "the window beneath takes the clicks";
    EXPECT_EQ(cover->surfaceReady(), signedInAtOnce());
    EXPECT_EQ(cover->captionText(), QString::fromLatin1(SplashCaption::kClaimLine).toUpper());
    for (const char* appearance : {"dark", "light"}) {
        defaults.setText(QStringLiteral("qvone.appearance"), QString::fromLatin1(appearance));
        // This wait is real time for the colour fade. The cover's own clock stands still
        // meanwhile, so both appearances can be shot before it starts to leave.
        settle(450);
        shot(QStringLiteral("window-cover-%1-%2").arg(QLatin1String(signedInAtOnce() ? "ready" : "restoring"),
                                                      QLatin1String(appearance)));
    }

    // Ready from the start, it fades 0.15 s after it appeared; never ready, after 0.4 s.
    const auto fadeAt = signedInAtOnce() ? RoutineLaunchOverlayModel::kReadyDelay
                                         : RoutineLaunchOverlayModel::kLongestDelay;
    // Each limit is tested from both sides. With a delay of 150 ms, the cover must still stand at
    // 149 ms and begin to leave on the next one; the fade that follows is checked in the same way.
    coverClock.advance(fadeAt - 1ms);
    EXPECT_FALSE(cover->leaving());
    coverClock.advance(1ms);
    EXPECT_TRUE(cover->leaving());
    coverClock.advance(RoutineLaunchOverlayModel::kFade - 1ms);
    EXPECT_FALSE(rootView->splashDone());
    coverClock.advance(1ms);
    EXPECT_TRUE(rootView->splashDone());
    // The model reports its end at once, while the QML item goes away when the event loop runs, so
    // the loop gets a moment.
    settle(50);
    EXPECT_FALSE(find("performance.splash")) << "its end takes it down";
    EXPECT_EQ(rootView->screen(), signedInAtOnce() ? QStringLiteral("signedIn") : QStringLiteral("restoring"));
}

// The generator gives readable endings in place of /0 and /1. GoogleTest requires them to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(MainWindow, PerformanceLaunch, testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "SignedInAtOnce" : "RestoreNeverEnds");
});

TEST_F(MainWindowLaunch, OtherFlavoursKeepTheSplash)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_FALSE(rootView->cover());
    QQuickItem* item = find("performance.splash");
    ASSERT_TRUE(item);
    // An item without a model property yields an invalid QVariant, which distinguishes the splash
    // from the cover under the same name.
    EXPECT_FALSE(item->property("model").isValid()) << "the splash, not the cover";
    EXPECT_EQ(item->z(), 10);
    settle(900);
    EXPECT_TRUE(rootView->splashDone());
    EXPECT_FALSE(find("performance.splash"));
}

// The window holds the chats' media and link dialogs once, so every answer's "Save a Copy",
// the sentence of a failed save and "Open this address?" reach the user.
TEST_F(MainWindow, TheChatMediaDialogsAreMountedOnceAndAnswer)
{
    int mounted = 0;
    // find() stops at its first match and could not reveal a second copy, so the whole tree is
    // walked. The comparison adds one for a match and zero otherwise.
    std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
        mounted += item->objectName() == QLatin1String("chatMediaDialogs");
        for (QQuickItem* child : item->childItems())
            count(child);
    };
    count(window->contentItem());
    EXPECT_EQ(mounted, 1);
    QQuickItem* dialogs = find("chatMediaDialogs");
    ASSERT_TRUE(dialogs);
    auto* actions = qvariant_cast<ChatMediaActions*>(dialogs->property("actions"));
    ASSERT_TRUE(actions);
    // The dialogs are looked up as QObject children because a dialog in Qt Quick is not an item
    // and does not appear in the tree that findItem() searches.
    QObject* confirm = dialogs->findChild<QObject*>(QStringLiteral("openAddressDialog"));
    QObject* saveDialog = dialogs->findChild<QObject*>(QStringLiteral("mediaSaveDialog"));
    QObject* failure = dialogs->findChild<QObject*>(QStringLiteral("saveFailureDialog"));
    ASSERT_TRUE(confirm && saveDialog && failure);

    // An address that does not open at once waits, shown whole, for the user's yes.
    actions->open(QUrl(QStringLiteral("ssh://build.example.com/srv/repo")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return confirm->property("visible").toBool(); }, 2000));
    settle(200);
    shot(QStringLiteral("main-window-open-address"));
    // The dialog is known here only as a QObject, so its reject method is called by name, with the
    // same effect as the user declining. The address is then dropped without being opened.
    QMetaObject::invokeMethod(confirm, "reject");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !actions->confirming(); }, 2000));

    // Save a Copy asks where; a copy that cannot be made says why.
    actions->save(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png"))), QStringLiteral("image"),
                  QStringLiteral("Chart"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return saveDialog->property("visible").toBool(); }, 2000));
    // The chooser is given its answer directly instead of working the file dialog. The source
    // gone.png was not created, so the copy has to fail although the destination folder exists.
    actions->quickChooser()->finish(QUrl::fromLocalFile(dir.filePath(QStringLiteral("copy.png"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failure->property("visible").toBool(); }, 5000));
    EXPECT_FALSE(actions->failureMessage().isEmpty());
    settle(200);
    shot(QStringLiteral("main-window-save-failed"));
    // Accepting the message must also clear it in the model, so that a later failure can show the
    // dialog again.
    QMetaObject::invokeMethod(failure, "accept");
    EXPECT_TRUE(QTest::qWaitFor([&] { return actions->failureMessage().isEmpty(); }, 2000));
}
