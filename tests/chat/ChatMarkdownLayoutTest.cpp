// The markdown view's layout: which segments it lists for a part in sight, where each starts
// as estimates give way to measured heights, and what a streamed delta changes in its rows.
#include "chat/ChatMarkdownLayout.h"
#include "chat/ChatMarkdownModel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace qv;

QString sections(int count)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        out += QStringLiteral("## Section %1\n\nSome prose that runs over a line or two with **bold** and `code`.\n\n").arg(i);
        if (i % 2 == 0)
            out += QStringLiteral("```cpp\nint x = %1;\nreturn x;\n```\n\n").arg(i);
    }
    return out;
}

struct Laid {
    ChatMarkdownModel model;
    ChatMarkdownLayout layout;
    QAbstractItemModelTester tester{&layout, QAbstractItemModelTester::FailureReportingMode::Fatal};

    explicit Laid(const QString& text)
    {
        model.setText(text);
        layout.setWidth(600);
        layout.setOverscan(200);
        layout.setSource(&model);
    }
    QList<int> window() const
    {
        QList<int> out;
        for (int row = 0; row < layout.rowCount(); ++row)
            out << layout.index(row).data(layout.roleNames().key("segmentRow")).toInt();
        return out;
    }
    void flush() { QCoreApplication::processEvents(); }
};

TEST(ChatMarkdownLayout, ListsExactlyTheSegmentsNearThePartInSight)
{
    Laid laid(sections(200));
    const int count = laid.model.rowCount();
    ASSERT_GT(count, 200);

    // With the whole view in sight every segment is listed, in order.
    EXPECT_EQ(laid.layout.rowCount(), count);
    EXPECT_EQ(laid.window().first(), 0);
    EXPECT_EQ(laid.window().last(), count - 1);

    laid.layout.setViewportHeight(500);
    const qreal end = laid.layout.contentHeight();
    for (const qreal top : {0.0, 150.0, end / 3, end / 2, end - 500, end - 10, end + 1000, -3000.0}) {
        laid.layout.setViewportTop(top);
        const QList<int> window = laid.window();
        // Listed: every segment that reaches into [top - 200, top + 700]; nothing else.
        for (int segment = 0; segment < count; ++segment) {
            const qreal from = laid.layout.topOf(segment), to = from + laid.layout.heightOf(segment);
            const bool near = to + 8 > top - 200 && from <= top + 700;
            EXPECT_EQ(window.contains(segment), near) << "top " << top << " segment " << segment;
        }
        EXPECT_LT(window.size(), 40);
        for (qsizetype i = 1; i < window.size(); ++i)
            EXPECT_EQ(window[i], window[i - 1] + 1);
        // A row's "top" is where its segment starts.
        for (int row = 0; row < laid.layout.rowCount(); ++row)
            EXPECT_EQ(laid.layout.index(row).data(laid.layout.roleNames().key("segmentTop")).toReal(), laid.layout.topOf(window[row]));
    }

    // Back to all of it.
    laid.layout.setViewportHeight(std::numeric_limits<qreal>::infinity());
    EXPECT_EQ(laid.layout.rowCount(), count);
}

TEST(ChatMarkdownLayout, MeasuredHeightsMoveWhatFollowsAndReportShiftsAboveTheView)
{
    Laid laid(sections(60));
    laid.layout.setViewportHeight(400);
    laid.layout.setViewportTop(laid.layout.topOf(40));
    laid.flush();
    QSignalSpy shifted(&laid.layout, &ChatMarkdownLayout::shifted);
    QSignalSpy height(&laid.layout, &ChatMarkdownLayout::contentHeightChanged);

    // A segment far above the view measures 100 taller: everything after it starts 100 lower,
    // and the owner hears of the shift.
    const qreal total = laid.layout.contentHeight();
    const qreal before = laid.layout.topOf(41);
    laid.layout.setMeasuredHeight(3, laid.layout.heightOf(3) + 100);
    EXPECT_EQ(laid.layout.topOf(41), before + 100);
    EXPECT_EQ(laid.layout.contentHeight(), total + 100);
    EXPECT_TRUE(shifted.isEmpty()) << "told while the view still reports";
    laid.flush();
    ASSERT_EQ(shifted.size(), 1);
    EXPECT_EQ(shifted.first().first().toReal(), 100);
    EXPECT_EQ(height.size(), 1);

    // One in or below the view moves nothing the user reads.
    laid.layout.setMeasuredHeight(41, laid.layout.heightOf(41) + 30);
    laid.layout.setMeasuredHeight(55, laid.layout.heightOf(55) - 5);
    laid.flush();
    EXPECT_EQ(shifted.size(), 1);
    EXPECT_EQ(laid.layout.contentHeight(), total + 125);

    // Measured heights outlive new font metrics; estimates follow them.
    const qreal measured = laid.layout.heightOf(3), estimated = laid.layout.heightOf(2);
    laid.layout.setTextLineHeight(40);
    EXPECT_EQ(laid.layout.heightOf(3), measured);
    EXPECT_NE(laid.layout.heightOf(2), estimated);

    // Nonsense from a view changes nothing.
    laid.layout.setMeasuredHeight(-1, 10);
    laid.layout.setMeasuredHeight(100000, 10);
    laid.layout.setMeasuredHeight(4, std::numeric_limits<qreal>::quiet_NaN());
    EXPECT_EQ(laid.layout.heightOf(3), measured);
}

TEST(ChatMarkdownLayout, AStreamedDeltaChangesOnlyTheLastRow)
{
    const QString answer = sections(80);
    Laid laid(answer.first(answer.size() / 2));
    laid.layout.setViewportHeight(500);
    laid.layout.setViewportTop(laid.layout.contentHeight() - 500);
    laid.flush();

    int changedOther = 0, madeBeforeEnd = 0;
    QObject::connect(&laid.layout, &QAbstractItemModel::dataChanged, &laid.layout,
                     [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                         if (roles != QList<int>{laid.layout.roleNames().key("segmentTop")} && from.row() < laid.layout.rowCount() - 2)
                             changedOther += to.row() - from.row() + 1;
                     });
    QObject::connect(&laid.layout, &QAbstractItemModel::rowsAboutToBeInserted, &laid.layout,
                     [&](const QModelIndex&, int first, int) { madeBeforeEnd += first < laid.layout.rowCount() ? 1 : 0; });
    for (qsizetype at = answer.size() / 2; at < answer.size(); at += 37) {
        laid.model.setText(answer.first(std::min(answer.size(), at + 37)));
        // The owner follows the end, as a transcript pinned to it does.
        laid.layout.setViewportTop(laid.layout.contentHeight() - 500);
        laid.flush();
        EXPECT_EQ(laid.window().last(), laid.model.rowCount() - 1);
    }
    EXPECT_EQ(changedOther, 0) << "a delta rewrote rows before the last";
    // New rows come only at the end: no row is made again.
    EXPECT_EQ(madeBeforeEnd, 0);
    EXPECT_LT(laid.layout.rowCount(), 40);
}

} // namespace
