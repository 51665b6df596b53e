// The transcript view on screen over a real list model: the message rows (a long message
// folding with its chips, reasoning, tool work, an error and a note), the approval card
// with its whole call, following the end while the user stays there, and an empty thread.
// Pictures, dark and light, go to <build>/view-shots/ to be looked at.
#include "chat/ThreadEventReducer.h"
#include "chat/TranscriptClock.h"
#include "chat/TranscriptListModel.h"

#include "support/ViewHarness.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextDocument>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Drives the transcript view the way a running chat does: engine events are reduced into a
// ChatThread, the thread is handed to a TranscriptListModel, and the view draws from the model.
// Scene holds that chain together, and its apply() runs one event through all of it. Approvals
// take a separate way in, set on the model directly. The tests then click, scroll or send keys,
// let the view settle, and check both the items on screen and the state the model keeps, such as
// open rows and whether the view is pinned to the end.
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

using namespace qv;
using qv::test::ViewHarness;
using qv::test::centre;
using qv::test::scaleSuffix;
namespace E = ChatEngineEvents;

namespace {

using K = ChatItem::Kind;
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'772'359'200'050, Qt::UTC);

// Tool and command items also get a title and a completed status, so their text stands for the
// output. Sending an item with an id already in the thread updates that row instead of adding one.
ChatItem item(const QString& id, K kind, const QString& text, bool streaming = false)
{
    ChatItem i;
    i.id = id;
    i.kind = kind;
    i.text = text;
    i.streaming = streaming;
    i.createdAt = kNow;
    if (kind == K::tool) {
        i.title = QStringLiteral("Read");
        i.detail = QStringLiteral("src/chat/TranscriptListModel.cpp");
        i.status = ChatItemStatus::completed;
    } else if (kind == K::command) {
        i.title = QStringLiteral("cmake --build build -j3");
        i.status = ChatItemStatus::completed;
    }
    return i;
}

// Fourteen lines with no newline after the last, long enough for the view to fold.
QString longMessage()
{
    QStringList lines;
    for (int i = 1; i <= 14; ++i)
        lines << QStringLiteral("Line %1 of the request: keep the transcript at its end while output streams.").arg(i);
    return lines.join(u'\n');
}

struct Scene {
    TranscriptClock clock{[] { return kNow; }, nullptr};
    TranscriptListModel model;
    ChatThread thread{CodingAgent::claude};
    // Belongs to the thread above and is passed with it to each reduction; another thread needs an
    // index of its own.
    ChatItemIndex index;
    // Starts about 200 s before kNow and goes up by 1 ms per event, so events keep their order and
    // stay behind the clock.
    qint64 ms = 1'772'359'000'000;
    // Last, so the view goes before the model it shows.
    ViewHarness harness;
    bool loaded = false;

    Scene(QSize size, const char* theme) : harness(size)
    {
        clock.setNow(kNow);
        // The model has its empty thread before the view loads, so the view starts out on a valid
        // model.
        model.setThread(thread);
        QVariantMap initial{{QStringLiteral("transcript"), QVariant::fromValue(&model)},
                            {QStringLiteral("clock"), QVariant::fromValue(&clock)}};
        loaded = harness.load(QByteArray(R"(
import QtQuick
import Qv.Kit
import Qv.Chat
Rectangle {
    id: scene
    required property TranscriptListModel transcript
    required property TranscriptClock clock
    color: Theme.)") + theme + R"(.background
    ChatTranscriptView {
        objectName: "view"
        anchors.fill: parent
        transcript: scene.transcript
        clock: scene.clock
        theme: Theme.)" + theme + R"(
        bottomInset: 20
    }
}
)",
                              initial, true);
    }

    // Changes made to the thread directly, such as setStatus(), do not reach the model by
    // themselves. They become visible with the next event, because setThread() passes on the whole
    // thread.
    void apply(const ChatEngineEvent& event)
    {
        reduceEngineEvent(thread, index, event, false, QDateTime::fromMSecsSinceEpoch(++ms, Qt::UTC));
        model.setThread(thread);
    }
    void upsert(const ChatItem& i) { apply(E::Upsert{i}); }
    QQuickItem* list() const { return harness.item("transcriptList"); }
    double contentY() const { return list()->property("contentY").toDouble(); }
    double endY() const
    {
        // The list's origin can move as measured row heights replace estimated ones, so the end is
        // counted from originY and not from 0. Content shorter than the view gives originY itself:
        // at 34 against a height of 300 the difference is -266, and max() makes it 0.
        QQuickItem* l = list();
        return l->property("originY").toDouble()
               + std::max(0.0, l->property("contentHeight").toDouble() - l->height());
    }
    // Sets the position as it stands, with no clamping here, so callers work from endY(), originY
    // or the current position.
    void scrollTo(double y) { list()->setProperty("contentY", y); }
};

} // namespace

