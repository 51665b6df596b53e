/*
 * Tests the title bar from its state object up to its pixels. TitleBarState, the logo and the
 * molten word are first driven directly from C++; then ShownBar loads the QML bar with the
 * window's buttons over it, and the tests click items found by object name. The host item in that
 * QML acts as the bar's owner: it counts each request and writes the mode and sidebar state back,
 * so a click makes a full round trip. Notifications enter through the store held by ShownBar, and
 * setRecords replaces its whole list. ShownBar also sets static layout readers and clears them
 * when it goes, so bars alive together must agree on the button side. Several tests save pictures
 * to be looked at besides their checks.
 */
#include "ContentRig.h"
#include "app/store/JSONCodec.h"
#include "notifications/AppNotificationStore.h"
#include "resources/AppResources.h"
#include "support/ViewHarness.h"
#include "ui/kit/Palette.h"
#include "ui/window/MoltenBrandText.h"
#include "ui/window/TitleBarLogo.h"
#include "ui/window/TitleBarState.h"
#include "ui/window/WindowChromeConfigurator.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// A statically linked QML plugin is registered only if something refers to it. Without these lines
// the imports in the QML strings below could fail to resolve when the tests run.
Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using qv::test::ViewHarness;
using qv::test::expectPixelNear;

namespace {

// Read state and kind are independent: record(true, true) is a request that has been seen but
// still waits for an answer. Anything that does not ask is a completed run.
AppNotificationRecord record(bool isRead, bool asks)
{
    AppNotificationRecord r;
    r.id = QUuid::createUuid();
    r.runID = QUuid::createUuid();
    r.createdAt = QDateTime::currentDateTimeUtc();
    r.isRead = isRead;
    r.kind = asks ? AppNotificationKind::needsInput({AgentInputRequestKind::question})
                  : AppNotificationKind::settled(AgentRunOutcome::completed);
    return r;
}

} // namespace

// The binary adds telemetry to the environment every view test shares; replacing it would
// drop the offscreen platform and the folders the shots and fixtures are found by.
TEST(TitleBarTestEnvironment, AddsTelemetryToTheSharedTestEnvironment)
{
    // The first variable tells whether ctest set up the environment. A binary started by hand
    // skips the test, and the other two show that the shared settings survived the addition.
    if (!qEnvironmentVariableIsSet("QVONE_PERF"))
        GTEST_SKIP() << "run outside ctest";
    EXPECT_EQ(qEnvironmentVariable("QVONE_PERF"), QStringLiteral("1"));
    EXPECT_TRUE(qEnvironmentVariableIsSet("QV_TEST_BIN_DIR"));
    EXPECT_TRUE(qEnvironmentVariableIsSet("QV_SOURCE_DIR"));
}

TEST(TitleBarState, NamesTheBrandByTheFlavourAndBadgesOnlyTheDevFlavour)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"standard", "Quorvantel One", false},
        {"dev", "Quorvantel One Dev", true},
        {"performance", "Quorvantel One Performance", false},
    };
    for (const auto& [flavor, title, badge] : cases) {
        TitleBarState state;
        state.setFlavor(QString::fromLatin1(flavor));
        EXPECT_EQ(state.brandTitle(), QString::fromLatin1(title));
        EXPECT_EQ(state.showsDevBadge(), badge) << flavor;
    }
    TitleBarState state;
    state.setFlavor(QStringLiteral("dev"));
    // The value differs from a known flavour only by its capital letter, so the match is by exact
    // case, and a refused value leaves the earlier one in place.
    state.setFlavor(QStringLiteral("Dev"));
    EXPECT_EQ(state.flavor(), QStringLiteral("dev")) << "an unknown flavour is refused";
}

TEST(TitleBarState, ButtonHelpFollowsTheSidebarAndWhetherTidyingCanChangeAnything)
{
    // These helpers are static and depend on their argument alone, so no state object is needed.
    EXPECT_EQ(TitleBarState::sidebarToggleHelp(true), QStringLiteral("Hide sidebar"));
    EXPECT_EQ(TitleBarState::sidebarToggleHelp(false), QStringLiteral("Show sidebar"));
    EXPECT_EQ(TitleBarState::tidyActionHelp(true), QStringLiteral("Tidy panes into a balanced grid"));
    EXPECT_EQ(TitleBarState::tidyActionHelp(false), QStringLiteral("Open multiple panes to tidy them"));
}

TEST(TitleBarState, CountsFollowTheStoresRecords)
{
    QTemporaryDir dir;
    AppNotificationStore store(dir.path());
    TitleBarState state;
    // The spy is attached before the store, so its total covers three calls: attaching the store,
    // filling it and emptying it. Both counts move on each of the last two, yet the total stays at
    // three.
    QSignalSpy changes(&state, &TitleBarState::countsChanged);
    state.setNotificationStore(&store);
    EXPECT_EQ(state.unreadCount(), 0);
    // The first and third records are unread, the second and third ask for input. Each count is 2
    // but over different records: the request already read still counts as waiting.
    store.setRecords({record(false, false), record(true, true), record(false, true)});
    EXPECT_EQ(state.unreadCount(), 2);
    EXPECT_EQ(state.needsInputCount(), 2);
    store.setRecords({});
    EXPECT_EQ(state.unreadCount(), 0);
    EXPECT_EQ(state.needsInputCount(), 0);
    EXPECT_EQ(changes.count(), 3);
}

TEST(TitleBarState, TheCentreClosesBeforeTheActionItsRowOrSettingsAskFor)
{
    TitleBarState state;
    EXPECT_FALSE(state.notificationCenterOpen());
    state.toggleNotificationCenter();
    EXPECT_TRUE(state.notificationCenterOpen());
    state.toggleNotificationCenter();
    EXPECT_FALSE(state.notificationCenterOpen()) << "a second bell press closes it";

    // Each lambda runs inside the emit and notes whether the centre is open at that moment.
    // Checking after the call would not tell closing first from closing last.
    QStringList seen;
    QObject::connect(&state, &TitleBarState::notificationOpenRequested, [&](const QUuid& id) {
        seen.append(QStringLiteral("open %1 while %2").arg(id.toString(), state.notificationCenterOpen() ? "open" : "closed"));
    });
    QObject::connect(&state, &TitleBarState::notificationSettingsRequested, [&] {
        seen.append(QStringLiteral("settings while %1").arg(state.notificationCenterOpen() ? "open" : "closed"));
    });
    const QUuid id = QUuid::createUuid();
    state.toggleNotificationCenter();
    state.openNotification(id);
    state.toggleNotificationCenter();
    state.openNotificationSettings();
    // Comparing the whole list also proves that each request was sent once and in the order asked.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("open %1 while closed").arg(id.toString()),
                                 QStringLiteral("settings while closed")}));
    state.toggleNotificationCenter();
    state.dismissNotificationCenter();
    EXPECT_FALSE(state.notificationCenterOpen());
}

