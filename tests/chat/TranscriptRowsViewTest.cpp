// The transcript's small rows on screen: the working row's caption and stepping dots on an
// injected clock, error and note rows, and work groups whose open state lives with their
// owner. Pictures of each, dark and light, go to <build>/view-shots/ to be looked at.
#include "chat/ChatRowText.h"
#include "chat/TranscriptClock.h"
#include "chat/TranscriptRowState.h"
#include "chat/TranscriptRowText.h"

#include "support/ViewHarness.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Loads small QML scenes built from strings, sets their data on the root, and reads captions,
// sizes and visible items back by object name. Scene joins a ViewHarness, a TranscriptClock held
// at kNow and a TranscriptRowState; settle() lets the view catch up before the checks that need
// it. Open groups and entries are kept in the row state by id, so the tests both click rows and
// set that state directly. Two tests call the clock and the row state without a view, and the last
// runs on real time. The plugin imports link in the static modules that the scenes import.
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

using namespace qv;
using qv::test::ViewHarness;
using qv::test::scaleSuffix;

namespace {

// 2026-03-01T10:00:00Z, a whole step of the pulse plus 50 ms.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'772'359'200'050, Qt::UTC);

// Leaving status out means completed. Passing nullopt is different: the item then has no status at
// all, and its mark depends on whether the turn still runs.
ChatItem tool(const QString& id, const QString& title, const QString& detail, const QString& text,
              std::optional<ChatItemStatus> status = ChatItemStatus::completed)
{
    ChatItem i;
    i.id = id;
    i.kind = ChatItem::Kind::tool;
    i.title = title;
    i.detail = detail;
    i.text = text;
    i.status = status;
    return i;
}

ChatItem command(const QString& id, const QString& line, const QString& text, std::optional<ChatItemStatus> status)
{
    ChatItem i = tool(id, line, {}, text, status);
    i.kind = ChatItem::Kind::command;
    // tool() stores the empty string it was given, so detail would still hold a value; reset()
    // leaves it with none.
    i.detail.reset();
    return i;
}

// The item of that name in the item tree below `root` (delegates are not its QObject children).
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    // Goes depth first: a child is tested, then everything below it, before its next sibling, and
    // the first match wins. Hidden items count as matches too, and root must not be null.
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Gathers matches in the same depth-first order and keeps looking below a match. isVisible() is
// false for an item under a hidden parent, so closed parts add nothing even though the walk enters
// them.
QList<QQuickItem*> findItems(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> out;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name && child->isVisible())
            out << child;
        out << findItems(child, name);
    }
    return out;
}

// A scene of one column on the theme's background, whose rows the test adds as properties.
struct Scene {
    ViewHarness harness;
    // The time source gives kNow on each call, so time stands still until a test moves it with
    // setNow().
    TranscriptClock clock{[] { return kNow; }, nullptr};
    TranscriptRowState state;

    Scene(QSize size, const char* theme, const QByteArray& rows) : harness(size)
    {
        clock.setNow(kNow);
        QVariantMap initial;
        // The keys must match the scene's required properties, because a root whose required
        // property gets no value cannot be created.
        initial.insert(QStringLiteral("clock"), QVariant::fromValue(&clock));
        initial.insert(QStringLiteral("rowState"), QVariant::fromValue(&state));
        // The first piece has to be a QByteArray, as two plain strings cannot be joined with +.
        // The theme is pasted in as a member name, so "dark" gives Theme.dark, and the rows land
        // inside the Column, where they reach their data through the id `scene`. The entries,
        // started and longText properties hold empty defaults until a test sets them on the root.
        const QByteArray qml = QByteArray(R"(
import QtQuick
import Qv.Kit
import Qv.Chat
Rectangle {
    id: scene
    required property TranscriptClock clock
    required property TranscriptRowState rowState
    property ThemePalette theme: Theme.)") + theme + R"(
    property var entries: []
    property var entries2: []
    property var entries3: []
    property date started: new Date(NaN)
    property string longText
    color: theme.background
    Column {
        x: 16; y: 16
        width: scene.width - 32
        spacing: 12
)" + rows + R"(
    }
}
)";
        loaded = harness.load(qml, initial, true);
    }
    // Holds the result of the load. Each test that builds a Scene asserts it first, since the
    // lookups by name need a root that was made.
    bool loaded = false;