TEST(TranscriptView, MessageRowsFoldTheirLongTextAndKeepTheirStateWithTheModel)
{
    for (const char* theme : {"dark", "light"}) {
        Scene s(QSize(760, 900), theme);
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        ChatItem user = item("u1", K::user, longMessage());
        // One attachment has a size and the other has none, so the strip is tried with both.
        user.attachments = {LocalFileAttachment{"/tmp/shots/diagram.png", "diagram.png", false, 48'000},
                            LocalFileAttachment{"/work/project/src", "src", true, std::nullopt}};
        s.upsert(user);
        s.upsert(item("r1", K::reasoning, "The list model should diff by key.\nThen the view only lays out rows."));
        s.upsert(item("t1", K::tool, "1 line"));
        s.upsert(item("c1", K::command, "[1/2] Building\n[2/2] Linking"));
        s.upsert(item("a1", K::assistant, "Done: **rows** update in place, and `dataChanged` reaches one row."));
        s.apply(E::Error{"The agent tool stopped: request failed with status 529."});
        s.upsert(item("n1", K::note, "Stopped by you"));
        s.apply(E::Finished{true});
        s.harness.settle(50);

        QQuickItem* userText = s.harness.item("userText");
        QQuickItem* more = s.harness.item("showMoreButton");
        ASSERT_TRUE(userText && more);
        EXPECT_EQ(s.harness.find("showMoreText")->property("text").toString(), "Show more");
        const QString foldedText = userText->property("text").toString();
        EXPECT_TRUE(foldedText.startsWith(longMessage().left(200)) && !foldedText.contains("Line 9 "))
            << "a folded message lays out only its first lines";
        const double folded = userText->parentItem()->height();
        // The text item is taller than the parent that holds it, which is how the fold shows; once
        // opened, the two heights are equal.
        EXPECT_LT(folded, userText->implicitHeight());
        EXPECT_EQ(s.harness.item("attachmentStrip")->isVisible(), true);
        s.harness.saveShot(QStringLiteral("chat-transcript-rows-folded-%1%2").arg(theme, scaleSuffix()));

        s.harness.click(centre(more));
        // The exact comparison of heights below holds only when the row has finished opening,
        // hence the long wait.
        s.harness.settle(600);
        EXPECT_TRUE(s.model.rowState()->expanded("u1")) << "the open state lives in the model";
        EXPECT_EQ(s.harness.find("showMoreText")->property("text").toString(), "Show less");
        EXPECT_DOUBLE_EQ(userText->parentItem()->height(), userText->implicitHeight());
        EXPECT_EQ(userText->property("text").toString(), longMessage()) << "plain text, whole";

        // The reasoning row opens to its text; its caption follows the item's streaming.
        QQuickItem* disclosure = s.harness.item("reasoningDisclosure");
        ASSERT_TRUE(disclosure);
        EXPECT_EQ(s.harness.find("reasoningCaption")->property("text").toString(), "Thought");
        s.harness.click(centre(disclosure));
        s.harness.settle(400);
        ASSERT_TRUE(s.harness.item("reasoningText"));
        // Opening the rows made the content longer, so the list goes back to its top to get them
        // into the picture.
        s.scrollTo(s.list()->property("originY").toDouble());
        s.harness.settle(50);
        s.harness.saveShot(QStringLiteral("chat-transcript-rows-open-%1%2").arg(theme, scaleSuffix()));

        // State survives the row's delegate being made again, and a message's update.
        s.upsert(item("r1", K::reasoning, "Still thinking", true));
        s.harness.settle(50);
        EXPECT_EQ(s.harness.find("reasoningCaption")->property("text").toString(), QString::fromUtf8("Thinking\u2026"));
        EXPECT_TRUE(s.model.rowState()->expanded("r1"));
    }
}

TEST(TranscriptView, TheApprovalCardShowsTheWholeCallAndHandsOnEveryClick)
{
    for (const char* theme : {"dark", "light"}) {
        Scene s(QSize(640, 720), theme);
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        // This reaches the model with the upsert on the next line. The running status is what
        // would show the working row, so its absence below is due to the waiting call.
        s.thread.setStatus(ChatThreadStatus::running);
        s.upsert(item("u1", K::user, "Clean the build folder."));
        PendingToolApproval approval;
        approval.id = "call-1";
        approval.toolName = "Bash";
        approval.title = "Run rm -rf build && cmake -S . -B build -G Ninja && cmake --build build";
        // The 300 filler characters make the detail too long to show whole. With a known start and
        // end, the check can tell a cut in the middle from one at the end.
        approval.detail = QStringLiteral("{\"command\":\"rm -rf build && cmake -S . -B build\",\"description\":\"")
                          + QString(300, u'x') + QStringLiteral("\",\"tail\":\"ENDS-HERE\"}");
        approval.risk = ToolApprovalRisk::command;
        approval.impact = "Runs a shell command in the workspace folder.";
        // Over 5000 characters with a marker at the very end, so a shortened call could not pass
        // the comparison with the full text.
        approval.arguments = QStringLiteral("{\"command\":\"") + QString(5000, u'a') + QStringLiteral("\",\"last\":\"Z\"}");
        s.model.setApprovals({approval});
        s.harness.settle(100);

        ASSERT_TRUE(s.harness.item("toolApprovalCard"));
        EXPECT_FALSE(s.harness.item("workingRow")->isVisible()) << "never both";
        EXPECT_EQ(s.harness.find("approvalCaption")->property("text").toString(), "COMMAND");
        const QString detail = s.harness.find("approvalDetail")->property("text").toString();
        EXPECT_TRUE(detail.startsWith("{\"command\"") && detail.endsWith("ENDS-HERE\"}")) << "cut in the middle";
        EXPECT_FALSE(s.harness.item("fullCallBox")->isVisible());
        s.harness.saveShot(QStringLiteral("chat-approval-card-closed-%1%2").arg(theme, scaleSuffix()));

        // Gathers decisions in the order they arrive. Nothing here acts on them, so the card stays
        // up and can be clicked again: one denial and two approvals make three, and the click
        // after opening the full call makes four.
        QList<ToolApprovalDecision> decisions;
        QObject::connect(&s.model, &TranscriptListModel::approvalDecided,
                         [&](const QString&, ToolApprovalDecision d) { decisions << d; });
        s.harness.click(centre(s.harness.item("decision-denyAndStop")));
        EXPECT_EQ(decisions, QList<ToolApprovalDecision>{ToolApprovalDecision::denyAndStop});
        s.harness.click(centre(s.harness.item("decision-allowOnce")));
        s.harness.click(centre(s.harness.item("decision-allowOnce")));
        EXPECT_EQ(decisions.size(), 3) << "one decision per click";
        EXPECT_EQ(decisions.last(), ToolApprovalDecision::allowOnce);

        // The whole call opens from the keyboard; the box scrolls and the decisions stay.
        QQuickItem* show = s.harness.item("showFullCall");
        // The key event goes to the window, which passes it to the item with focus, so the focus
        // has to be set first. Just a press is sent, with no release, so the press alone must open
        // the call.
        show->forceActiveFocus();
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(s.harness.window(), &space);
        s.harness.settle(100);
        // Kept in the model under the approval's id, not in the card.
        EXPECT_TRUE(s.model.approvalCallShown(QStringLiteral("call-1")));
        QQuickItem* box = s.harness.item("fullCallBox");
        ASSERT_TRUE(box && box->isVisible());
        EXPECT_LE(box->height(), 240);
        EXPECT_EQ(s.harness.find("fullCallText")->property("text").toString(), *approval.arguments)
            << "every character of the call";
        s.harness.settle(100);
        QQuickItem* allow = s.harness.item("decision-allowOnce");
        // The point is the button's lower edge in window coordinates, so the check covers its full
        // height and not just its top.
        const QPointF allowAt = allow->mapToScene(QPointF(0, allow->height()));
        EXPECT_LE(allowAt.y(), s.harness.window()->height()) << "the decisions stay on screen";
        s.harness.click(centre(allow));
        EXPECT_EQ(decisions.size(), 4);
        s.harness.saveShot(QStringLiteral("chat-approval-card-open-%1%2").arg(theme, scaleSuffix()));

        // With no call left to decide and the thread still running, the working row has its place
        // again.
        s.model.setApprovals({});
        s.harness.settle(50);
        EXPECT_TRUE(s.harness.item("workingRow")->isVisible()) << "the working row returns";
    }
}

TEST(TranscriptView, FollowsTheEndOnlyWhileTheUserStaysThere)
{
    Scene s(QSize(700, 500), "dark");
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    // Thirty messages of two lines are far taller than the 500 of the view, so its end and its top
    // are different places.
    for (int i = 0; i < 30; ++i)
        s.upsert(item(QStringLiteral("u%1").arg(i), K::user, QStringLiteral("Question %1\nwith a second line").arg(i)));
    s.harness.settle(100);
    EXPECT_NEAR(s.contentY(), s.endY(), 1) << "the end shows when the view appears";

    s.thread.setStatus(ChatThreadStatus::running);
    s.upsert(item("a1", K::assistant, "Streaming", true));
    for (int i = 0; i < 5; ++i) {
        // The blank line starts a new paragraph, so each delta makes the content taller and moves
        // the end. The wait of 20 ms is short because a busy view should be there at once, without
        // easing.
        s.apply(E::Delta{"a1", QStringLiteral("\n\nMore text, paragraph %1.").arg(i)});
        s.harness.settle(20);
        EXPECT_NEAR(s.contentY(), s.endY(), 1) << "at once while busy, delta " << i;
    }

    // Scrolled up 100: new output leaves the place alone.
    s.harness.settle(200);
    // 100 above the end is far enough to let go, while the 40 used further down is near enough to
    // hold on again; the limit lies between the two.
    s.scrollTo(s.endY() - 100);
    s.harness.settle(200);
    EXPECT_FALSE(s.model.pinned());
    // Reads the position the list really has after settling, so later movement is measured from
    // there.
    const double kept = s.contentY();
    s.apply(E::Delta{"a1", "\n\nAnother paragraph arrives while the user reads above."});
    s.harness.settle(50);
    EXPECT_NEAR(s.contentY(), kept, 1);

    // Back within reach of the end, the end of the turn eases there.
    s.scrollTo(s.endY() - 40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.model.pinned(); }, 2000));
    s.apply(E::Finished{true});
    s.harness.settle(20);
    // The easing may already be over on a slow run, so having arrived counts as well as being
    // under way.
    EXPECT_TRUE(s.harness.find("followEasing")->property("running").toBool()
                || std::abs(s.contentY() - s.endY()) < 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(s.contentY() - s.endY()) < 1; }, 2000))
        << s.contentY() << " against " << s.endY();

    // Another thread starts at its end, even when the last one was scrolled away.
    s.scrollTo(s.list()->property("originY").toDouble());
    s.harness.settle(20);
    // Built by calling the reducer directly, since Scene::apply() would write into the first
    // thread. The model gets it in one go when it is complete.
    ChatThread other(CodingAgent::claude);
    ChatItemIndex otherIndex;
    for (int i = 0; i < 20; ++i)
        reduceEngineEvent(other, otherIndex, E::Upsert{item(QStringLiteral("o%1").arg(i), K::user, "Other thread")},
                          false, kNow.addMSecs(i));
    s.model.setThread(other);
    s.harness.settle(100);
    EXPECT_NEAR(s.contentY(), s.endY(), 1);
    EXPECT_TRUE(s.model.pinned());
}

