/*
 * Feeds child output to a terminal view while its pane is hidden or shown, and checks how much is
 * parsed, in what order and how often it draws. FakeModelView records three hooks of the view, so
 * bytes given to deliver pass through the view's own buffering and end up in those records. Hidden
 * output waits in hiddenFeedBuffer until oneTurn runs a queued drain step or
 * setPresentationRequested(true) feeds the rest. Tests that need real screen contents start a
 * child process or use a plain PerformanceTerminalView. A view draws only inside an exposed
 * window, which ShownWindow supplies.
 */
#include "terminal/PerformanceTerminalView.h"
#include "terminal/TerminalDelegate.h"
#include "terminal/TerminalTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::waitFor;

namespace {

constexpr size_t KiB = 1024;

// A view whose terminal model is a recorder: what is parsed without drawing, what goes
// through the drawing path, and how often the whole screen is refreshed.
class FakeModelView : public PerformanceTerminalView {
public:
    using PerformanceTerminalView::PerformanceTerminalView;
    // Holds the length of each call in order, so a test can check the slice size as well as the
    // total.
    std::vector<size_t> modelSlices;
    // A zero entry is a call that carries no bytes and only draws.
    std::vector<size_t> viewFeeds;
    QByteArray stream; // every byte, in the order the model saw it
    int refreshes = 0;