    QQuickItem* item(const char* name) const { return qobject_cast<QQuickItem*>(harness.find(QString::fromUtf8(name))); }
    // A name that is not found gives a text naming it, so a comparison fails with a readable
    // message instead of following a null pointer.
    QString text(const char* name) const
    {
        QObject* o = harness.find(QString::fromUtf8(name));
        return o ? o->property("text").toString() : QStringLiteral("<missing %1>").arg(QString::fromUtf8(name));
    }
    // Maps the middle of the item to window coordinates, which is where a click goes. The position
    // is read at the call, so it has to be taken again after a layout change.
    QPoint centre(QQuickItem* item) const { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
};

} // namespace

TEST(TranscriptRowsView, WorkingRowCountsFromTheStartAndItsDotsStepTogether)
{
    for (const char* theme : {"dark", "light"}) {
        // 65 s before the clock's time, which the caption splits into 1 minute and 5 seconds.
        const QDateTime started = kNow.addSecs(-65);
        Scene s(QSize(360, 90), theme, R"(
        WorkingRow { objectName: "withStart"; clock: scene.clock; theme: scene.theme; startedAt: scene.started }
        WorkingRow { objectName: "withoutStart"; clock: scene.clock; theme: scene.theme }
)");
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        // The row was made with an invalid date, so the right caption also shows that it follows a
        // start time that arrives later.
        s.harness.root()->setProperty("started", started);
        s.harness.settle(50);
        QObject* withStart = s.harness.find(QStringLiteral("withStart"));
        QObject* withoutStart = s.harness.find(QStringLiteral("withoutStart"));
        ASSERT_TRUE(withStart && withoutStart);
        EXPECT_EQ(withStart->property("caption").toString(), QStringLiteral("Working for 1m 5s"));
        EXPECT_EQ(withoutStart->property("caption").toString(), QStringLiteral("Working\u2026"));

        // Dot i shows what dot 0 shows i × 0.2 s later: at 50 ms into a step the three
        // sit in steps 0, 0 and 1 of the cycle.
        const auto opacities = [&] {
            QList<double> out;
            for (int i = 0; i < 3; ++i) {
                QQuickItem* dot = findItem(qobject_cast<QQuickItem*>(withStart), QStringLiteral("workingDot%1").arg(i));
                // An item's opacity is never below 0, so -1 for a missing dot matches no expected
                // value and fails the comparison without a crash.
                out << (dot ? dot->opacity() : -1.0);
            }
            return out;
        };
        for (int step = 0; step < 6; ++step) {
            // The division drops fractions and gives 0, 333, 666, 1000, 1333 and 1666 ms. The 50
            // ms in kNow make up for that: 333 lands at 383 ms and 666 at 716 ms, each well past
            // its boundary at 333.3 and 666.7.
            const QDateTime at = kNow.addMSecs(step * 1000 / 3);
            s.clock.setNow(at);
            const QList<double> seen = opacities();
            for (int i = 0; i < 3; ++i)
                EXPECT_DOUBLE_EQ(seen[i], SteppedPulse::opacity(at, i * 0.2)) << "step " << step << " dot " << i;
        }
        s.clock.setNow(kNow);
        // 3660 s after the start is one hour and one minute exactly, so the caption changes from
        // minutes and seconds to hours and minutes.
        s.clock.setNow(started.addSecs(3660));
        EXPECT_EQ(withStart->property("caption").toString(), QStringLiteral("Working for 1h 1m"));
        s.clock.setNow(kNow);
        s.harness.settle(20);
        // The theme is part of the name, so the light picture does not overwrite the dark one.
        s.harness.saveShot(QStringLiteral("chat-working-row-%1%2").arg(QString::fromUtf8(theme), scaleSuffix()));
    }
}

TEST(TranscriptRowsView, ErrorRowsWrapAndKeepTheirBoxWhenEmpty)
{
    for (const char* theme : {"dark", "light"}) {
        const QString longText = QStringLiteral(
            "The agent tool stopped: request failed with status 529 (overloaded). Retrying would send the same "
            "prompt again; the transcript keeps everything received so far, and <b>markup</b> shows verbatim.");
        Scene s(QSize(420, 260), theme, R"(
        ErrorRow { objectName: "long"; width: parent.width; theme: scene.theme; text: scene.longText }
        ErrorRow { objectName: "empty"; width: parent.width; theme: scene.theme; text: "" }
        NoteRow { objectName: "note"; width: parent.width; theme: scene.theme; text: "Stopped by you" }
)");
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        s.harness.root()->setProperty("longText", longText);
        s.harness.settle(20);
        QQuickItem* longRow = s.item("long");
        QQuickItem* emptyRow = s.item("empty");
        ASSERT_TRUE(longRow && emptyRow);
        // The scene is 420 wide and the column takes 32 off for its margins, which leaves 388.
        EXPECT_EQ(longRow->width(), 388);
        // The bound grows with the empty row: at its least allowed height of 31 it is 2 * 31 - 18
        // = 44, so the long row must be clearly taller than a single line's box.
        EXPECT_GT(longRow->height(), 2 * emptyRow->height() - 18) << "the long text wraps onto several lines";
        EXPECT_GE(emptyRow->height(), 18 + 13) << "an empty error keeps icon, padding and box";
        EXPECT_EQ(s.text("errorText"), longText);
        EXPECT_EQ(s.text("note"), QStringLiteral("Stopped by you"));
        s.harness.saveShot(QStringLiteral("chat-error-note-rows-%1%2").arg(QString::fromUtf8(theme), scaleSuffix()));
    }
}

