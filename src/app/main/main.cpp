#include "QmlPlugins.h"

#include "account/AuthAPI.h"
#include "base/AppFlavor.h"
#include "base/AtomicFile.h"
#include "app/FlavorBadge.h"
#include "base/Preferences.h"
#include "notifications/lifecycle/ApplicationActivity.h"
#include "notifications/sound/BellSoundPlayer.h"
#include "base/SerialQueue.h"
#include "base/SerialSaves.h"
#include "app/AppShell.h"
#include "app/WindowActivation.h"
#include "app/shell/SystemNotificationClient.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/NewItemResponder.h"
#include "base/PrivateRuntimeFolder.h"
#include "app/shell/QuorvantelOneApp.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/ZoomCommands.h"
#include "chat/FileMentionController.h"
#include "chat/PastedImageFolder.h"
#include "telemetry/PerfLevel.h"
#include "terminal/ModeSwitchTerminalTiming.h"
#include "telemetry/LaunchCost.h"
#include "telemetry/Perf.h"
#include "telemetry/gui/PerfStartup.h"
#include "telemetry/log/PerfCategory.h"
#include "terminal/ProcessGroupEscalations.h"
#include "terminal/hooks/AgentTitleListener.h"
#include "panes/files/DesktopFilesOpener.h"
#include "panes/browser/WebEngineShareContext.h"
#include "panes/browser/WebEngineViewPort.h"
#include "panes/browser/WebProfile.h"
#include "panes/store/LiveTerminalSession.h"
#include "account/AuthStore.h"
#include "autopilot/AutoPilotController.h"
#include "account/SignInSheetModel.h"
#include "account/CreditStore.h"
#include "panes/store/SessionStore.h"
#include "plugins/PluginConnectionStore.h"
#include "ui/window/AppSession.h"
#include "ui/window/RootView.h"
#include "ui/window/WindowChromeConfigurator.h"
#include "ui/kit/ControlStyle.h"
#include "ui/kit/DesktopAnimationSetting.h"
#include "ui/kit/DesktopFolderPortal.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/InputRest.h"
#include "ui/window/content/ContentView.h"
#include "app/workspaces/WorkspaceStore.h"
#include "agents/profiles/AgentProfileStore.h"
#include "ui/window/content/AgentProfileStoreSummaries.h"
#include "ui/sidebar/ChatStoreSidebarChats.h"
#include "ui/sidebar/QuickFolderChooser.h"
#include "ui/sidebar/SidebarBindings.h"
#include "ui/sidebar/SidebarChatStore.h"
#include "ui/sidebar/SidebarFooterModel.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/window/layout/SignedInContent.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QScopeGuard>
#include <QStyleHints>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <QUrl>

#include <cstdio>