// --- The logo and the molten word ---------------------------------------------------------

TEST(TitleBarLogo, ReadsTheMarkOnceAndHasNoneForAMissingOrBrokenFile)
{
    // Equal addresses mean both calls return the same stored object and not a fresh image for each
    // call.
    EXPECT_EQ(&TitleBarLogo::titleBarLogoImage(), &TitleBarLogo::titleBarLogoImage());
    ASSERT_TRUE(TitleBarLogo::titleBarLogoImage().has_value()) << "the app carries its mark";
    EXPECT_EQ(TitleBarLogo::titleBarLogoImage()->width(), 64);
    EXPECT_FALSE(TitleBarLogo::load(QStringLiteral(":/qv/resources/NoSuchLogo.svg"), 64));
    QTemporaryDir dir;
    // Both files hold the same plain text under a vector and a bitmap ending, so neither kind of
    // name may lead to an image.
    for (const char* name : {"broken.svg", "broken.png"}) {
        QFile broken(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        // Closed before loading, so the bytes are on disk when the loader opens the file.
        broken.close();
        EXPECT_FALSE(TitleBarLogo::load(broken.fileName(), 64)) << name;
    }
}

namespace {

// The molten word alone, at a given device pixel ratio's frame.
struct Molten {
    // The view owns the loaded item. The text pointer only borrows it and is valid as long as this
    // struct.
    std::unique_ptr<ViewHarness> view;
    MoltenBrandText* text = nullptr;

    // A constructor cannot use the ASSERT macros, which return from the function, so a failed load
    // is only recorded here. The text is then null, which the caller has to check before using it.
    Molten(bool reduceMotion, bool dark = true)
    {
        view = std::make_unique<ViewHarness>(QSize(60, 30), dark ? Palette::dark().background : Palette::light().background);
        const QByteArray qml = QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Window
MoltenBrandText { objectName: "molten"; text: "One"; theme: Kit.Theme.%1; reduceMotion: %2 }
)")
                                   .arg(dark ? "dark" : "light", reduceMotion ? "true" : "false")
                                   .toUtf8();
        EXPECT_TRUE(view->load(qml)) << view->errors().toStdString();
        text = qobject_cast<MoltenBrandText*>(view->root());
    }
};

// Gives the largest difference of any one channel, alpha included, from 0 to 255. Pixels (10, 20,
// 30) and (12, 20, 90) with equal alpha give 60. The loops use the size of the first image, so the
// second must be at least as large.
int largestChannelDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

} // namespace

TEST(MoltenBrandText, TheLoopHasNoSeamAndTheGradientSlides)
{
    // Reduce motion keeps the animation from running, so the phase changes only where the test
    // sets it.
    Molten m(true);
    ASSERT_TRUE(m.text);
    for (double dpr : {1.0, 2.0}) {
        m.text->setPhase(0);
        const QImage start = m.text->frame(dpr);
        ASSERT_FALSE(start.isNull());
        m.text->setPhase(1);
        // Phase 1 must match phase 0 bit for bit. At 0.999 a channel may be off by 6, a step too
        // small to see as a jump, while half way round at least one must be off by more than 40,
        // or the gradient would not be moving at all.
        EXPECT_EQ(m.text->frame(dpr), start) << "phase 1 draws phase 0 at " << dpr;
        m.text->setPhase(0.999);
        EXPECT_LE(largestChannelDifference(m.text->frame(dpr), start), 6) << "the end of the loop meets its start";
        m.text->setPhase(0.5);
        EXPECT_GT(largestChannelDifference(m.text->frame(dpr), start), 40) << "mid-cycle the colours have moved";
    }
}

TEST(MoltenBrandText, StandsStillUnderReduceMotionAndLoopsFromItsAppearanceOtherwise)
{
    Molten still(true);
    EXPECT_FALSE(still.text->running());
    const QImage first = still.view->grab();
    // One second is about a seventh of the loop, enough for a running animation to show in the
    // second picture.
    still.view->settle(1000);
    EXPECT_EQ(still.view->grab(), first) << "two frames a second apart";
    EXPECT_EQ(still.text->phase(), 0);

    Molten moving(false);
    EXPECT_TRUE(moving.text->running());
    // 300 ms of a seven second loop is a phase of about 0.04. The limit of 0.2 corresponds to 1.4
    // seconds, which leaves room for a slow machine.
    moving.view->settle(300);
    EXPECT_GT(moving.text->phase(), 0);
    EXPECT_LT(moving.text->phase(), 0.2) << "seven seconds a loop";
    // Steps of about half a pixel: a few times a second, not every frame of the display.
    EXPECT_GE(moving.text->stepInterval(), 40);
    // An interval from 40 to 100 ms means between 25 and 10 steps a second.
    EXPECT_LE(moving.text->stepInterval(), 100);
    moving.text->setVisible(false);
    EXPECT_FALSE(moving.text->running()) << "paused off screen";
    moving.text->setVisible(true);
    EXPECT_TRUE(moving.text->running());
}

TEST(MoltenBrandText, GlowsHalfAsStrongInTheLightAppearance)
{
    // The glow is measured in a frame of the item itself, not in a grab of the window: over an
    // opaque background the alpha would be lost.
    auto glowAlpha = [](bool dark) {
        Molten m(true, dark);
        const QImage frame = m.text->frame(1);
        // A point in the margin, left of the first glyph, on its middle line: glow only.
        return qAlpha(frame.pixel(1, frame.height() / 2));
    };
    const int dark = glowAlpha(true);
    const int light = glowAlpha(false);
    // Checked first, since two frames without any glow would pass the comparison below.
    EXPECT_GT(dark, 0);
    // The tolerance allows for rounding to whole alpha steps: a dark value of 41 can give 20 or 21
    // in light, doubled to 40 or 42.
    EXPECT_NEAR(light * 2, dark, 3);
}

// --- The bar on screen --------------------------------------------------------------------

namespace {

// The defaults describe a dark bar with all controls usable and the window buttons at the trailing
// side. The order of the members matters: BarSpec{dark} in the Shots test fills the first one.
struct BarSpec {
    bool dark = true;
    QString flavor = QStringLiteral("standard");
    bool buttonsLeading = false;
    bool tidyOffered = true;
    bool canTidy = true;
    QString mode = QStringLiteral("agent");
    int width = 1100;
    // The app's zoom: the bar is laid out at the window's width divided by it and drawn scaled,
    // the window's buttons are not.
    double zoom = 1;
};

// The bar across the top of a window-sized item with the window's own buttons drawn over it,
// its owner counting what the bar asks for.
struct ShownBar {
    // The order of these members is needed both ways. The store is built on the folder's path, so
    // the folder comes first, and the view is destroyed before the store its QML holds a pointer
    // to.
    QTemporaryDir storeDir;
    AppNotificationStore store{storeDir.path()};
    std::unique_ptr<ViewHarness> view;
    QQuickItem* bar = nullptr;
    double zoom = 1;