TEST(TranscriptRowsView, WorkGroupsOpenThroughTheirOwnerAndKeepItAcrossDelegates)
{
    // Five items in one group. Grep has an empty text and so no output to open, while the others
    // each carry some.
    const QList<ChatItem> items{
        tool(QStringLiteral("t1"), QStringLiteral("Read"), QStringLiteral("src/chat/ChatMediaScan.cpp"), QStringLiteral("1 line")),
        tool(QStringLiteral("t2"), QStringLiteral("Grep"), QStringLiteral("pathHits"), QString()),
        command(QStringLiteral("c3"), QStringLiteral("cmake --build build --target chat_markdown_test -j3"),
                QStringLiteral("[1/2] Building\n[2/2] Linking"), ChatItemStatus::completed),
        tool(QStringLiteral("t4"), QStringLiteral("mcp__quorvantel_plugins__search"), QStringLiteral("grapheme"), QStringLiteral("ok")),
        tool(QStringLiteral("t5"), QStringLiteral("Edit"), QStringLiteral("src/chat/MarkdownBlock.cpp"), QStringLiteral("patched")),
    };
    for (const char* theme : {"dark", "light"}) {
        Scene s(QSize(460, 220), theme, R"(
        WorkGroupRow { objectName: "group"; width: parent.width; rowID: "work-t1"; entries: scene.entries
                       clock: scene.clock; rowState: scene.rowState; theme: scene.theme; turnRunning: false }
)");
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        s.harness.root()->setProperty("entries", ChatRowText::workEntries(items));
        s.harness.settle(20);
        // While closed, the group shows its last entry alone. Of the five that is Edit, and the
        // caption counts the other 5 - 1 = 4.
        EXPECT_EQ(s.text("groupCaption"), QStringLiteral("+4 previous tool calls"));
        EXPECT_EQ(findItems(s.harness.root(), QStringLiteral("entryLine")).size(), 1);
        EXPECT_EQ(s.text("entryLabel"), QStringLiteral("Edit"));
        s.harness.saveShot(QStringLiteral("chat-work-group-collapsed-%1%2").arg(QString::fromUtf8(theme), scaleSuffix()));

        s.harness.click(s.centre(s.item("groupButton")));
        s.harness.settle(400);
        // A group's state is filed under its rowID, an entry's under the id of its item, as with
        // "t1" and "t2" below.
        EXPECT_TRUE(s.state.showingAll(QStringLiteral("work-t1")));
        EXPECT_EQ(s.text("groupCaption"), QStringLiteral("Show fewer tool calls"));
        const auto lines = findItems(s.harness.root(), QStringLiteral("entryLine"));
        ASSERT_EQ(lines.size(), 5);
        s.harness.saveShot(QStringLiteral("chat-work-group-expanded-%1%2").arg(QString::fromUtf8(theme), scaleSuffix()));

        // An entry without output does not open; one with output does, through the owner.
        QQuickItem* grep = nullptr;
        QQuickItem* read = nullptr;
        for (QQuickItem* line : lines) {
            QQuickItem* labelItem = findItem(line, QStringLiteral("entryLabel"));
            ASSERT_TRUE(labelItem);
            const QString label = labelItem->property("text").toString();
            if (label == u"Grep")
                grep = line;
            else if (label == u"Read")
                read = line;
        }
        ASSERT_TRUE(grep && read);
        s.harness.click(s.centre(grep));
        s.harness.click(s.centre(read));
        s.harness.settle(50);
        EXPECT_FALSE(s.state.expanded(QStringLiteral("t2")));
        EXPECT_TRUE(s.state.expanded(QStringLiteral("t1")));
        s.state.setShowingAll(QStringLiteral("work-t1"), false);
        s.state.setExpanded(QStringLiteral("t1"), false);
    }

    // A new delegate for the same group reads the same state: it opens as it was left.
    Scene s(QSize(460, 220), "dark", R"(
        Loader { id: loader; width: parent.width; objectName: "loader"
                 sourceComponent: WorkGroupRow { objectName: "group"; rowID: "work-t1"; entries: scene.entries
                                                 clock: scene.clock; rowState: scene.rowState } }
)");
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    s.harness.root()->setProperty("entries", ChatRowText::workEntries(items));
    // Set on the state object and not by a click, so the row learns of it from its owner. The
    // Loader has an explicit width and passes it on to the row, which sets none itself.
    s.state.setShowingAll(QStringLiteral("work-t1"), true);
    QObject* loader = s.harness.find(QStringLiteral("loader"));
    // Switching the Loader off drops its row and switching it on builds another from the same
    // component. The open state can reach the new row through rowState alone.
    loader->setProperty("active", false);
    loader->setProperty("active", true);
    s.harness.settle(20);
    EXPECT_EQ(findItems(s.harness.root(), QStringLiteral("entryLine")).size(), 5);
    EXPECT_EQ(s.text("groupCaption"), QStringLiteral("Show fewer tool calls"));
}

