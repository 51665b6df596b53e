/*
 * Drives a composer host state through its setters and reads back the room name, transcript inset
 * and docking metrics derived from the host's width and the composer's height. The state keeps its
 * last measurement, so later expectations depend on the earlier calls on the same object.
 */
#include "chat/ComposerHostState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <limits>

using namespace qv;

namespace {

TEST(ComposerHostState, RoomFollowsTheHostsWidth)
{
    // The pairs sit on both sides of each limit: 340 is still roomy and 260 still tight. Zero, NaN
    // and negative widths read as roomy, not cramped.
    const std::pair<double, const char*> widths[] = {
        {1000, "roomy"}, {340, "roomy"}, {339, "tight"}, {260, "tight"}, {259, "cramped"},
        {0, "roomy"}, {std::numeric_limits<double>::quiet_NaN(), "roomy"}, {-5, "roomy"},
    };
    ComposerHostState state;
    for (const auto& [width, room] : widths) {
        state.setHostWidth(width);
        EXPECT_EQ(state.roomName(), room) << width;
    }
}

TEST(ComposerHostState, InsetStartsFromTheUnmeasuredComposerAndFollowsItsGrowth)
{
    ComposerHostState chat;
    EXPECT_EQ(chat.transcriptInset(), 144) << "120 + 24 before the first measurement";
    ComposerHostState thread;
    thread.setEmbedding(ComposerHostState::Embedding::Thread);
    EXPECT_EQ(thread.transcriptInset(), 140);

    QSignalSpy changes(&chat, &ComposerHostState::changed);
    // 112 plus the chat's 24 gives 136, below the starting 144, so a measurement replaces the
    // initial value even when it is smaller.
    chat.setComposerHeight(96 + 16);
    EXPECT_EQ(chat.transcriptInset(), 136);
    chat.setComposerHeight(180 + 16);
    EXPECT_EQ(chat.transcriptInset(), 220) << "a growing composer raises the inset by as much";
    EXPECT_EQ(changes.count(), 2);
    chat.setComposerHeight(0);
    EXPECT_EQ(chat.transcriptInset(), 220) << "a composer not laid out keeps the last inset";

    // A tight pane caps the extra inset at 16; the thread pane's 20 is capped too, and a
    // cramped pane's cap of 12 leaves no metric above it.
    chat.setHostWidth(300);
    // 196 is the height kept from before the zero, and 16 replaces the 24.
    EXPECT_EQ(chat.transcriptInset(), 196 + 16);
    EXPECT_EQ(chat.dockedBottom(), 10);
    EXPECT_EQ(chat.heroSpacing(), 18);
    thread.setHostWidth(200);
    EXPECT_EQ(thread.fitted(), (ComposerHostMetrics{14, 8, 8, 8, 12}));
    thread.setHostWidth(300);
    EXPECT_EQ(thread.dockedHorizontal(), 12);
    EXPECT_EQ(thread.dockedBottom(), 10);
}

} // namespace