    explicit ShownBar(const BarSpec& s)
        : zoom(s.zoom)
    {
        // The colon separates the two sides: names before it go to the leading edge, names after
        // it to the trailing one.
        const QString layout = s.buttonsLeading ? QStringLiteral("close,minimize,maximize:")
                                                : QStringLiteral("appmenu:minimize,maximize,close");
        // Set before the QML is loaded, so that the window chrome finds this layout when it is
        // created. The lambda holds its own copy of the string and may outlive the constructor.
        // The second reader reports no value.
        WindowChromeConfigurator::setReaders([layout] { return std::optional<QString>(layout); },
                                             [] { return std::optional<QString>(); });
        const Palette& palette = s.dark ? Palette::dark() : Palette::light();
        view = std::make_unique<ViewHarness>(QSize(s.width, 560), palette.background);
        // The placeholders are filled in number order: the width takes %1, the five strings take
        // %2 to %6 together, and the zoom takes what is left, %7, wherever it stands. A new
        // placeholder must keep that order. At zoom 0.8 the inner item is 1375 wide and drawn at
        // 1100, the width of the window, while WindowChrome stands outside the scaled item and
        // only learns the zoom as a number.
        const QByteArray qml = QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Window
Item {
    id: host
    width: %1; height: 560
    property QtObject store: null
    property QtObject win: null
    property string mode: "%2"
    property int modeWrites: 0
    property bool sidebarVisible: true
    property int sidebarToggles: 0
    property int tidies: 0
    property int settingsOpened: 0
    property string openedID: ""
    Item {
        width: host.width / %7; height: host.height / %7
        scale: %7; transformOrigin: Item.TopLeft
    TitleBar {
        objectName: "bar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        chrome: chromeView.configurator
        flavor: "%3"
        theme: Kit.Theme.%4
        reduceMotion: true
        workMode: host.mode
        isSidebarVisible: host.sidebarVisible
        tidyOffered: %5
        canTidyPanes: %6
        notificationStore: host.store
        onWorkModeRequested: (m) => { host.modeWrites += 1; host.mode = m }
        onToggleSidebar: { host.sidebarToggles += 1; host.sidebarVisible = !host.sidebarVisible }
        onTidyPanes: host.tidies += 1
        onOpenNotificationSettings: host.settingsOpened += 1
        onOpenNotification: (id) => host.openedID = String(id)
    }
    }
    WindowChrome { id: chromeView; anchors.fill: parent; window: host.win; theme: Kit.Theme.%4; contentZoom: %7 }
}
)")
                                   .arg(s.width)
                                   .arg(s.mode, s.flavor, s.dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                        s.tidyOffered ? QStringLiteral("true") : QStringLiteral("false"),
                                        s.canTidy ? QStringLiteral("true") : QStringLiteral("false"))
                                   .arg(s.zoom)
                                   .toUtf8();
        // The store and the window are C++ objects that the QML text cannot name, so they are
        // passed in as initial properties.
        EXPECT_TRUE(view->load(qml, {{QStringLiteral("store"), QVariant::fromValue<QObject*>(&store)},
                               {QStringLiteral("win"), QVariant::fromValue<QObject*>(view->window())}}))
            << view->errors().toStdString();
        bar = item("bar");
        // Gives the layout time to finish before a test measures or clicks anything.
        view->settle(50);
    }
    // Empty readers take the forced layout away again, so it does not leak into a later test.
    ~ShownBar() { WindowChromeConfigurator::setReaders({}, {}); }

    // Null when no item has that name or the object found is not an item, so a test that is unsure
    // asserts the result first.
    QQuickItem* item(const QString& name) const { return qobject_cast<QQuickItem*>(view->find(name)); }
    // The mapping includes the zoom, so the result is in window points: a bar 40 high gives 24 at
    // zoom 0.6. This makes it comparable with the window buttons, which are not scaled.
    QRectF sceneRect(QQuickItem* it) const { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); }
    QPoint centreOf(QQuickItem* it) const { return sceneRect(it).center().toPoint(); }
    // Reads a counter of the host item. A property that does not exist also reads as 0, so a check
    // for 0 proves something only if the name is spelled right.
    int count(const char* name) const { return view->root()->property(name).toInt(); }
    TitleBarState* model() const { return bar->property("model").value<TitleBarState*>(); }
    // Cuts the bar's strip out of the whole window. At zoom 1.5 and two pixels per point it is 120
    // pixels high. Below zoom 1 the height stays at 40 points, because the window buttons do not
    // shrink with the bar.
    QImage barShot()
    {
        const QImage shot = view->grab();
        return shot.copy(0, 0, shot.width(), int(40 * std::max(1.0, zoom) * view->window()->effectiveDevicePixelRatio()));
    }
};

// How many device pixels of a scene rectangle differ clearly from the background, in a shot
// taken at `dpr` device pixels per point.
int inkIn(const QImage& shot, const QRectF& sceneRect, const QColor& background, double dpr)
{
    // Rounded outwards, so a pixel partly covered at the edge is counted, then clipped to the
    // picture so no pixel outside it is read.
    const QRect pixels = QRectF(sceneRect.topLeft() * dpr, sceneRect.size() * dpr).toAlignedRect() & shot.rect();
    int ink = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The comparison gives 1 or 0 for each pixel. The three channel differences are added
            // before comparing: 8 in each makes 24 and is ignored, 10 in each makes 30 and counts.
            ink += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                       + std::abs(c.blue() - background.blue()) > 24;
        }
    return ink;
}

} // namespace

TEST(TitleBarView, IsFortyHighWithTheContentClearOfTheWindowButtonsOnEitherSide)
{
    for (bool leading : {false, true}) {
        BarSpec spec;
        spec.buttonsLeading = leading;
        ShownBar b(spec);
        ASSERT_TRUE(b.bar);
        EXPECT_EQ(b.bar->height(), 40);
        const QRectF brand = b.sceneRect(b.item(QStringLiteral("brandBlock")));
        const QRectF bell = b.sceneRect(b.item(QStringLiteral("notificationBell")));
        const QRectF menu = b.sceneRect(b.item(QStringLiteral("appMenuButton")));
        // Starts empty and grows to the rectangle around all three buttons, then around the menu
        // button as well, so one test for overlap covers the gaps between them too.
        QRectF buttons;
        for (const char* name : {"windowButton-close", "windowButton-minimize", "windowButton-maximize"})
            buttons |= b.sceneRect(b.item(QString::fromLatin1(name)));
        buttons |= menu;
        EXPECT_FALSE(buttons.intersects(brand)) << (leading ? "leading" : "trailing");
        EXPECT_FALSE(buttons.intersects(bell)) << (leading ? "leading" : "trailing");
        if (leading) {
            // Two distances are in play: 16 points between the bar's content and the menu button,
            // and 14 points to a window edge with no buttons. With leading buttons the bell ends
            // at 1086.
            EXPECT_EQ(brand.left(), menu.right() + 16);
            EXPECT_EQ(bell.right(), 1100 - 14);
        } else {
            EXPECT_EQ(brand.left(), 14);
            EXPECT_EQ(bell.right(), menu.left() - 16);
        }
        const QRectF toggle = b.sceneRect(b.item(QStringLiteral("workModeToggle")));
        // 550 is half the window's width on both passes, so the toggle does not shift with the
        // side the buttons take.
        EXPECT_NEAR(toggle.center().x(), 550, 0.5) << "centred over the whole bar";
        EXPECT_EQ(toggle.center().y(), 20);
        EXPECT_EQ(toggle.height(), 28);
        b.view->saveImage(b.barShot(), QStringLiteral("title-bar-dark-standard-buttons-%1").arg(leading ? "leading" : "trailing"));
    }
}