namespace {

QQuickWindow* mainWindow(QQmlApplicationEngine& engine)
{
    const auto roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
}

// The window icon: the app's own mark with the flavour's badge; the platform's default stays
// when it does not load.
void applyApplicationIcon(qv::AppFlavor flavor)
{
    const QImage image = qv::applicationIcon(flavor);
    if (!image.isNull())
        QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

// The first frame's launch mark, and with the render category's debug log on, a line for
// every frame the window swaps: how a window left alone is seen to draw nothing.
void watchFrames(QQuickWindow& window, QObject& context)
{
    auto first = std::make_shared<QMetaObject::Connection>();
    *first = QObject::connect(&window, &QQuickWindow::frameSwapped, &context, [first] {
        QObject::disconnect(*first);
        qv::LaunchCost::mark("first frame");
    }, Qt::QueuedConnection);
    if (!qv::Perf::logger(qv::PerfCategory::render).isDebugEnabled())
        return;
    // On the render thread: the log is safe there and a queued line would arrive late.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &context,
                     [] { qCDebug(qv::Perf::logger(qv::PerfCategory::render), "frame swapped"); }, Qt::DirectConnection);
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace qv;
    LaunchCost::mark("main");
    // Our debug lines (a line per frame among them) are for whoever asks with QT_LOGGING_RULES,
    // which takes precedence over this default; an ordinary run prints none.
    QLoggingCategory::setFilterRules(QStringLiteral("ai.quorvantel.one.*.debug=false"));
    // Before any thread exists: no child of the app may inherit the login-signing key.
    AuthAPI::captureDesktopLoginSecret();
    const AppFlavor flavor = AppFlavor::current();
    const auto dataFolder = flavor.supportDirectory();
    if (!dataFolder) {
        // Refused before any window or data folder exists.
        std::fprintf(stderr, "%s\n", dataFolder.error().message.toUtf8().constData());
        return 1;
    }

    // The web engine shares the window's graphics context, so it is set up before the app;
    // the shared context itself is made on a worker while the window is built.
    WebEngineShareContext shareContext;
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    // Whatever way main leaves, the worker is done with the display before the app closes it.
    const auto shareContextDone = qScopeGuard([&shareContext] { shareContext.waitUntilCreated(); });
    LaunchCost::mark("QGuiApplication");
    applyInterfaceFont();
    applyControlStyle();
    // Carets and the title bar's molten word rest once the user leaves the window alone, so
    // an idle window draws no frames.
    InputRest inputRest(QGuiApplication::styleHints());
    QGuiApplication::setApplicationName(flavor.windowTitle());
    QGuiApplication::setApplicationVersion(QStringLiteral(QV_APP_VERSION));
    QGuiApplication::setDesktopFileName(flavor.desktopEntryName());

    // One app per flavour: a second start hands its event ("focus", or the app's focus
    // address from a link) to the first and leaves; a start with any other address leaves
    // the running one alone.
    if (auto made = ensureDirectoryPath(*dataFolder, true); !made)
        std::fprintf(stderr, "%s\n", made.error().message.toUtf8().constData());
    std::unique_ptr<SingleInstance> instance;
    if (const auto runtime = PrivateRuntimeFolder::resolve(); runtime) {
        instance = std::make_unique<SingleInstance>(SingleInstance::socketPathFor(*runtime, flavor.rawValue()));
        const std::optional<QString> event = startupEvent(QCoreApplication::arguments(), flavor);
        const auto handOver = [&] { return event ? instance->sendToRunningInstance(*event) : instance->answers(); };
        if (handOver())
            return 0;
        // Lost a race with a start that began listening meanwhile: hand it the event instead.
        if (!instance->listen() && handOver())
            return 0;
        // Pasted images are needed only until staging has copied them, and the hook folders of
        // a run that crashed are no one's. Cleared off the main thread: the window need not
        // wait for a folder listing; the queue's worker finishes the task after its handle is
        // gone.
        SerialQueue(QByteArrayLiteral("ai.quorvantel.one.pasted-images"))
            .async([runtime = *runtime, folder = PastedImageFolder::pathIn(*runtime)] {
                PastedImageFolder::removeStale(folder, QDateTime::currentDateTimeUtc());
                AgentTitleListener::removeStaleHookFolders(runtime);
            });
    } else {
        std::fprintf(stderr, "no private runtime folder: %s\n", runtime.error().toUtf8().constData());
    }
    // Only a start that stays needs the context; a second start has handed over and left.
    shareContext.createInBackground();

    // The engine is made last, so it goes before the objects its bindings read.
    auto enginePointer = std::make_shared<QPointer<QQmlApplicationEngine>>();
    // The token of a banner click goes with the activation it was given for.
    auto notifications = std::make_shared<QPointer<SystemNotificationClient>>();
    const auto activate = [enginePointer, notifications] {
        if (*enginePointer)
            bringWindowToFront(mainWindow(**enginePointer),
                               *notifications ? (*notifications)->takeActivationToken() : std::nullopt);
    };

    QuorvantelOneApp::Options options;
    options.delegate.activateApplication = activate;
    options.startupBlock = [flavor, activate] {
        applyApplicationIcon(flavor);
        activate();
        Perf::startFrameProbe();
    };
    QuorvantelOneApp quorvantel(std::move(options));
    *notifications = &quorvantel.delegate().systemNotifications();
    // Terminal panes add the time they take to show and hide to the traced mode switch.
    ModeSwitchTerminalTiming::installShared();

    // SIGTERM, closing the window and quitting all end in the delegate's termination.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &quorvantel,
                     [&quorvantel] { quorvantel.delegate().applicationShouldTerminate(); });
    if (instance) {
        QObject::connect(instance.get(), &SingleInstance::externalEventReceived, &app, [activate, flavor](const QString& event) {
            if (!matchesFocusEvent(event, flavor))
                return;
            qCDebug(Perf::logger(PerfCategory::app), "external event: focus");
            activate();
        });
    }