TEST(TranscriptView, AnEmptyThreadShowsOnlyItsSpacers)
{
    for (const char* theme : {"dark", "light"}) {
        Scene s(QSize(600, 300), theme);
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        s.harness.settle(50);
        QQuickItem* list = s.list();
        EXPECT_EQ(s.model.rowCount(), 0);
        // With no rows, the height is the 14 of the top spacer plus the bottomInset of 20 set in
        // the scene.
        EXPECT_DOUBLE_EQ(list->property("contentHeight").toDouble(), 14 + 20) << "top spacer and bottom inset";
        EXPECT_FALSE(s.harness.item("workingRow")->isVisible());
        EXPECT_EQ(s.harness.item("toolApprovalCard"), nullptr) << "no call waits, so no card is made";
        s.harness.saveShot(QStringLiteral("chat-transcript-empty-%1%2").arg(theme, scaleSuffix()));
    }
}

namespace {

// Items of that name the view shows (rows the view keeps hidden for reuse are not shown).
QList<QQuickItem*> descendants(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> out;
    for (QQuickItem* child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            out << child;
        out << descendants(child, name);
    }
    return out;
}

} // namespace

TEST(TranscriptView, AStreamedDeltaReLaysOnlyTheLastRowAndRowsOutOfSightAreNeverMade)
{
    Scene s(QSize(700, 500), "dark");
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    for (int i = 0; i < 60; ++i)
        s.upsert(item(QStringLiteral("a%1").arg(i), K::assistant, QStringLiteral("Answer **%1** with a [link](https://example.com/%1).").arg(i)));
    s.thread.setStatus(ChatThreadStatus::running);
    s.upsert(item("live", K::assistant, "Streaming", true));
    s.harness.settle(100);

    // The view opens at its top and then moves to the end: rows in between, out of sight the
    // whole time, are never made.
    QQuickItem* list = s.list();
    const QList<QQuickItem*> rows = descendants(list, QStringLiteral("assistantRow"));
    ASSERT_FALSE(rows.isEmpty());
    for (QQuickItem* row : rows) {
        const QString text = row->property("text").toString();
        // section() with 1, 1 takes the part between the first two "**", so "Answer **37** with"
        // gives 37. The live row has no such part and gives 0, and the check on "Answer" leaves it
        // out anyway. Numbers 20 to 45 keep clear of rows near either end.
        const int number = text.section(QStringLiteral("**"), 1, 1).toInt();
        EXPECT_FALSE(text.startsWith(u"Answer") && number >= 20 && number <= 45) << text.toStdString();
    }

    // Deltas change the last row's document and no other row's.
    QHash<QTextDocument*, int> changes;
    QTextDocument* live = nullptr;
    for (QQuickItem* row : rows) {
        for (QQuickItem* text : descendants(row, QStringLiteral("markdownText"))) {
            auto* document = text->property("textDocument").value<QQuickTextDocument*>()->textDocument();
            if (text->property("text").toString().startsWith(u"Streaming"))
                live = document;
            // An entry appears in the hash when a document signals its first edit, so a document
            // left alone is not in it. With the document as context, the connection ends when the
            // document does.
            QObject::connect(document, &QTextDocument::contentsChange, document, [&changes, document] { ++changes[document]; });
        }
    }
    ASSERT_TRUE(live);
    for (int i = 0; i < 10; ++i) {
        s.apply(E::Delta{"live", QStringLiteral(" more words, **part %1**").arg(i)});
        // Settling after each delta lets it reach the document on its own; deltas gathered into
        // one update could give fewer than ten edits.
        s.harness.settle(5);
    }
    EXPECT_GE(changes.value(live), 10);
    // One delta may cause several edits, hence "at least ten" above. With the live document taken
    // out, whatever remains is another row that was changed.
    changes.remove(live);
    EXPECT_TRUE(changes.isEmpty()) << changes.size() << " other rows were written again";
}