// Zoomed out, the bar is drawn smaller while the window's buttons keep their size: the zone
// they take is kept in the window's points, so nothing of the bar slides under them.
TEST(TitleBarView, ZoomedContentKeepsClearOfTheWindowButtons)
{
    for (double zoom : {0.6, 1.0, 1.5})
        for (bool leading : {false, true}) {
            BarSpec spec;
            spec.buttonsLeading = leading;
            spec.zoom = zoom;
            // Only the largest zoom is drawn light, which brings both appearances into the
            // pictures without doubling the runs.
            spec.dark = zoom != 1.5;
            ShownBar b(spec);
            const QString what = QStringLiteral("zoom %1, buttons %2").arg(zoom).arg(leading ? "leading" : "trailing");
            const QRectF brand = b.sceneRect(b.item(QStringLiteral("brandBlock")));
            const QRectF bell = b.sceneRect(b.item(QStringLiteral("notificationBell")));
            const QRectF menu = b.sceneRect(b.item(QStringLiteral("appMenuButton")));
            QRectF buttons = menu;
            for (const char* name : {"windowButton-close", "windowButton-minimize", "windowButton-maximize"})
                buttons |= b.sceneRect(b.item(QString::fromLatin1(name)));
            // Measured in window points. The gap of 16 is meant in these points as well: at zoom
            // 0.6 it is 26.67 of the bar's own, and rounding that to 27 gives 16.2 on screen.
            EXPECT_EQ(menu.width(), 24) << "the buttons keep their size, " << what.toStdString();
            EXPECT_FALSE(buttons.intersects(brand)) << what.toStdString();
            EXPECT_FALSE(buttons.intersects(bell)) << what.toStdString();
            // The layout rounds in its own points, so the edges may sit a fraction off.
            if (leading)
                EXPECT_NEAR(brand.left(), menu.right() + 16, 1) << what.toStdString();
            else
                EXPECT_NEAR(bell.right(), menu.left() - 16, 1) << what.toStdString();
            // The menu button takes the clicks over it, never the bell's.
            b.view->click(b.centreOf(b.item(QStringLiteral("notificationBell"))));
            // This proves that the click landed on the bell: had another item taken it, the centre
            // would still be closed.
            EXPECT_TRUE(b.model()->notificationCenterOpen()) << what.toStdString();
            b.model()->dismissNotificationCenter();
            b.view->saveImage(b.barShot(), QStringLiteral("title-bar-zoom-%1-%2-buttons-%3")
                                               .arg(zoom)
                                               .arg(spec.dark ? "dark" : "light", leading ? "leading" : "trailing"));
        }
}

// In full screen the window buttons go and the menu button takes the edge of their side; the
// bar's content keeps clear of it there too.
TEST(TitleBarView, InFullScreenTheContentKeepsClearOfTheMenuButton)
{
    for (bool leading : {false, true}) {
        BarSpec spec;
        spec.buttonsLeading = leading;
        spec.zoom = 0.8;
        ShownBar b(spec);
        b.view->window()->setWindowStates(Qt::WindowFullScreen);
        // The change of state needs a turn of the event loop before the window's new width can be
        // read.
        b.view->settle(50);
        // Full screen takes the screen's width: the bar follows the window, as in the app.
        b.view->root()->setWidth(b.view->window()->width());
        // The anchors and the centred toggle have to follow the new width before anything is
        // measured.
        b.view->settle(50);
        const char* what = leading ? "leading" : "trailing";
        EXPECT_FALSE(b.item(QStringLiteral("windowButton-close"))->isVisible()) << what;
        QQuickItem* menuItem = b.item(QStringLiteral("appMenuButton"));
        ASSERT_TRUE(menuItem->isVisible()) << what;
        const QRectF menu = b.sceneRect(menuItem);
        const QRectF brand = b.sceneRect(b.item(QStringLiteral("brandBlock")));
        const QRectF bell = b.sceneRect(b.item(QStringLiteral("notificationBell")));
        if (leading) {
            // With the window buttons hidden, the menu button stands at the same 14 points from
            // the edge that the bar's content keeps on a side without buttons.
            EXPECT_EQ(menu.left(), 14) << what;
            EXPECT_NEAR(brand.left(), menu.right() + 16, 1) << what;
        } else {
            EXPECT_EQ(menu.right(), b.view->window()->width() - 14) << what;
            EXPECT_NEAR(bell.right(), menu.left() - 16, 1) << what;
        }
        b.view->window()->setWindowStates(Qt::WindowNoState);
    }
}

TEST(TitleBarView, TheToggleWritesTheModeOnceAndAnEmptyStretchDragsTheWindow)
{
    ShownBar b(BarSpec{});
    // The bar starts in agent mode, so the first click is a real change. The host writes the new
    // mode back, and the second click then lands on the segment already chosen and must ask for
    // nothing.
    b.view->click(b.centreOf(b.item(QStringLiteral("performance.mode.chat"))));
    EXPECT_EQ(b.count("modeWrites"), 1);
    EXPECT_EQ(b.view->root()->property("mode").toString(), QStringLiteral("chat"));
    b.view->click(b.centreOf(b.item(QStringLiteral("performance.mode.chat"))));
    EXPECT_EQ(b.count("modeWrites"), 1);
    // Between the sidebar toggle and the toggle, nothing but the drag handle takes a press.
    QQuickItem* handle = b.item(QStringLiteral("titleBarDragHandle"));
    const QPoint empty(330, 20);
    // The topmost child of the window at that point is the host itself, so nothing laid over the
    // bar could take the press first.
    EXPECT_EQ(b.view->window()->contentItem()->childAt(empty.x(), empty.y()), b.view->root());
    // Press and release are sent apart because the handle's pressed state can only be read between
    // them.
    b.view->press(empty);
    EXPECT_TRUE(handle->property("pressed").toBool());
    b.view->release(empty);
}

