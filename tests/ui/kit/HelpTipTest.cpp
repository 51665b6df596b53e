// When a help tip opens, goes and comes back, and where it stands.
#include "support/ViewHarness.h"

#include "ui/kit/HelpTipGate.h"
#include "ui/kit/HelpTipTracker.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

TEST(HelpTipGate, QuietWhileAnyHolderHoldsAndHoldersAreWeak)
{
    HelpTipGate gate;
    QSignalSpy changed(&gate, &HelpTipGate::quietChanged);
    QObject drag;
    auto menu = std::make_unique<QObject>();
    gate.setHolding(&drag, true);
    gate.setHolding(&drag, true);
    gate.setHolding(menu.get(), true);
    EXPECT_TRUE(gate.isQuiet());
    gate.setHolding(&drag, false);
    EXPECT_TRUE(gate.isQuiet()) << "the menu still holds";
    menu.reset();
    EXPECT_FALSE(gate.isQuiet()) << "a holder gone lets go";
    EXPECT_EQ(changed.count(), 2);
    gate.setHolding(&drag, false);
    EXPECT_EQ(changed.count(), 2) << "letting go twice changes nothing";
}

// A control at (30, 30) of the window, inside an outer item at (20, 20).
class HelpTipTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.load(R"(
import QtQuick
Item {
    width: 300; height: 200
    Item {
        objectName: "outer"; x: 20; y: 20; width: 200; height: 100
        Item { objectName: "control"; x: 10; y: 10; width: 80; height: 30 }
    }
    Item { objectName: "sibling"; x: 20; y: 140; width: 80; height: 30 }
    Item { objectName: "elsewhere"; x: 100; y: 0; width: 100; height: 100 }
}
)")) << view.errors().toStdString();
        outer = item("outer");
        control = item("control");
        tracker.setControl(control);
    }
    QQuickItem* item(const char* name) { return qobject_cast<QQuickItem*>(view.find(QString::fromLatin1(name))); }
    // The pointer leaves the control and comes back.
    void comeBack()
    {
        tracker.setWanted(false);
        tracker.setWanted(true);
    }

    ViewHarness view{QSize(300, 200)};
    HelpTipGate gate;
    HelpTipTracker tracker{gate};
    QObject holder;
    QQuickItem* outer = nullptr;
    QQuickItem* control = nullptr;
};

TEST_F(HelpTipTrackerTest, OpenWhileThePointerRestsOnAReachableControl)
{
    QSignalSpy changed(&tracker, &HelpTipTracker::openChanged);
    EXPECT_FALSE(tracker.isOpen());
    tracker.setWanted(true);
    EXPECT_TRUE(tracker.isOpen());
    tracker.setWanted(false);
    EXPECT_FALSE(tracker.isOpen());
    EXPECT_EQ(changed.count(), 2);

    tracker.setControl(nullptr);
    tracker.setWanted(true);
    EXPECT_FALSE(tracker.isOpen()) << "no control";
    tracker.setControl(control);
    EXPECT_TRUE(tracker.isOpen());
}

// Each of these sends a showing tip away, and it stays away, even once the cause is undone,
// until the pointer leaves the control and comes back.
TEST_F(HelpTipTrackerTest, WhatSendsAShowingTipAwayUntilThePointerComesBack)
{
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<void()> undo;
    };
    const QPointF outerAt = outer->position();
    const QPointF controlAt = control->position();
    const Case cases[] = {
        {"a drag or a menu closes the gate", [&] { gate.setHolding(&holder, true); },
         [&] { gate.setHolding(&holder, false); }},
        {"the control moves", [&] { control->setX(controlAt.x() + 3); }, [&] { control->setPosition(controlAt); }},
        {"an ancestor moves (a list scrolls)", [&] { outer->setY(outerAt.y() - 12); },
         [&] { outer->setPosition(outerAt); }},
        {"an ancestor is reparented", [&] { outer->setParentItem(item("elsewhere")); },
         [&] { outer->setParentItem(view.root()); }},
        {"an ancestor is disabled (an overlay over it)", [&] { outer->setEnabled(false); },
         [&] { outer->setEnabled(true); }},
        {"the control is hidden", [&] { control->setVisible(false); }, [&] { control->setVisible(true); }},
    };
    for (const Case& c : cases) {
        tracker.setWanted(false);
        tracker.setWanted(true);
        ASSERT_TRUE(tracker.isOpen()) << c.name;
        c.act();
        EXPECT_FALSE(tracker.isOpen()) << c.name;
        c.undo();
        EXPECT_FALSE(tracker.isOpen()) << c.name << ": undone, but the pointer never left";
        comeBack();
        EXPECT_TRUE(tracker.isOpen()) << c.name << ": the pointer came back";
    }

    // A reparented ancestor chain is followed: a move of the new parent sends the tip away.
    outer->setParentItem(item("elsewhere"));
    comeBack();
    ASSERT_TRUE(tracker.isOpen());
    item("elsewhere")->setX(110);
    EXPECT_FALSE(tracker.isOpen());
}

TEST_F(HelpTipTrackerTest, SizesAndOtherItemsMovingLeaveItUp)
{
    tracker.setWanted(true);
    control->setWidth(160);
    outer->setHeight(40);
    item("sibling")->setX(60);
    EXPECT_TRUE(tracker.isOpen());
}

TEST_F(HelpTipTrackerTest, ATipWantedDuringADragWaitsForThePointerToComeBackAfterIt)
{
    gate.setHolding(&holder, true);
    tracker.setWanted(true);
    EXPECT_FALSE(tracker.isOpen());
    gate.setHolding(&holder, false);
    EXPECT_FALSE(tracker.isOpen()) << "the pointer rests where the drop left it";
    comeBack();
    EXPECT_TRUE(tracker.isOpen());
}

// A control that could not yet be reached has shown nothing, so nothing was sent away: it
// opens as soon as it can.
TEST_F(HelpTipTrackerTest, AControlNotYetShownOpensOnceItIs)
{
    QQuickItem loose;
    loose.setSize({40, 20});
    tracker.setControl(&loose);
    tracker.setWanted(true);
    EXPECT_FALSE(tracker.isOpen()) << "in no window";
    loose.setParentItem(view.root());
    EXPECT_TRUE(tracker.isOpen());
    tracker.setControl(nullptr);
}

} // namespace
