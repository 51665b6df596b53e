#include "ui/kit/ClickablePointer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qv;

namespace {
class CountingStack final : public CursorStack {
public:
    void pushPointingHand() override { ++pushes; }
    void pushClosedHand() override { ++pushes; }
    void pushResizeLeftRight() override { ++pushes; }
    void pushResizeUpDown() override { ++pushes; }
    void pop() override { ++pops; }
    int pushes = 0;
    int pops = 0;
};

std::unique_ptr<ClickablePointer> pointerIn(ClickablePointer::Host host, CountingStack& stack, bool clickable = true)
{
    auto p = std::make_unique<ClickablePointer>();
    p->setCursorStack(&stack);
    p->setHost(host);
    p->setClickable(clickable);
    return p;
}
} // namespace

TEST(ClickablePointer, NonKeyPanelPushesOnceAndPopsWhatItPushed)
{
    CountingStack stack;
    auto p = pointerIn(ClickablePointer::Host::NonKeyPanel, stack);
    p->setHovered(true);
    p->setHovered(true);
    EXPECT_EQ(stack.pushes, 1);
    EXPECT_TRUE(p->holdingHand());
    p->setHovered(false);
    EXPECT_EQ(stack.pops, 1);
    EXPECT_FALSE(p->holdingHand());
}

TEST(ClickablePointer, DisablingWhileHoveredPopsOnceAndTheLaterExitNothing)
{
    CountingStack stack;
    auto p = pointerIn(ClickablePointer::Host::NonKeyPanel, stack);
    p->setHovered(true);
    p->setEnabled(false);
    EXPECT_EQ(stack.pops, 1);
    p->setHovered(false);
    EXPECT_EQ(stack.pops, 1);
    // Hovering a disabled view pushes nothing.
    p->setHovered(true);
    EXPECT_EQ(stack.pushes, 1);
    EXPECT_EQ(p->cursorShape(), Qt::ArrowCursor);
}

TEST(ClickablePointer, DisappearingPopsOnlyAHeldHand)
{
    CountingStack stack;
    {
        auto hovered = pointerIn(ClickablePointer::Host::NonKeyPanel, stack);
        hovered->setHovered(true);
        auto neverHovered = pointerIn(ClickablePointer::Host::NonKeyPanel, stack);
    }
    EXPECT_EQ(stack.pushes, 1);
    EXPECT_EQ(stack.pops, 1);

    auto p = pointerIn(ClickablePointer::Host::NonKeyPanel, stack);
    p->setHovered(true);
    p->disappear();
    p.reset();
    EXPECT_EQ(stack.pops, 2) << "an explicit disappearance and the destructor pop once together";
}

TEST(ClickablePointer, KeyWindowAndUnclickableViewsOnlySetThePointerStyle)
{
    CountingStack stack;
    auto key = pointerIn(ClickablePointer::Host::KeyWindow, stack);
    key->setHovered(true);
    EXPECT_EQ(key->cursorShape(), Qt::PointingHandCursor);
    key->setHovered(false);

    for (auto host : {ClickablePointer::Host::KeyWindow, ClickablePointer::Host::NonKeyPanel}) {
        auto plain = pointerIn(host, stack, false);
        plain->setHovered(true);
        EXPECT_EQ(plain->cursorShape(), Qt::ArrowCursor);
    }
    EXPECT_EQ(stack.pushes, 0);
    EXPECT_EQ(stack.pops, 0);
}

TEST(ClickablePointer, AHandHeldWhenTheHostChangesIsStillReleased)
{
    CountingStack stack;
    auto p = pointerIn(ClickablePointer::Host::NonKeyPanel, stack);
    p->setHovered(true);
    p->setHost(ClickablePointer::Host::KeyWindow);
    p->setHovered(false);
    EXPECT_EQ(stack.pushes, 1);
    EXPECT_EQ(stack.pops, 1);
}