TEST(TitleBarView, TheSidebarToggleShowsItsStateAndAsksToFlipIt)
{
    ShownBar b(BarSpec{});
    QQuickItem* toggle = b.item(QStringLiteral("sidebarToggle"));
    // The host starts with the sidebar shown, so the button starts on and its help offers to hide.
    EXPECT_TRUE(toggle->property("isOn").toBool());
    EXPECT_EQ(toggle->property("help").toString(), QStringLiteral("Hide sidebar"));
    QQuickItem* fill = toggle->findChild<QQuickItem*>(QStringLiteral("chromeButtonFill"));
    EXPECT_EQ(fill->property("color").value<QColor>(), Palette::dark().chipFill);
    // The toggle only asks. The host flips its own property and the binding brings the new state
    // back, which the changed help text shows.
    b.view->click(b.centreOf(toggle));
    EXPECT_EQ(b.count("sidebarToggles"), 1);
    EXPECT_EQ(toggle->property("help").toString(), QStringLiteral("Show sidebar"));
    // The click left the pointer on the button, so the hover colour has replaced the fill for on.
    EXPECT_EQ(fill->property("color").value<QColor>(), Palette::dark().hoverFill) << "off, under the pointer";
    // A point well below the 40 point bar, so no control in it is hovered any more.
    b.view->moveMouse(QPoint(330, 120));
    EXPECT_EQ(fill->property("color").value<QColor>().alpha(), 0) << "off, pointer away";
}

TEST(TitleBarView, TidyIsOfferedOnlyWhenGivenAndIgnoresPressesWhileItCanChangeNothing)
{
    {
        // Both bars live in this inner block and use the same button side. They are gone before
        // the loop below sets readers of its own, as either destructor clears the readers for
        // everyone.
        BarSpec absent;
        absent.tidyOffered = false;
        ShownBar none(absent);
        // The button stays in the item tree and is only hidden, so looking it up still gives an
        // item.
        EXPECT_FALSE(none.item(QStringLiteral("tidyButton"))->isVisible());
        ShownBar shown(BarSpec{});
        // The bell's whole rectangle is compared, so neither its place nor its size may depend on
        // the tidy button.
        EXPECT_EQ(none.sceneRect(none.item(QStringLiteral("notificationBell"))),
                  shown.sceneRect(shown.item(QStringLiteral("notificationBell"))))
            << "the trailing controls stay at the edge";
    }

    // The hovering field is what the button should report with the pointer resting on it: a
    // disabled button does not react at all.
    struct Case {
        bool canTidy;
        const char* help;
        int tidies;
        bool hovering;
    };
    for (const Case& c : {Case{true, "Tidy panes into a balanced grid", 1, true},
                          Case{false, "Open multiple panes to tidy them", 0, false}}) {
        BarSpec spec;
        spec.canTidy = c.canTidy;
        ShownBar b(spec);
        QQuickItem* tidy = b.item(QStringLiteral("tidyButton"));
        ASSERT_TRUE(tidy->isVisible());
        EXPECT_EQ(tidy->height(), 24);
        EXPECT_EQ(tidy->property("help").toString(), QString::fromLatin1(c.help));
        b.view->moveMouse(b.centreOf(tidy));
        EXPECT_EQ(tidy->property("hovering").toBool(), c.hovering) << c.help;
        const QColor fill = tidy->findChild<QQuickItem*>(QStringLiteral("actionButtonFill"))->property("color").value<QColor>();
        // The pointer is over the button in both cases. Only the enabled one takes the hover fill,
        // while the disabled one keeps its resting fill and shows its state by the fainter label.
        EXPECT_EQ(fill, c.hovering ? Palette::dark().hoverFill : Palette::dark().chipFill) << c.help;
        const QColor label = tidy->findChild<QQuickItem*>(QStringLiteral("actionButtonLabel"))->property("color").value<QColor>();
        EXPECT_EQ(label, c.canTidy ? Palette::dark().textPrimary : Palette::dark().textFaint) << c.help;
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(tidy);
        ASSERT_TRUE(button);
        // The accessible name is the same in both states. Why the button is disabled is told by
        // the description, which repeats the help text.
        EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Tidy"));
        EXPECT_EQ(button->text(QAccessible::Description), QString::fromLatin1(c.help));
        b.view->click(b.centreOf(tidy));
        EXPECT_EQ(b.count("tidies"), c.tidies) << c.help;
        b.view->saveImage(b.barShot(), QStringLiteral("title-bar-tidy-%1-hovered").arg(c.canTidy ? "enabled" : "disabled"));
    }
}

TEST(TitleBarView, TheBellOpensTheCentreBelowItAndAClickOutsideOrEscapeClosesIt)
{
    ShownBar b(BarSpec{});
    // Both records are unread and one asks for input, which gives the 2 and the 1 below.
    b.store.setRecords({record(false, true), record(false, false)});
    QQuickItem* bell = b.item(QStringLiteral("notificationBell"));
    EXPECT_EQ(bell->property("unreadCount").toInt(), 2);
    EXPECT_EQ(bell->property("needsInputCount").toInt(), 1);
    // Fetched as a plain object, because a popup in Qt Quick Controls is not itself an item. Its
    // content item is what has a place on screen.
    QObject* popover = b.view->find(QStringLiteral("notificationCenterPopover"));
    ASSERT_TRUE(popover);

    b.view->click(b.centreOf(bell));
    EXPECT_TRUE(b.model()->notificationCenterOpen());
    EXPECT_TRUE(popover->property("visible").toBool());
    auto* card = popover->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(card);
    const QRectF cardRect = b.sceneRect(card);
    EXPECT_GT(cardRect.top(), b.sceneRect(bell).bottom()) << "opens below the bell";
    EXPECT_LE(cardRect.right(), 1100) << "inside the window";
    b.view->saveShot(QStringLiteral("title-bar-notification-centre-dark"));

    // The click lands outside the card but on the bell. If the popover closed on the press and the
    // bell then toggled it, the centre would end up open again.
    b.view->click(b.centreOf(bell));
    EXPECT_FALSE(b.model()->notificationCenterOpen()) << "a second press closes it";

    b.view->click(b.centreOf(bell));
    // The key goes to the window and not to an item, so it takes the normal route through focus to
    // the popover.
    QTest::keyClick(b.view->window(), Qt::Key_Escape);
    b.view->settle(50);
    EXPECT_FALSE(b.model()->notificationCenterOpen()) << "Escape";

    b.view->click(b.centreOf(bell));
    b.view->click(QPoint(400, 150));
    b.view->settle(50);
    // The model is asked, not the popover: a popover that closed by itself without telling the
    // state would make the next bell press do nothing.
    EXPECT_FALSE(b.model()->notificationCenterOpen()) << "a click outside";

    b.view->click(b.centreOf(bell));
    b.view->settle(50);
    QQuickItem* settings = b.item(QStringLiteral("notificationSettingsButton"));
    ASSERT_TRUE(settings);
    b.view->click(b.centreOf(settings));
    b.view->settle(50);
    // The request has to pass from the button inside the centre through the bar to the host, and
    // the centre has to be closed by then.
    EXPECT_EQ(b.count("settingsOpened"), 1);
    EXPECT_FALSE(b.model()->notificationCenterOpen());
}