    // The entry point for child output is not callable from outside the view, so tests reach it
    // through this subclass.
    void deliver(const QByteArray& bytes) { receiveChildOutput(bytes.constData(), size_t(bytes.size())); }

protected:
    // The base version is not called: bytes recorded here never reach the terminal's parser, so
    // its screen stays as it was.
    void feedTerminalModel(const char* b, size_t n) override
    {
        modelSlices.push_back(n);
        stream.append(b, qsizetype(n));
    }
    void feedThroughView(const char* b, size_t n) override
    {
        viewFeeds.push_back(n);
        stream.append(b, qsizetype(n));
    }
    void refreshWholeScreen() override { ++refreshes; }
};

QByteArray bytes(size_t n, char fill = 'x')
{
    return QByteArray(qsizetype(n), fill);
}

// One turn of the event loop for queued calls: what a drain step queues runs on the next.
void oneTurn()
{
    // Naming the event type keeps other posted events out of the turn, and the null receiver takes
    // in all objects of this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Declared ahead of the view that takes its content item as parent, so a view on the stack is
// destroyed before the window.
struct ShownWindow {
    QQuickWindow window;
    ShownWindow()
    {
        window.resize(640, 400);
        window.show();
        // Exposure arrives through the event loop, so it has to be waited for. EXPECT is used
        // because a gtest ASSERT returns from the function and cannot stand in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST(HiddenTerminalFeed, AMegabyteWhileHiddenLeavesTheBacklogAndOneDrainStep)
{
    FakeModelView view; // in no window: suspended
    ASSERT_TRUE(view.presentationSuspended());
    EXPECT_FALSE(view.isVisible());
    view.deliver(bytes(1024 * KiB));
    // Of the 1024 KiB, 256 KiB may wait; the other 768 KiB are parsed during the delivery, as 12
    // slices of 64 KiB.
    EXPECT_EQ(view.modelSlices, std::vector<size_t>(12, 64 * KiB));
    EXPECT_EQ(view.hiddenFeedBuffer().pending(), 256 * KiB);
    EXPECT_TRUE(view.hiddenFeedBuffer().drainScheduled());
    EXPECT_TRUE(view.viewFeeds.empty());

    // One slice per turn while the pane stays hidden.
    for (size_t left : {192 * KiB, 128 * KiB, 64 * KiB, size_t(0)}) {
        // Each turn takes 64 KiB off the 256 KiB backlog and queues the next step if bytes remain,
        // so the fourth turn empties it.
        oneTurn();
        EXPECT_EQ(view.hiddenFeedBuffer().pending(), left);
        EXPECT_EQ(view.modelSlices.back(), 64 * KiB);
    }
    EXPECT_FALSE(view.hiddenFeedBuffer().drainScheduled());
    // Twelve slices at delivery and four from the drain steps make up the whole 1024 KiB.
    EXPECT_EQ(view.modelSlices.size(), 16u);
    EXPECT_EQ(view.refreshes, 0);
}

TEST(HiddenTerminalFeed, ShowingFeedsTheRestInSlicesAndDrawsOnce)
{
    ShownWindow shown;
    FakeModelView view(TerminalOptions{}, shown.window.contentItem());
    view.setSize(QSizeF(400, 300));
    ASSERT_TRUE(view.presentationSuspended()); // not requested yet
    // 200 KiB fits within the 256 KiB that may wait, so the delivery parses nothing.
    view.deliver(bytes(200 * KiB));
    EXPECT_TRUE(view.modelSlices.empty());
    EXPECT_EQ(view.hiddenFeedBuffer().pending(), 200 * KiB);

    view.setPresentationRequested(true);
    EXPECT_FALSE(view.presentationSuspended());
    EXPECT_TRUE(view.isVisible());
    // Showing does not wait for drain turns: the 200 KiB go at once, as three slices of 64 KiB and
    // one of 8 KiB.
    EXPECT_EQ(view.modelSlices, (std::vector<size_t>{64 * KiB, 64 * KiB, 64 * KiB, 8 * KiB}));
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(view.viewFeeds, std::vector<size_t>{0}); // the one draw
    oneTurn(); // the drain step queued while hidden finds nothing left
    EXPECT_EQ(view.modelSlices.size(), 4u);
}

TEST(HiddenTerminalFeed, DeliveriesKeepTheirOrderAcrossHidingAndShowing)
{
    ShownWindow shown;
    FakeModelView view(TerminalOptions{}, shown.window.contentItem());
    view.setPresentationRequested(true);
    QByteArray sent;
    int n = 0;
    const auto send = [&](size_t size) {
        // The letter changes with each delivery, so two deliveries that swap places or lose bytes
        // give a different stream.
        QByteArray b = bytes(size, char('a' + n++ % 26));
        sent += b;
        view.deliver(b);
    };
    send(10);
    view.setPresentationRequested(false);
    // This is more than the 256 KiB that may wait, so part of it is parsed at once and the rest
    // must still come before the next deliveries.
    send(300 * KiB);
    send(5);
    oneTurn();
    send(70 * KiB);
    view.setPresentationRequested(true);
    send(7);
    view.setPresentationRequested(false);
    send(3);
    oneTurn();
    send(1);
    // Bytes may still be waiting here; showing the view feeds them, so the comparison below sees
    // the complete stream.
    view.setPresentationRequested(true);
    EXPECT_EQ(view.stream, sent);
    EXPECT_EQ(view.hiddenFeedBuffer().pending(), 0u);
}

TEST(HiddenTerminalFeed, OutputIsCountedAndAnnouncedOnEveryDelivery)
{
    // This view is in no window, so the output is only buffered; the count and the callbacks must
    // not depend on parsing.
    FakeModelView view;
    int first = 0, every = 0;
    view.didReceiveFirstData = [&] { ++first; };
    view.didReceiveData = [&] { ++every; };
    for (int i = 0; i < 3; ++i)
        view.deliver("abc");
    // The sequence counts deliveries, not bytes: three calls of three bytes give 3.
    EXPECT_EQ(view.outputSeq(), 3u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(every, 3);
}

TEST(PerformanceTerminalView, AWindowThatCannotBeSeenSuspendsDrawing)
{
    ShownWindow shown;
    PerformanceTerminalView view(TerminalOptions{}, shown.window.contentItem());
    int attached = 0;
    // Set after construction, so the first window is not counted and the later move to another
    // window brings it to 1.
    view.didAttachToWindow = [&] { ++attached; };
    view.setPresentationRequested(true);
    EXPECT_FALSE(view.presentationSuspended());
    shown.window.hide();
    // Window exposure changes reach the view through events, so the state is waited for and not
    // read at once.
    EXPECT_TRUE(waitFor([&] { return view.presentationSuspended(); }));
    EXPECT_TRUE(view.isVisible()) << "still requested: only drawing stops";
    shown.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    EXPECT_TRUE(waitFor([&] { return !view.presentationSuspended(); }));

    QQuickWindow other;
    view.setParentItem(other.contentItem());
    EXPECT_EQ(attached, 1);
    EXPECT_TRUE(view.presentationSuspended()) << "a window never shown is not exposed";
}

TEST(HiddenTerminalFeed, AHiddenPaneFloodedByAChildParsesNothingOnTheGuiThreadAndDrawsOnceShown)
{
    ShownWindow shown;
    QTemporaryDir dir;
    QFile f(dir.filePath("flood"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 60000; ++i)
        f.write("\x1b[3" + QByteArray::number(i % 8) + "mline " + QByteArray::number(i) + "\x1b[0m\r\n");
    const qint64 size = f.size();
    f.close();

    FakeModelView view(TerminalOptions{80, 24, "xterm-256color", 500}, shown.window.contentItem());
    view.setSize(QSizeF(600, 400));
    ASSERT_TRUE(view.presentationSuspended());
    bool guiParsed = false;
    // Atomic because the hook adds to it on the thread that parses while the test waits on the GUI
    // thread.
    std::atomic<qint64> read{0};
    view.terminal()->setDataReceivedHook([&](const char*, size_t n) {
        guiParsed |= QThread::currentThread() == QCoreApplication::instance()->thread();
        read += qint64(n);
    });
    bool exited = false;
    QObject::connect(view.terminal(), &LocalProcessTerminal::processExited, [&] { exited = true; });
    // With -opost the tty leaves line feeds alone, so the bytes read match the file's size;
    // otherwise each would gain a carriage return. The second "sh" is $0 and the file name is $1,
    // and exec makes the reported exit that of cat.
    ASSERT_TRUE(view.startProcess("/bin/sh", {"-c", "stty -opost; exec cat \"$1\"", "sh", f.fileName()}, {"PATH=/usr/bin:/bin"}));
    ASSERT_TRUE(waitFor([&] { return exited; }, 30000));

    EXPECT_FALSE(guiParsed);
    EXPECT_EQ(read.load(), size);
    EXPECT_GT(view.outputSeq(), 0u) << "the session still hears of the output";
    EXPECT_TRUE(view.modelSlices.empty()) << "nothing went through the GUI thread's feed buffer";
    EXPECT_EQ(view.framesDrawn(), 0);
    EXPECT_EQ(qv::test::findLineStartingWith(*view.terminal(), "line 59999"), "line 59999");

    view.setPresentationRequested(true);
    // The screen was parsed while hidden, so showing needs one refresh from the model and no
    // replay of the bytes.
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(view.viewFeeds, std::vector<size_t>{0}) << "one draw, nothing parsed";
}

struct SizeRecorder : TerminalDelegate {
    std::vector<std::pair<int, int>> sizes;
    void terminalSizeChanged(int c, int r) override { sizes.emplace_back(c, r); }
};

TEST(PerformanceTerminalView, LiveLayoutReflowsTheGridOnceWhenItEnds)
{
    ShownWindow shown;
    PerformanceTerminalView view(TerminalOptions{}, shown.window.contentItem());
    view.setPresentationRequested(true);
    view.setSize(QSizeF(400, 300));
    SizeRecorder sizes;
    // Attached after the first setSize, so the grid change from that call is not among the
    // recorded sizes.
    view.terminal()->setDelegate(&sizes);
    const int columns = view.columns();

    view.setResizeCoalescing(true);
    for (int i = 1; i <= 20; ++i)
        view.setSize(QSizeF(400 + 6 * i, 300 + 3 * i));
    // While coalescing is on, the 20 item sizes change neither the grid nor the delegate's
    // records.
    EXPECT_TRUE(sizes.sizes.empty());
    EXPECT_EQ(view.columns(), columns);
    view.setResizeCoalescing(false);
    ASSERT_EQ(sizes.sizes.size(), 1u);
    const qreal margins = 2 * TerminalView::kGridInset;
    // The last step is 400 + 6 * 20 = 520 wide and 300 + 3 * 20 = 360 high. The inset on both
    // sides comes off before the font turns the rest into columns and rows.
    EXPECT_EQ(sizes.sizes[0].first, view.fontMetrics().columnsFor(520 - margins));
    EXPECT_EQ(sizes.sizes[0].second, view.fontMetrics().rowsFor(360 - margins));

    // A burst that ends where it started reflows nothing.
    view.setResizeCoalescing(true);
    // These steps move through other sizes, up to 440 by 300, before the item returns to 520 by
    // 360, whose grid is already in place.
    for (int i = 1; i <= 20; ++i)
        view.setSize(QSizeF(300 + 7 * i, 200 + 5 * i));
    view.setSize(QSizeF(520, 360));
    view.setResizeCoalescing(false);
    EXPECT_EQ(sizes.sizes.size(), 1u);
    // The recorder is declared after the view and destroyed first, so the terminal must let go of
    // it here.
    view.terminal()->setDelegate(nullptr);
}

// What a busy agent prints: numbered, coloured lines, a title now and then, cursor moves.
QByteArray floodChunk(int index)
{
    QByteArray out;
    for (int i = 0; i < 2000; ++i) {
        const int n = index * 2000 + i;
        out += "\x1b[3" + QByteArray::number(n % 8) + "mline " + QByteArray::number(n) + " of the flood \x1b[0m"
            + QByteArray(n % 60, '.') + "\r\n";
        if (n % 997 == 0)
            out += "\x1b]0;title " + QByteArray::number(n) + "\x07\x1b[2A\x1b[1B";
    }
    return out;
}

QStringList screenText(const TerminalScreen& s)
{
    QStringList lines;
    // Negative rows are history, with the oldest at -scrollbackCount(), so the list runs from the
    // oldest line to the bottom of the screen.
    for (int r = -s.grid().scrollbackCount(); r < s.rows(); ++r)
        lines << s.lineText(r);
    return lines;
}

TEST(PerformanceTerminalView, APaneHiddenThroughAFloodShowsWhatAVisibleOneShows)
{
    ShownWindow shown;
    const TerminalOptions options{100, 30, "xterm-256color", 500};
    auto* hidden = new PerformanceTerminalView(options, shown.window.contentItem());
    auto* seen = new PerformanceTerminalView(options, shown.window.contentItem());
    for (auto* v : {seen, hidden}) {
        v->setSize(QSizeF(700, 380));
        // The pixel size alone would give a grid that depends on the font, so both terminals are
        // put at the same 100 by 30.
        v->terminal()->resize(100, 30);
    }
    seen->setPresentationRequested(true);
    ASSERT_TRUE(hidden->presentationSuspended());

    // The method is protected, so it can't be called on a PerformanceTerminalView pointer from
    // here. A member pointer taken through the derived class has the base's type and may be
    // applied to any such view.
    struct Deliver : PerformanceTerminalView {
        static void to(PerformanceTerminalView* v, const QByteArray& b)
        {
            (v->*(&Deliver::receiveChildOutput))(b.constData(), size_t(b.size()));
        }
    };
    size_t total = 0;
    for (int i = 0; total < 20u * 1024 * KiB; ++i) {
        const QByteArray chunk = floodChunk(i);
        total += size_t(chunk.size());
        Deliver::to(seen, chunk);
        Deliver::to(hidden, chunk);
        EXPECT_LE(hidden->hiddenFeedBuffer().pending(), 256 * KiB);
        // Lets the hidden view's drain steps and the visible view's frames run between chunks, as
        // they would in the application.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitFor([&] { return seen->framesDrawn() > 0; }));
    EXPECT_EQ(hidden->framesDrawn(), 0);

    hidden->setPresentationRequested(true);
    EXPECT_EQ(hidden->hiddenFeedBuffer().pending(), 0u);
    EXPECT_EQ(screenText(hidden->terminal()->screen()), screenText(seen->terminal()->screen()));
    ASSERT_TRUE(waitFor([&] { return hidden->framesDrawn() > 0; }));
    // Gives a further frame time to turn up before the count is read; without the wait an extra
    // redraw could be missed.
    QTest::qWait(100);
    ASSERT_TRUE(waitFor([&] { return !hidden->outputFramePending(); }));
    // One refresh on show, not a replay of the flood; a loaded machine may leave some of its
    // glyphs to the frame after it.
    EXPECT_LE(hidden->framesDrawn(), 2);
    seen->setVisible(false); // the two overlap: show the resumed pane alone
    const QString dir = qv::test::binDir() + QStringLiteral("/../screenshots/terminal");
    QDir().mkpath(dir);
    EXPECT_TRUE(shown.window.grabWindow().save(dir + QStringLiteral("/hidden-flood-resumed.png")));
}

} // namespace
