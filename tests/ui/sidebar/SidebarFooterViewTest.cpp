// The sidebar footer drawn offscreen in both palettes over the real account, credit and
// update stores (the credit service stubbed): signed out, each credit tier, loading, and an
// update ready. PNGs in build/view-shots.
#include "SidebarFooterRig.h"
#include "support/ViewHarness.h"

#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// The scene below is QML text parsed at run time, so its imports resolve only if the static
// plugins are linked in, and these macros pull them in. With one left out the program still
// builds, and the load in the test reports the error.
Q_IMPORT_QML_PLUGIN(Qv_SidebarPlugin)
Q_IMPORT_QML_PLUGIN(Qv_WindowPlugin)
Q_IMPORT_QML_PLUGIN(Qv_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PaneAreaPlugin)

using namespace qv;
using qv::test::ViewHarness;

namespace {

// Builds the scene for one palette. The name replaces each %1, so "dark" gives
// Kit.Theme.dark.background, and it must be a property of Kit.Theme. The footer's two signals only
// raise counters on the root item, two parents up, where the test reads them.
QByteArray footerQml(const char* palette)
{
    return QStringLiteral(R"(
import QtQuick
import Qv.Kit as Kit
import Qv.Sidebar
Item {
    width: 248; height: 200
    required property var footerModel
    property int notchToggles: 0
    property int fnSetups: 0
    Rectangle { anchors.fill: parent; color: Kit.Theme.%1.background }
    Rectangle {
        x: 8; y: 8; width: 232; height: parent.height - 16; radius: 14
        color: Kit.Theme.%1.panelFill; border.width: 1; border.color: Kit.Theme.%1.panelStroke
        SidebarFooter {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            model: footerModel
            theme: Kit.Theme.%1
            onToggleNotch: parent.parent.notchToggles += 1
            onFnSetup: parent.parent.fnSetups += 1
        }
    }
}
)").arg(QLatin1String(palette)).toUtf8();
}

class SidebarFooterView : public ::testing::Test, protected test::SidebarFooterRig {};

// Reads the text property of a named item. A missing item gives a marker text holding its name, so
// the failed comparison says which item was not found.
QString textOf(ViewHarness& h, const char* name)
{
    QObject* item = h.find(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// Off until the footer loads in the harness: "Type SidebarFooter unavailable" there.
TEST_F(SidebarFooterView, ShotsSignedOutEachTierLoadingAndAnUpdate)
{
    // Both passes share the fixture's stores, so a pass must end signed out with no update, or the
    // first expectations of the next one fail.
    for (const char* palette : {"dark", "light"}) {
        const QString suffix = QString::fromLatin1(palette) + test::scaleSuffix();
        ViewHarness h(QSize(248, 200));
        ASSERT_TRUE(h.load(footerQml(palette), {{"footerModel", QVariant::fromValue<QObject*>(footer.get())}}))
            << h.errors().toStdString();
        h.settle(100);
        EXPECT_EQ(textOf(h, "accountName"), QStringLiteral("Not signed in"));
        EXPECT_EQ(textOf(h, "avatarInitial"), QStringLiteral("?"));
        EXPECT_EQ(textOf(h, "creditText"), QStringLiteral("—"));
        EXPECT_EQ(textOf(h, "fnBadgeText"), QStringLiteral("Off"));
        auto* updateRow = qobject_cast<QQuickItem*>(h.find(QStringLiteral("updateRow")));
        ASSERT_TRUE(updateRow);
        EXPECT_FALSE(updateRow->isVisible());
        h.saveShot("sidebar-footer-signed-out-" + suffix);

        // The notch row toggles the island; the warning badge alone opens the fn setup.
        auto* notchRow = qobject_cast<QQuickItem*>(h.find(QStringLiteral("notchRow")));
        ASSERT_TRUE(notchRow);
        h.click(test::centre(notchRow));
        footer->setFnPushToTalkEnabled(true);
        footer->setFnSetupPending(true);
        // The badge is looked up only after the bindings have settled, since its centre is the
        // click target.
        h.settle(50);
        auto* badge = qobject_cast<QQuickItem*>(h.find(QStringLiteral("fnSetupButton")));
        ASSERT_TRUE(badge);
        h.click(test::centre(badge));
        // Both counters are read after both clicks: 1 and 1 shows that neither click also fired
        // the other signal.
        EXPECT_EQ(h.root()->property("notchToggles").toInt(), 1);
        EXPECT_EQ(h.root()->property("fnSetups").toInt(), 1);
        h.saveShot("sidebar-footer-fn-setup-" + suffix);
        footer->setFnSetupPending(false);
        footer->setFnPushToTalkEnabled(false);

        signIn(QStringLiteral("ada.lovelace@example.com"));
        fetchBalance(0, 2000);
        h.settle(50);
        // The fetch must still be running after the 50 ms settle, or the loading shot would show a
        // finished balance.
        ASSERT_TRUE(creditStore.isLoading());
        h.saveShot("sidebar-footer-loading-" + suffix);
        ASSERT_TRUE(test::waitFor([&] { return !creditStore.isLoading(); }, 5000));
        // One balance for each tier: 1250 is ample, 120 low and 12 critical.
        for (const auto& [balance, tier] : {std::pair{1250, "ample"}, std::pair{120, "low"}, std::pair{12, "critical"}}) {
            fetchBalance(balance);
            h.settle(50);
            EXPECT_EQ(footer->creditTierName(), QLatin1String(tier));
            h.saveShot(QStringLiteral("sidebar-footer-%1-").arg(QLatin1String(tier)) + suffix);
        }
        // The address gives the name: the part before the @, with its first letter raised.
        EXPECT_EQ(textOf(h, "accountName"), QStringLiteral("Ada.lovelace"));

        updater.setState(UpdateController::State::readyToInstall, QStringLiteral("2.4.0"));
        h.settle(300);
        EXPECT_TRUE(updateRow->isVisible());
        h.saveShot("sidebar-footer-update-" + suffix);

        auto* settings = qobject_cast<QQuickItem*>(h.find(QStringLiteral("settingsButton")));
        ASSERT_TRUE(settings);
        h.click(test::centre(settings));
        EXPECT_EQ(content.route().kind(), AppRoute::settings);

        // Puts the stores and the route back for the next palette.
        updater.setState(UpdateController::State::idle);
        creditStore.reset();
        auth.signOut(AuthStore::SignOutReason::settings);
        content.leaveSettings();
    }
}

} // namespace