TEST(TitleBarView, TheBrandShowsTheFlavourAndTheBoltWhenThereIsNoLogo)
{
    for (const char* flavor : {"standard", "dev", "performance"}) {
        BarSpec spec;
        spec.flavor = QString::fromLatin1(flavor);
        ShownBar b(spec);
        QQuickItem* brand = b.item(QStringLiteral("brandBlock"));
        EXPECT_EQ(b.item(QStringLiteral("devBadge"))->isVisible(), spec.flavor == QLatin1String("dev")) << flavor;
        QAccessibleInterface* named = QAccessible::queryAccessibleInterface(brand);
        ASSERT_TRUE(named);
        // The expected name comes from the flavour itself, so this checks that the bar passes it
        // on. The result is used without a test because the three strings are known flavours.
        EXPECT_EQ(named->text(QAccessible::Name), AppFlavor::fromRawValue(spec.flavor)->windowTitle());
    }
    ShownBar b(BarSpec{});
    auto* logo = qobject_cast<TitleBarLogo*>(b.item(QStringLiteral("brandLogoImage")));
    QQuickItem* bolt = b.item(QStringLiteral("brandLogoSymbol"));
    EXPECT_TRUE(logo->isVisible());
    EXPECT_FALSE(bolt->isVisible());
    // No value is also what the loader returns for a file it cannot read, so this puts the bar in
    // the state of a missing logo.
    logo->setImage(std::nullopt);
    EXPECT_FALSE(logo->isVisible());
    EXPECT_TRUE(bolt->isVisible());
    EXPECT_EQ(bolt->property("color").value<QColor>(), Palette::dark().accent);
    // The two words share a baseline.
    QQuickItem* word = b.item(QStringLiteral("brandWord"));
    auto* molten = qobject_cast<MoltenBrandText*>(b.item(QStringLiteral("moltenBrandText")));
    // The items differ in type and may differ in height, so each baseline is taken from its own
    // top and mapped to the scene before the two are compared.
    EXPECT_NEAR(word->mapToScene(QPointF(0, word->baselineOffset())).y(),
                molten->mapToScene(QPointF(0, molten->baselineOffset())).y(), 0.01);
    b.view->saveImage(b.barShot(), QStringLiteral("title-bar-no-logo"));
}

TEST(TitleBarView, Shots)
{
    for (bool dark : {true, false})
        for (const char* flavor : {"standard", "dev"})
            for (bool leading : {false, true}) {
                BarSpec spec;
                spec.dark = dark;
                spec.flavor = QString::fromLatin1(flavor);
                spec.buttonsLeading = leading;
                spec.mode = QStringLiteral("code");
                ShownBar b(spec);
                // What is looked at must hold what the bar shows: the brand, the bell and the
                // window buttons drawn, and bare background where no control sits (the bar
                // draws none of its own).
                const QImage shot = b.view->grab();
                const double dpr = b.view->window()->effectiveDevicePixelRatio();
                const QColor background = (dark ? Palette::dark() : Palette::light()).background;
                // More than ten differing pixels in each rectangle rules out a control that is
                // laid out but not drawn.
                for (const char* name : {"brandBlock", "notificationBell", "windowButton-close", "appMenuButton"})
                    EXPECT_GT(inkIn(shot, b.sceneRect(b.item(QString::fromLatin1(name))), background, dpr), 10) << name;
                // The stretch is 40 by 32 points and has to lie elsewhere when the buttons lead,
                // since they push the brand towards the middle. Not one pixel may differ clearly
                // from the background.
                EXPECT_EQ(inkIn(shot, QRectF(leading ? 700 : 300, 4, 40, 32), background, dpr), 0) << "the empty stretch";
                b.view->saveImage(b.barShot(), QStringLiteral("title-bar-%1-%2-buttons-%3")
                                                   .arg(dark ? "dark" : "light", QLatin1String(flavor),
                                                        leading ? "leading" : "trailing"));
            }
    // The molten word mid-cycle, enlarged to be looked at.
    for (bool dark : {true, false}) {
        ShownBar b(BarSpec{dark});
        auto* molten = qobject_cast<MoltenBrandText*>(b.item(QStringLiteral("moltenBrandText")));
        // The bar has reduce motion on, so the word stays at this phase until the grab.
        molten->setPhase(0.5);
        const QRect brand = b.sceneRect(b.item(QStringLiteral("brandBlock"))).toAlignedRect().adjusted(-4, -6, 4, 6);
        const double dpr = b.view->window()->effectiveDevicePixelRatio();
        // The rectangle is in points and the picture in device pixels, so both corner and size are
        // multiplied by the ratio.
        const QImage crop = b.view->grab().copy(QRect(brand.topLeft() * dpr, brand.size() * dpr));
        b.view->saveImage(crop.scaled(crop.size() * 4), QStringLiteral("title-bar-molten-mid-cycle-%1").arg(dark ? "dark" : "light"));
    }
    // Narrowest window, disabled tidy, dev badge, a hovered segment.
    BarSpec narrow;
    narrow.width = 920;
    narrow.flavor = QStringLiteral("dev");
    narrow.canTidy = false;
    narrow.buttonsLeading = true;
    ShownBar b(narrow);
    QList<AppNotificationRecord> many;
    // All 120 are unread, which puts three digits in the badge, and every third one, 40 in all,
    // asks for input.
    for (int i = 0; i < 120; ++i)
        many.append(record(false, i % 3 == 0));
    b.store.setRecords(many);
    b.view->moveMouse(b.centreOf(b.item(QStringLiteral("performance.mode.code"))));
    const double scale = b.view->window()->effectiveDevicePixelRatio();
    // The ratio is part of the name, so runs at different scales do not overwrite each other's
    // pictures.
    b.view->saveImage(b.barShot(), QStringLiteral("title-bar-narrow-dev-tidy-disabled-code-hovered-x%1").arg(scale));
}

namespace {

// The read flag is left at its default, and the tests below rely on such records starting out
// unread. Without a target the record points at no pane or chat.
AppNotificationRecord recordAt(const QDateTime& at, AppNotificationKind kind, NotificationTarget target = {})
{
    AppNotificationRecord r;
    r.id = QUuid::createUuid();
    r.runID = QUuid::createUuid();
    r.target = target;
    r.createdAt = at;
    r.kind = std::move(kind);
    return r;
}

} // namespace