TEST(TranscriptRowsView, LongOutputScrollsInsideItsBoxAndMarksFollowTheTurn)
{
    QString output;
    // arg() replaces both places marked %1 with the line's number.
    for (int i = 1; i <= 300; ++i)
        output += QStringLiteral("%1  compiling src/chat/unit_%1.cpp with -O2 and a rather long line of flags\n").arg(i);
    const QList<ChatItem> open{command(QStringLiteral("c1"), QStringLiteral("make -j3"), output, ChatItemStatus::completed)};
    // One item for each mark: failed, in progress, and no status. The last is also shown alone in
    // a third group whose turn is over, so the same item appears under both conditions.
    const QList<ChatItem> marks{
        command(QStringLiteral("f1"), QStringLiteral("false"), QStringLiteral("exit 1"), ChatItemStatus::failed),
        tool(QStringLiteral("r1"), QStringLiteral("WebFetch"), QStringLiteral("https://example.com/a/very/long/address/that/is/cut/in/the/middle/index.html"),
             QString(), ChatItemStatus::inProgress),
        tool(QStringLiteral("e1"), QStringLiteral("Task"), QStringLiteral("review the parser"), QString(), std::nullopt),
    };
    for (const char* theme : {"dark", "light"}) {
        Scene s(QSize(520, 480), theme, R"(
        WorkGroupRow { objectName: "open"; width: parent.width; rowID: "work-c1"; entries: scene.entries
                       clock: scene.clock; rowState: scene.rowState; theme: scene.theme }
        WorkGroupRow { width: parent.width; rowID: "work-f1"; entries: scene.entries2
                       clock: scene.clock; rowState: scene.rowState; theme: scene.theme; turnRunning: true }
        WorkGroupRow { width: parent.width; rowID: "work-e1"; entries: scene.entries3
                       clock: scene.clock; rowState: scene.rowState; theme: scene.theme; turnRunning: false }
)");
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        // Both states are set before the entries arrive, so the rows are built open. "c1" is an
        // item's id and opens its output; "work-f1" is a group's rowID and brings out all three of
        // its lines, where a closed group would show one.
        s.state.setExpanded(QStringLiteral("c1"), true);
        s.state.setShowingAll(QStringLiteral("work-f1"), true);
        s.harness.root()->setProperty("entries", ChatRowText::workEntries(open));
        s.harness.root()->setProperty("entries2", ChatRowText::workEntries(marks));
        s.harness.root()->setProperty("entries3", ChatRowText::workEntries({marks[2]}));
        s.harness.settle(400);

        QQuickItem* scroller = s.item("outputScroller");
        ASSERT_TRUE(scroller);
        EXPECT_EQ(scroller->height(), 256);
        // The box stays at 256 however long the output is. 300 lines pass the bound of 2560 as
        // soon as each takes more than about 8.5.
        EXPECT_GT(scroller->property("contentHeight").toDouble(), 256 * 10);
        scroller->setProperty("contentY", 1200);
        s.harness.settle(20);

        // Failed: the cross; running while the turn runs: the pulsing dot; the same call
        // after the turn ended: the dimmed minus.
        const auto statuses = findItems(s.harness.root(), QStringLiteral("entryStatus"));
        // One line from the first group, three from the second and one from the third.
        ASSERT_EQ(statuses.size(), 5);
        // The two pulses belong to the second group, where the turn runs: the item in progress and
        // the one without a status. In the third group the latter has none.
        EXPECT_EQ(findItems(s.harness.root(), QStringLiteral("entryPulse")).size(), 2);
        s.harness.saveShot(QStringLiteral("chat-work-entries-%1%2").arg(QString::fromUtf8(theme), scaleSuffix()));
    }
}