TEST(TranscriptView, ScrollingUpALongAnswerMovesWhatIsInSightByTheScrollAlone)
{
    Scene s(QSize(700, 600), "dark");
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    // Each section mixes a heading, prose, a list and a code block, whose differing heights are
    // hard to estimate before they are laid out.
    QString answer;
    for (int i = 0; i < 300; ++i)
        answer += QStringLiteral("## Section %1\n\nProse of section %1 with **bold** and `code`, long enough to wrap once "
                                 "or twice in the column.\n\n- an item\n- another item\n\n```cpp\nint section = %1;\n```\n\n")
                      .arg(i);
    s.upsert(item("a", K::user, "Show me everything"));
    s.upsert(item("long", K::assistant, answer));
    s.harness.settle(400);
    // The climb starts from the end, so everything above it except what was briefly shown is still
    // unmeasured.
    ASSERT_NEAR(s.contentY(), s.endY(), 1);

    // Each step up brings segments never shown into reach; their measured heights replace
    // estimates above the window, and the text in sight still moves by exactly the scroll.
    QQuickItem* list = s.list();
    for (int step = 0; step < 12; ++step) {
        // A QPointer turns null when its item is deleted, so a dropped row is noticed instead of
        // being read after its end.
        QPointer<QQuickItem> seen;
        for (QQuickItem* text : descendants(list, QStringLiteral("markdownText"))) {
            const double y = text->mapToScene(QPointF()).y();
            // Takes the last text whose top lies between 100 and 500. Moved down by 350 it ends
            // between 450 and 850, so it may pass the window's lower edge at 600 and must still be
            // kept alive.
            if (y > 100 && y < 500)
                seen = text;
        }
        ASSERT_TRUE(seen) << "step " << step;
        const double before = seen->mapToScene(QPointF()).y();
        // The position is read again at each step, because the list may shift contentY when
        // measured heights replace estimates. A smaller contentY moves the content down, so y
        // grows by the same 350.
        s.scrollTo(s.contentY() - 350);
        s.harness.settle(10);
        ASSERT_TRUE(seen) << "the text in sight was dropped, step " << step;
        EXPECT_NEAR(seen->mapToScene(QPointF()).y() - before, 350, 1) << "step " << step;
    }
}