TEST(TitleBarView, TheBellShowsTheUnreadCountInFullAndTurnsWarningWhileAnAgentWaits)
{
    struct Case {
        const char* name;
        int unread;
        int waitingRead; // open requests already seen
        int waitingUnread;
        QString symbol;
        QString role;
        bool badge;
        QString summary;
    };
    // The badge counts unread records and the warning colour follows open requests, read or not.
    // In the second case 2 plain and 1 waiting record make 3 unread. In the last case the only
    // request has been read, so the bell warns without a badge.
    const Case cases[] = {
        {"none", 0, 0, 0, "bell", "textSecondary", false, "No unread notifications"},
        {"3-unread-1-waiting", 2, 0, 1, "bell.fill", "warning", true, "3 unread, 1 waiting for your input"},
        {"12-unread", 12, 0, 0, "bell.fill", "textPrimary", true, "12 unread"},
        {"waiting-only", 0, 1, 0, "bell.fill", "warning", false, "1 waiting for your input"},
    };
    for (const bool dark : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (dark ? " dark" : " light"));
            BarSpec spec;
            spec.dark = dark;
            ShownBar b(spec);
            // Built up first and set once, because each setRecords replaces what was there.
            QList<AppNotificationRecord> records;
            for (int i = 0; i < c.unread; ++i)
                records.append(record(false, false));
            for (int i = 0; i < c.waitingRead; ++i)
                records.append(record(true, true));
            for (int i = 0; i < c.waitingUnread; ++i)
                records.append(record(false, true));
            b.store.setRecords(records);
            b.view->settle(20);
            QQuickItem* bell = b.item(QStringLiteral("notificationBell"));
            QQuickItem* badge = b.item(QStringLiteral("bellBadge"));
            const Palette& palette = dark ? Palette::dark() : Palette::light();
            EXPECT_EQ(b.item(QStringLiteral("bellSymbol"))->property("name").toString(), c.symbol);
            EXPECT_EQ(b.model()->bellSymbolRole(), c.role);
            EXPECT_EQ(bell->property("accessibilityValue").toString(), c.summary);
            // Under reduce motion the badge is there at once, at full size.
            EXPECT_EQ(badge->isVisible(), c.badge);
            if (c.badge) {
                EXPECT_EQ(badge->opacity(), 1.0);
                EXPECT_EQ(badge->scale(), 1.0);
                EXPECT_EQ(b.item(QStringLiteral("bellBadgeText"))->property("text").toString(),
                          QString::number(c.unread + c.waitingUnread));
                EXPECT_EQ(badge->property("color").value<QColor>(), palette.accent);
            }
            if (QString::fromLatin1(c.name) == u"12-unread")
                EXPECT_GT(badge->width(), badge->height()) << "two digits sit in a pill";
            // Width and height are compared with each other, so the shape is checked whatever the
            // size of the font.
            if (QString::fromLatin1(c.name) == u"3-unread-1-waiting")
                EXPECT_EQ(badge->width(), badge->height()) << "one digit sits in a circle";
            const QRect area = b.sceneRect(bell).toAlignedRect().adjusted(-8, -8, 12, 8);
            const double dpr = b.view->window()->effectiveDevicePixelRatio();
            const QImage crop = b.view->grab().copy(QRect(area.topLeft() * dpr, area.size() * dpr));
            b.view->saveImage(crop.scaled(crop.size() * 4),
                              QStringLiteral("notification-bell-%1-%2-x%3").arg(QLatin1String(c.name), dark ? "dark" : "light").arg(dpr));
        }
    }
}

TEST(TitleBarView, WithMotionTheBadgeGrowsInAndWithoutItAppearsAtOnce)
{
    ShownBar b(BarSpec{});
    // The bar is created with reduce motion on. It is switched off before the first record
    // arrives, because that record is what makes the badge appear.
    b.bar->setProperty("reduceMotion", false);
    QQuickItem* badge = b.item(QStringLiteral("bellBadge"));
    b.store.setRecords({record(false, false)});
    // Short enough to catch the badge part way; the longer wait that follows has to bring it to
    // exactly full size.
    QTest::qWait(30);
    EXPECT_LT(badge->scale(), 1.0) << "still growing";
    b.view->settle(400);
    EXPECT_EQ(badge->scale(), 1.0);
}

TEST(TitleBarView, TheCentreListsSectionsAndMarksOnlyRowsSeenAtFiftyFivePercent)
{
    ShownBar b(BarSpec{});
    // Noon today keeps all twenty rows in one section whatever the hour of the run: just
    // after midnight, rows minutes old would fall under a second heading and move row 15.
    const QDateTime now(QDate::currentDate(), QTime(12, 0));
    QList<AppNotificationRecord> records;
    // The records run back a minute at a time, from 11:59 to 11:40. They are thus stored newest
    // first, and the tests below use a record's index as the index of its row.
    for (int i = 0; i < 20; ++i)
        records.append(recordAt(now.addSecs(-60 * (i + 1)), AppNotificationKind::settled(AgentRunOutcome::completed)));
    ASSERT_TRUE(b.store.setRecords(records));
    const QUuid target = b.store.records().at(15).id;
    QQuickItem* bell = b.item(QStringLiteral("notificationBell"));
    // Looks the record up again on each call, so it reads the store's present state and not a copy
    // taken earlier.
    const auto unread = [&](const QUuid& id) { return !b.store.recordWithID(id)->isRead; };
    // Opens the centre and scrolls so that row 15 shows `fraction` of itself at the bottom.
    const auto showRow15 = [&](double fraction) {
        b.view->click(b.centreOf(bell));
        b.view->settle(50);
        QQuickItem* list = b.item(QStringLiteral("notificationList"));
        EXPECT_TRUE(list);
        QQuickItem* first = nullptr;
        // The list is known here only as an item, so its method is called by name. It gives null
        // for a row that has not been created; row 0 exists because the list has just opened at
        // its top.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        EXPECT_TRUE(first);
        // All rows are taken to be as high as the first. Its own y is added because a section
        // heading may stand above it.
        const double rowTop = first->y() + 15 * first->height();
        // Puts the lower edge of the view the given part of a row below the top of row 15. Say the
        // first row is at 30, rows are 60 high and the list is 400: row 15 starts at 930, and for
        // 0.54 contentY is 930 + 32.4 - 400 = 562.4.
        list->setProperty("contentY", rowTop + fraction * first->height() - list->height());
        b.view->settle(20);
        return list;
    };

    // 0.54 and 0.56 lie on either side of the limit, so a limit moved by more than a hundredth
    // fails one of the two halves.
    showRow15(0.54);
    // Closing the centre is the moment the rows seen are marked, so each half of the test ends
    // with this press.
    b.view->click(b.centreOf(bell));
    b.view->settle(20);
    EXPECT_TRUE(unread(target)) << "54 % is not seen";
    EXPECT_FALSE(unread(b.store.records().at(14).id)) << "the row above it was fully shown";
    EXPECT_TRUE(unread(b.store.records().at(16).id));

    QQuickItem* list = showRow15(0.56);
    // Back at the top, row 15 is out of view when the centre closes. It can only be marked if it
    // was remembered from the moment it was shown.
    list->setProperty("contentY", 0);
    b.view->settle(20);
    EXPECT_TRUE(unread(target)) << "nothing is marked while the centre is open";
    b.view->click(b.centreOf(bell));
    b.view->settle(20);
    EXPECT_FALSE(unread(target)) << "scrolled past once is enough";
    // The last row stayed below the edge both times, so closing does not simply mark everything.
    EXPECT_TRUE(unread(b.store.records().at(19).id));
}