    Preferences& defaults = Preferences::standard();
    WindowChromeConfigurator::setFrameStore(&defaults);
    ZoomSetting zoom(defaults);
    ZoomCommands zoomCommands(defaults);
    AppShell shell(&NewItemCommands::shared(), &zoom, &zoomCommands, &quorvantel.delegate());
    // Quitting closes the window, and a window over unsaved documents asks first; a signal has
    // nobody to answer, so it quits without the question.
    QObject::connect(&quorvantel, &QuorvantelOneApp::terminationRequested, &app, [&shell] {
        shell.quitConfirmation()->allowWithoutAsking();
        QCoreApplication::quit();
    });
    // The root view's two account stores live as long as the window.
    AuthStore::Environment authEnvironment;
    authEnvironment.browserOpener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // Plugin sign-ins (Google Ads) show their page in the same browser.
    PluginConnectionStore::setBrowserOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
    authEnvironment.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    authEnvironment.flavor = flavor;
    // A finished browser sign-in brings the window back over the browser.
    authEnvironment.bringToFront = activate;
    AuthStore auth(std::move(authEnvironment));
    // Auto in the terminal panes asks this store for its token and sign-in state.
    AutoPilotController::setSignInStore(&auth);
    CreditStore credits;
    SignInSheetModel signInSheet(&auth);
    shell.setSignInSheet(&signInSheet);
    // The one workspace store, on the data folder's workspaces.json: the sidebar and every
    // signed-in session share it, so no two objects ever write the file.
    WorkspaceStore workspaces;
    QuickFolderChooser folderChooser;
    // The desktop's own chooser first; the window's dialog when no portal answers.
    DesktopFolderPortal folderPortal;
    folderChooser.setDesktopChooser([&folderPortal](const QString& prompt, const QString& message, const QString& start,
                                                    std::function<void(QuickFolderChooser::DesktopAnswer)> done) {
        folderPortal.chooseFolder(message, prompt, start, [done = std::move(done)](DesktopFolderPortal::Outcome outcome) {
            switch (outcome.kind) {
            case DesktopFolderPortal::Outcome::Kind::chosen: done({true, outcome.folders}); break;
            case DesktopFolderPortal::Outcome::Kind::cancelled: done({true, std::nullopt}); break;
            case DesktopFolderPortal::Outcome::Kind::unavailable: done({false, std::nullopt}); break;
            }
        });
    });
    workspaces.setFolderChooser(&folderChooser);
    // The one agent profile store, on the data folder's agents.json, for the same reason.
    AgentProfileStore agentProfiles(*dataFolder + QStringLiteral("/agents.json"));
    AgentProfileStoreSummaries agentProfileSummaries(agentProfiles);
    // Composers offer the standing agents in their @-mentions, as the store holds them now.
    FileMentionController::sharedRoster() = [&agentProfiles] { return agentProfiles.profiles(); };
    const auto forgetRoster = qScopeGuard([] { FileMentionController::sharedRoster() = {}; });
    RootView::Environment rootEnvironment;
    rootEnvironment.sessionStores.workspaceStore = &workspaces;
    rootEnvironment.sessionStores.profileStore = &agentProfileSummaries;
    rootEnvironment.sessionStores.systemNotifications = &quorvantel.delegate().systemNotifications();
    rootEnvironment.sessionStores.notificationSound = &BellSoundPlayer::shared();
    rootEnvironment.sessionStores.defaults = &defaults;
    rootEnvironment.sessionStores.notificationResponses = &quorvantel.delegate().notificationResponses();
    rootEnvironment.sessionStores.activateApplication = activate;
    // The notification store's attention follows the desktop's active application.
    ApplicationActivity activity(app.applicationState() == Qt::ApplicationActive);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &activity,
                     [&activity](Qt::ApplicationState state) { activity.setActive(state == Qt::ApplicationActive); });
    rootEnvironment.sessionStores.activity = &activity;
    rootEnvironment.auth = &auth;
    rootEnvironment.credits = &credits;
    rootEnvironment.defaults = &defaults;
    rootEnvironment.flavor = flavor;
    rootEnvironment.markFirstFrame = [] { Perf::markFirstFrame(); };
    rootEnvironment.markInteractive = [] { Perf::markInteractive(); };
    rootEnvironment.terminals = std::make_shared<TerminalSessionFactory>();
    rootEnvironment.sessionStores.filesOpener = std::make_shared<DesktopFilesOpener>();
    // Browser panes: one web profile for all, private to the user in the data folder, and
    // an engine of their own whose views wait on a hidden holder while no pane shows them.
    // Both are made with the first browser pane, so the app starts without the web engine.
    std::unique_ptr<WebProfile> webProfile;
    std::unique_ptr<QQmlEngine> webViewEngine;
    QQuickItem webViewHolder;
    webViewHolder.setVisible(false);
    rootEnvironment.sessionStores.browsers = WebEngineViewPort::appServices(
        {[&webViewEngine] {
             if (!webViewEngine) {
                 webViewEngine = std::make_unique<QQmlEngine>();
                 webViewEngine->addImportPath(QStringLiteral("qrc:/qt/qml"));
             }
             return webViewEngine.get();
         },
         [&webProfile, folder = *dataFolder] {
             if (!webProfile)
                 webProfile = std::make_unique<WebProfile>(folder);
             return webProfile.get();
         },
         &webViewHolder});
    rootEnvironment.makeSurfaceContent = [](AppSession& session, ContentView& content) -> std::unique_ptr<QObject> {
        return std::make_unique<SignedInContent>(session, content);
    };
    RootView rootView(std::move(rootEnvironment));
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &rootView, [&rootView](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            rootView.applicationDidBecomeActive();
    });
    shell.setRootView(&rootView);
    // The window's state follows the desktop's animation setting, read by the theme's reader.
    DesktopAnimationSetting& animations = DesktopAnimationSetting::shared();
    const auto followMotion = [&rootView, &animations] { rootView.setReduceMotion(!animations.animationsEnabled()); };
    QObject::connect(&animations, &DesktopAnimationSetting::changed, &rootView, followMotion);
    followMotion();

    // The sidebar reads and writes the route and selections through the signed-in window's
    // state, and lists the panes of its session; with no one signed in it holds neither.
    SidebarBindings sidebarState;
    MemorySidebarChatStore sidebarChats;
    SidebarView sidebar;
    sidebar.setWorkspaceStore(&workspaces);
    sidebar.setBindings(&sidebarState);
    sidebar.setChatStore(&sidebarChats);
    // The footer reads the account, its credits and the updater; its settings button moves
    // the route of the signed-in window it follows.
    SidebarFooterModel::Environment footerEnvironment;
    footerEnvironment.auth = &auth;
    footerEnvironment.credits = &credits;
    footerEnvironment.updater = &quorvantel.delegate().updater();
    SidebarFooterModel sidebarFooter(footerEnvironment);
    sidebar.setFooter(&sidebarFooter);
    sidebar.setProfileStore(&agentProfileSummaries);
    // The signed-in session's chats once there is one; the empty stand-in before.
    std::unique_ptr<ChatStoreSidebarChats> sessionChats;
    const auto followSurface = [&rootView, &sidebarState, &sidebar, &sidebarFooter, &sessionChats, &sidebarChats] {
        sidebarState.setContent(rootView.content());
        sidebarFooter.setContent(rootView.content());
        sidebar.setSessionStore(rootView.session() ? &rootView.session()->sessionStore() : nullptr);
        if (rootView.session())
            LaunchCost::mark("stores loaded");
        ChatStore* chats = rootView.session() ? rootView.session()->chats() : nullptr;
        if ((sessionChats ? sessionChats->store() : nullptr) != chats) {
            sidebar.setChatStore(&sidebarChats);
            sessionChats = chats ? std::make_unique<ChatStoreSidebarChats>(*chats) : nullptr;
            sidebar.setChatStore(sessionChats ? static_cast<SidebarChatStore*>(sessionChats.get()) : &sidebarChats);
        }
    };
    QObject::connect(&rootView, &RootView::changed, &sidebarState, followSurface);
    followSurface();
    // A workspace row's new session opens the launch wizard, as the code area's does.
    QObject::connect(&sidebar, &SidebarView::newSessionRequested, &rootView, [&rootView](const QString& workspaceID) {
        if (ContentView* content = rootView.content())
            content->openLaunchWizard(workspaceID);
    });
    // The chats header's new chat: a fresh general chat (an empty draft is reused), shown.
    QObject::connect(&sidebar, &SidebarView::newChatRequested, &rootView, [&rootView] {
        if (ContentView* content = rootView.content()) {
            content->ensureChatDraft();
            content->showChatRoute();
        }
    });
    // The agents list's actions land on the window: the profile editor for a new or an
    // existing agent, the delete confirmation, and a launch (a chat, or a terminal at home).
    QObject::connect(&sidebar, &SidebarView::newAgentRequested, &rootView, [&rootView] {
        if (ContentView* content = rootView.content())
            content->openAgentEditor(AgentEditorTarget::newProfile());
    });
    QObject::connect(&sidebar, &SidebarView::editAgentRequested, &rootView, [&rootView](const QUuid& id) {
        if (ContentView* content = rootView.content())
            content->openAgentEditor(AgentEditorTarget::edit(id));
    });
    QObject::connect(&sidebar, &SidebarView::deleteAgentRequested, &rootView,
                     [&rootView, &agentProfileSummaries](const QUuid& id) {
                         ContentView* content = rootView.content();
                         if (const auto agent = agentProfileSummaries.lookUpProfile(id); content && agent)
                             content->setDeletingAgent(*agent);
                     });
    QObject::connect(&sidebar, &SidebarView::launchAgentRequested, &rootView,
                     [&rootView, &agentProfileSummaries](const QUuid& id) {
                         ContentView* content = rootView.content();
                         if (const auto agent = agentProfileSummaries.lookUpProfile(id); content && agent)
                             content->newAgentChat(*agent);
                     });
    shell.setSidebar(&sidebar);
    shell.setFolderChooser(&folderChooser);
    AppShell::setInstance(&shell);

    // Telemetry's last rows are written before anything else shuts down.
    AppDelegate::addTerminationHook([] { Perf::markTerminate(); });
    // A terminal stopped shortly before the quit is still in its grace: it is ended within
    // the quit's shared grace (here, or by the store of live panes when it closes everything
    // later), so that nothing it started outlives the app.
    AppDelegate::addTerminationHook([] { ProcessGroupEscalations::shared().settleAtQuit(); });
    // Hooks run in the order added: the signed-in window adds its own session shutdown when
    // it is shown, after these; this one covers a quit before that.
    AppDelegate::addTerminationHook([&rootView] { rootView.closeAllPanes(); });
    quorvantel.delegate().applicationDidFinishLaunching();

    QQmlApplicationEngine engine;
    *enginePointer = &engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [&app, &shareContext](QObject* root) {
        // Still before the window's first exposure, which makes its context.
        shareContext.waitUntilCreated();
        LaunchCost::mark("first QML component");
        if (auto* window = qobject_cast<QQuickWindow*>(root))
            watchFrames(*window, app);
    });
    LaunchCost::mark("QML engine");
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Qv/App/Main.qml")));
    const int code = app.exec();
    // The stores' last writes, queued as the app quit, reach the disk before it exits.
    SerialSaves::waitForAll();
    return code;
}