TEST(TranscriptClock, TicksLandInsideEachPulseStepAndOnTheTurnsSeconds)
{
    // The cast comes before the multiplication, so the milliseconds are worked out in 64 bits.
    // Counting from this reference puts at(0) exactly on a step's start.
    const qint64 reference = qint64(SteppedPulse::kReferenceOffset) * 1000;
    const auto at = [&](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(reference + ms, Qt::UTC); };
    // A step lasts 1000 / 3 ms, so boundaries fall at 333.3 and 666.7 and the first whole
    // milliseconds past them are 334 and 667. Hence 334 from 0, 333 from 334, and 1 from 666.
    EXPECT_EQ(TranscriptClock::msUntilNextStep(at(0)), 334);
    EXPECT_EQ(TranscriptClock::msUntilNextStep(at(334)), 333);
    EXPECT_EQ(TranscriptClock::msUntilNextStep(at(666)), 1);
    for (qint64 ms : {0LL, 100LL, 333LL, 667LL, 1999LL, 86'400'017LL}) {
        const int wait = TranscriptClock::msUntilNextStep(at(ms));
        EXPECT_GE(wait, 1);
        EXPECT_LE(wait, 334);
        // The opacity must differ between the last millisecond of the wait and its end, so the
        // tick comes neither early nor late. From 100 the wait is 234, and the change lies between
        // 333 and 334.
        EXPECT_NE(SteppedPulse::opacity(at(ms + wait), 0), SteppedPulse::opacity(at(ms + wait - 1), 0)) << ms;
    }

    const QDateTime start = at(5'000);
    // 65,300 ms into the turn the next full second is 66,000, so 700 remain. A time 250 ms before
    // the start waits for the start itself, and an invalid start falls back to a whole second.
    EXPECT_EQ(TranscriptClock::msUntilNextSecond(start, start.addMSecs(65'300)), 700);
    EXPECT_EQ(TranscriptClock::msUntilNextSecond(start, start.addMSecs(-250)), 250);
    EXPECT_EQ(TranscriptClock::msUntilNextSecond(QDateTime(), start), 1000);
}

TEST(TranscriptRowState, KeepsOpenRowsByIdentityUntilTheyLeave)
{
    TranscriptRowState state;
    int changes = 0;
    QObject::connect(&state, &TranscriptRowState::changed, [&] { ++changes; });
    state.setShowingAll(QStringLiteral("work-a"), true);
    state.setExpanded(QStringLiteral("x"), true);
    state.setExpanded(QStringLiteral("y"), true);
    state.setExpanded(QStringLiteral("y"), true);
    // Three signals for four calls: setting "y" to the value it already has is no change.
    EXPECT_EQ(changes, 3);
    // The first list names the groups to keep, the second the entries. Dropping "x" counts as one
    // change, and the same call repeated below drops nothing and stays silent.
    state.retain({QStringLiteral("work-a")}, {QStringLiteral("y")});
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(state.showingAll(QStringLiteral("work-a")));
    EXPECT_FALSE(state.expanded(QStringLiteral("x")));
    EXPECT_TRUE(state.expanded(QStringLiteral("y")));
    state.retain({QStringLiteral("work-a")}, {QStringLiteral("y")});
    EXPECT_EQ(changes, 4);
    // The revision goes up together with the signal, so it equals the number of changes counted.
    EXPECT_EQ(state.revision(), 4);
}

TEST(TranscriptRowsView, ALiveCaptionTurnsOverOnTheTurnsOwnSeconds)
{
    // A running clock on the real time: the caption moves on when the turn's second is
    // full, not on the pulse's schedule.
    ViewHarness h(QSize(300, 40));
    TranscriptClock clock;
    ASSERT_TRUE(h.load(R"(
import QtQuick
import Qv.Chat
WorkingRow { required property TranscriptClock liveClock; clock: liveClock }
)", {{QStringLiteral("liveClock"), QVariant::fromValue(&clock)}})) << h.errors().toStdString();
    // The turn is 700 ms old, so its first second fills 300 ms from here; the check for 0s has to
    // run before that.
    h.root()->setProperty("startedAt", QDateTime::currentDateTimeUtc().addMSecs(-700));
    EXPECT_EQ(h.root()->property("caption").toString(), QStringLiteral("Working for 0s"));
    // 700 + 600 = 1300 ms is past the first second and 700 ms short of the next, which leaves room
    // for a slow run.
    h.settle(600);
    EXPECT_EQ(h.root()->property("caption").toString(), QStringLiteral("Working for 1s"));
}