TEST(TitleBarView, CentreShots)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The id is made up here and belongs to no terminal, so the record points at something that is
    // not there.
    const NotificationTarget gone{AgentRunSource::codeTerminal, QUuid::createUuid()};
    const QList<AppNotificationRecord> three = {
        recordAt(now.addSecs(-120), AppNotificationKind::needsInput({AgentInputRequestKind::toolApproval})),
        recordAt(now.addSecs(-600), AppNotificationKind::settled(AgentRunOutcome::completed)),
        recordAt(now.addSecs(-900), AppNotificationKind::settled(AgentRunOutcome::failed)),
        recordAt(now.addDays(-3), AppNotificationKind::settled(AgentRunOutcome::cancelled), gone),
    };
    for (const bool dark : {true, false}) {
        for (const char* name : {"empty", "three-sections"}) {
            BarSpec spec;
            spec.dark = dark;
            ShownBar b(spec);
            if (QLatin1String(name) != QLatin1String("empty"))
                b.store.setRecords(three);
            b.view->click(b.centreOf(b.item(QStringLiteral("notificationBell"))));
            b.view->settle(80);
            const bool empty = QLatin1String(name) == QLatin1String("empty");
            // The empty message and the button for marking all exclude each other: the button
            // needs unread records to work on.
            EXPECT_EQ(b.item(QStringLiteral("notificationEmptyState"))->isVisible(), empty);
            EXPECT_EQ(b.item(QStringLiteral("markAllReadButton"))->isVisible(), !empty);
            const double dpr = b.view->window()->effectiveDevicePixelRatio();
            b.view->saveShot(QStringLiteral("notification-centre-%1-%2-x%3").arg(QLatin1String(name), dark ? "dark" : "light").arg(dpr));
            if (!empty) {
                b.item(QStringLiteral("markAllReadButton"));
                QObject* center = b.model()->center();
                ASSERT_TRUE(center);
                // Called by name on the object the model hands out, which tests the action apart
                // from any click on the button.
                QMetaObject::invokeMethod(center, "markAllRead");
                b.view->settle(20);
                // With nothing left unread the button goes, although the records are still listed.
                EXPECT_FALSE(b.item(QStringLiteral("markAllReadButton"))->isVisible());
            }
        }
    }
}

TEST(TitleBarView, ClickingARowClosesTheCentreMarksItReadAndAsksTheWindowToOpenIt)
{
    ShownBar b(BarSpec{});
    const AppNotificationRecord r = recordAt(QDateTime::currentDateTime(), AppNotificationKind::settled(AgentRunOutcome::failed));
    ASSERT_TRUE(b.store.setRecords({r}));
    b.view->click(b.centreOf(b.item(QStringLiteral("notificationBell"))));
    b.view->settle(50);
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(b.item(QStringLiteral("notificationList")), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                              Q_ARG(int, 0));
    ASSERT_TRUE(row);
    // The row's object name carries the record's id, which proves that the row about to be clicked
    // belongs to this record.
    EXPECT_EQ(row->objectName(), QStringLiteral("notificationRow-") + uuidText(r.id));
    b.view->click(b.centreOf(row));
    b.view->settle(50);
    // The record is read as soon as it is opened this way; no second press on the bell is needed.
    EXPECT_TRUE(b.store.recordWithID(r.id)->isRead);
    EXPECT_FALSE(b.model()->notificationCenterOpen());
    // The QML host keeps the id as text. It is parsed back before comparing, so it does not matter
    // whether that text has braces.
    EXPECT_EQ(QUuid::fromString(b.view->root()->property("openedID").toString()), r.id);
}

TEST(TitleBarView, LongNamesAreCutToTheirLines)
{
    QTemporaryDir dir;
    // The rig is built on the folder and the content view on the rig, so they are declared in that
    // order and destroyed in reverse. All three outlive the bars made in the loop.
    test::ContentRig rig(dir.path());
    ContentView content(rig.environment());
    const AgentProfileSummary agent{QUuid::createUuid(),
                                    QStringLiteral("Research assistant for the quarterly infrastructure cost review"),
                                    CodingAgent::claude, {}};
    rig.profiles.add(agent);
    const QUuid chat = QUuid::createUuid();
    // The long texts reach a row by lookup: the record holds only the ids of the chat and of the
    // agent profile, so both have to be entered in the rig before the centre opens.
    rig.chats.threads.insert(chat, ChatThreadSummary{chat, CodingAgent::claude,
                                                     QStringLiteral("Compare every storage tier's price per terabyte "
                                                                    "across the three regions and draft the migration plan")});
    AppNotificationRecord asks = recordAt(QDateTime::currentDateTime().addSecs(-30),
                                          AppNotificationKind::needsInput({AgentInputRequestKind::question}),
                                          {AgentRunSource::agentChat, chat});
    asks.profileID = agent.id;
    AppNotificationRecord done = recordAt(QDateTime::currentDateTime().addSecs(-300),
                                          AppNotificationKind::settled(AgentRunOutcome::completed),
                                          {AgentRunSource::agentChat, chat});
    done.profileID = agent.id;
    for (const bool dark : {true, false}) {
        BarSpec spec;
        spec.dark = dark;
        ShownBar b(spec);
        // The router is set before the bell is pressed, so the rows can already find their names
        // when they are created.
        b.bar->setProperty("notificationRouter", QVariant::fromValue<QObject*>(&content));
        ASSERT_TRUE(b.store.setRecords({asks, done}));
        b.view->click(b.centreOf(b.item(QStringLiteral("notificationBell"))));
        b.view->settle(80);
        QQuickItem* list = b.item(QStringLiteral("notificationList"));
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
        ASSERT_TRUE(row);
        // One line of name and at most two of detail: the row stays compact.
        EXPECT_LT(row->height(), 80);
        // Both edges are in scene points. A name that stretched its row instead of being cut would
        // push the right edge past the list's.
        EXPECT_LE(b.sceneRect(row).right(), b.sceneRect(list).right());
        const double dpr = b.view->window()->effectiveDevicePixelRatio();
        b.view->saveShot(QStringLiteral("notification-centre-long-names-%1-x%2").arg(dark ? "dark" : "light").arg(dpr));
    }
}
