#include "ui/kit/EventMonitor.h"

#include "support/ViewHarness.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;

namespace {
// A fake platform that hands out increasing tokens and records removals.
struct FakePlatform {
    EventMonitorToken next = 100;
    bool globalAvailable = true;
    QList<EventMonitorToken> removed;
    std::function<void(EventMonitorToken)> onRemove;

    std::unique_ptr<EventMonitor> make()
    {
        return std::make_unique<EventMonitor>(
            [this](const EventTypeMask&, EventMonitor::LocalHandler) { return std::optional(++next); },
            [this](const EventTypeMask&, EventMonitor::GlobalHandler) {
                return globalAvailable ? std::optional(++next) : std::nullopt;
            },
            [this](EventMonitorToken t) {
                removed.append(t);
                if (onRemove)
                    onRemove(t);
            });
    }
};

const EventTypeMask kKeys{QEvent::KeyPress};
} // namespace

TEST(EventMonitor, GlobalWithoutTokenIsReportedAndLeavesNothingToRemove)
{
    FakePlatform platform;
    platform.globalAvailable = false;
    auto monitor = platform.make();
    EXPECT_FALSE(monitor->addGlobal(kKeys, [](QEvent*) {}));
    EXPECT_TRUE(monitor->tokens().isEmpty());
    monitor->removeAll();
    monitor.reset();
    EXPECT_TRUE(platform.removed.isEmpty());

    FakePlatform available;
    auto other = available.make();
    EXPECT_TRUE(other->addGlobal(kKeys, [](QEvent*) {}));
    EXPECT_EQ(other->tokens().size(), 1);
}

TEST(EventMonitor, RemovesInInstallationOrderExactlyOnce)
{
    FakePlatform platform;
    auto monitor = platform.make();
    monitor->addLocal(kKeys, [](QObject*, QEvent* e) { return e; });
    monitor->addLocal(kKeys, [](QObject*, QEvent* e) { return e; });
    const auto installed = monitor->tokens();
    monitor->removeAll();
    EXPECT_EQ(platform.removed, installed);
    EXPECT_TRUE(monitor->tokens().isEmpty());
    monitor->removeAll();
    monitor.reset();
    EXPECT_EQ(platform.removed.size(), 2) << "removeAll twice and release remove nothing more";
}

TEST(EventMonitor, ReleaseRemovesWhatIsStillInstalled)
{
    FakePlatform platform;
    auto monitor = platform.make();
    for (int i = 0; i < 3; ++i)
        monitor->addLocal(kKeys, [](QObject*, QEvent* e) { return e; });
    const auto installed = monitor->tokens();
    monitor.reset();
    EXPECT_EQ(platform.removed, installed);
}

TEST(EventMonitor, AMonitorInstalledDuringRemovalStaysRecorded)
{
    FakePlatform platform;
    auto monitor = platform.make();
    EventMonitor* raw = monitor.get();
    monitor->addLocal(kKeys, [](QObject*, QEvent* e) { return e; });
    platform.onRemove = [&](EventMonitorToken) {
        platform.onRemove = nullptr;
        raw->addLocal(kKeys, [](QObject*, QEvent* e) { return e; });
    };
    monitor->removeAll();
    ASSERT_EQ(monitor->tokens().size(), 1);
    const EventMonitorToken late = monitor->tokens().front();
    monitor.reset();
    EXPECT_EQ(platform.removed.back(), late);
}

namespace {
// A focused item that counts the key presses dispatched to it.
const char* kKeyCounter = R"(
import QtQuick
Item {
    width: 100; height: 100
    property int presses: 0
    focus: true
    Keys.onPressed: presses += 1
}
)";
} // namespace

TEST(EventMonitor, LocalMonitorSeesEachWindowEventOnceBeforeDispatch)
{
    qv::test::ViewHarness view(QSize(100, 100));
    ASSERT_TRUE(view.load(kKeyCounter)) << view.errors().toStdString();
    view.window()->requestActivate();
    view.root()->forceActiveFocus();

    EventMonitor monitor;
    EXPECT_FALSE(monitor.addGlobal(kKeys, [](QEvent*) {})) << "no global monitors on this platform";

    int seen = 0;
    bool swallow = false;
    monitor.addLocal(kKeys, [&](QObject*, QEvent* e) -> QEvent* {
        ++seen;
        return swallow ? nullptr : e;
    });
    int otherTypes = 0;
    monitor.addLocal({QEvent::MouseButtonPress}, [&](QObject*, QEvent* e) {
        ++otherTypes;
        return e;
    });

    QTest::keyClick(view.window(), Qt::Key_A);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(view.root()->property("presses").toInt(), 1);

    swallow = true;
    QTest::keyClick(view.window(), Qt::Key_B);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(view.root()->property("presses").toInt(), 1) << "a swallowed event never reaches the item";
    EXPECT_EQ(otherTypes, 0) << "the mask limits what a monitor sees";

    monitor.removeAll();
    QTest::keyClick(view.window(), Qt::Key_C);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(view.root()->property("presses").toInt(), 2);
}

TEST(EventMonitor, AHandlerMayRemoveMonitorsAndReplaceTheEvent)
{
    qv::test::ViewHarness view(QSize(100, 100));
    ASSERT_TRUE(view.load(kKeyCounter)) << view.errors().toStdString();
    view.root()->forceActiveFocus();

    // The first handler dismisses everything (as Escape closes a panel): the second, removed
    // meanwhile, must not run.
    auto dismissing = std::make_unique<EventMonitor>();
    int secondRan = 0;
    dismissing->addLocal(kKeys, [&](QObject*, QEvent* e) {
        dismissing->removeAll();
        return e;
    });
    dismissing->addLocal(kKeys, [&](QObject*, QEvent* e) {
        ++secondRan;
        return e;
    });
    QTest::keyClick(view.window(), Qt::Key_Escape);
    EXPECT_EQ(secondRan, 0);
    EXPECT_EQ(view.root()->property("presses").toInt(), 1);

    // A replacement event is dispatched in place of the original.
    EventMonitor replacing;
    QKeyEvent replacement(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    int replacedSeen = 0;
    replacing.addLocal(kKeys, [&](QObject*, QEvent*) -> QEvent* {
        ++replacedSeen;
        return &replacement;
    });
    QTest::keyClick(view.window(), Qt::Key_Y);
    EXPECT_EQ(replacedSeen, 1) << "the replacement does not pass the monitors again";
    EXPECT_EQ(view.root()->property("presses").toInt(), 2);
}
