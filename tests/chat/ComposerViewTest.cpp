// The composer on screen: the editor's keys (Return, Shift+Return, the mention keys and
// input method compositions), the caret and draft flowing between editor and model,
// pastes and drops that become chips, and the card itself. Pictures of the card, dark and
// light, go to <build>/view-shots/ to be looked at (run again with QT_SCALE_FACTOR=2).
#include "chat/ComposerViewModel.h"
#include "chat/FileMentionCatalog.h"

#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"
#include "support/ViewHarness.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Drives the composer with key, input method, clipboard and drag events sent to a window or its
// editor, then compares the QML items with the model behind them. Every test builds a Scene, which
// prepares a model, wraps a QML body in a themed root and hands the model in; kEditor is the bare
// editor and kComposer the whole card. Sent events are handled before the call returns, so many
// checks follow directly, while focus, measured height and layout need the event loop to turn
// first. Scene's counters record what reached the send and mention callbacks. The plugin imports
// link the static QML modules that the bodies import.
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

using namespace qv;
using qv::test::ViewHarness;
using qv::test::scaleSuffix;

namespace {

// A composer in a window, with an editor the test types into. `menuHandles` is what the
// mention menu answers to every key it is offered; `commands` records what it was offered.
struct Scene {
    // Made before the view and gone after it, as an owner's model would be.
    ComposerViewModel composer;
    // Has to stay below composer: members are destroyed in reverse order, which is what takes the
    // view down before the model it is bound to.
    ViewHarness harness;
    int sent = 0;
    // Read when a command arrives, not when the scene is built, so a test can type with a
    // declining menu and switch the answer just before the key it is about.
    bool menuHandles = false;
    QList<FileMention::Command> commands;
    // Stays false when the QML does not load. Assert it before using the helpers below, since
    // text(), cursor() and focusEditor() use the editor item without a null check.
    bool loaded = false;

    // The body lands inside the root Rectangle, so it can use the id scene and add properties,
    // shortcuts or sibling items of its own.
    explicit Scene(const QByteArray& body, QSize size = QSize(640, 200), const char* theme = "dark",
                   const ComposerConfiguration& configuration = ComposerConfiguration::chatPane())
        : harness(size)
    {
        // The model is set up in full before the load, so the view's first bindings already read
        // the right configuration and thread.
        composer.setConfiguration(configuration);
        composer.setThread(ComposerThreadState{QUuid::createUuid(), false, false, std::nullopt});
        // Both lambdas hold this, so a Scene must stay where it was built; a copy or a moved one
        // would still count into the old object.
        composer.setCallbacks({.onSend = [this] { ++sent; },
                               .onMentionCommand = [this](FileMention::Command c) {
                                   commands << c;
                                   return menuHandles;
                               }});
        // The root declares composer as a required property, so it has to be given at creation;
        // setting it after the load would be too late and the root would not be created.
        QVariantMap initial{{QStringLiteral("composer"), QVariant::fromValue(&composer)}};
        // The first raw string stops right after "Theme." so that the theme name completes the
        // expression: "light" gives Theme.light. A name that Theme does not have would leave the
        // palette unset.
        const QByteArray qml = QByteArray(R"(
import QtQuick
import Qv.Kit
import Qv.Panes
import Qv.Chat
Rectangle {
    id: scene
    required property ComposerViewModel composer
    property ThemePalette theme: Theme.)") + theme + R"(
    color: theme.background
)" + body + "\n}\n";
        loaded = harness.load(qml, initial, true);
        if (loaded) {
            // Qt Quick gives items active focus through the window's own focus, so the window asks
            // to be activated and events run before a test tries to focus the editor.
            harness.window()->requestActivate();
            harness.settle(20);
        }
    }

    // Looks among the window's items first, then through the harness's general lookup. The cast
    // turns a result that is not a visual item into null, so callers that are unsure should check
    // for null.
    QQuickItem* item(const char* name) const
    {
        if (QQuickItem* found = harness.findInWindow(QString::fromUtf8(name)))
            return found;
        return qobject_cast<QQuickItem*>(harness.find(QString::fromUtf8(name)));
    }
    QQuickItem* edit() const { return item("composerTextEdit"); }
    QString text() const { return edit()->property("text").toString(); }
    int cursor() const { return edit()->property("cursorPosition").toInt(); }
    // Call this before key() or type(): both send to the window, which passes keys to the item
    // with active focus.
    void focusEditor()
    {
        edit()->forceActiveFocus();
        harness.settle(10);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(harness.window(), key, modifiers);
    }
    // Sends one click for each byte, so the text must be ASCII. A character of several UTF-8 bytes
    // would arrive as several wrong keys.
    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(harness.window(), *c);
    }
};

// The height is bound to the model's frame height, which closes a loop: the editor measures its
// text, the model takes the height and the item is resized from it.
const QByteArray kEditor = R"(
    ChatTextEditor {
        x: 20; y: 20; width: 400; height: composer.editorFrameHeight
        composer: scene.composer
        theme: scene.theme
    }
)";

// Sets no height, so the card takes its own, and the width leaves a margin of 20 on both sides
// whatever size the scene has.
const QByteArray kComposer = R"(
    ChatComposerView {
        x: 20; y: 20; width: scene.width - 40
        composer: scene.composer
        theme: scene.theme
    }
)";

} // namespace

// Each row starts a fresh Scene, so the draft, the send count and the recorded commands of one key
// cannot leak into the next.
TEST(ChatTextEditor, KeysGoToTheMenuFirstThenSendOrEdit)
{
    using C = FileMention::Command;
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The menu's answer to an offered command. True means the key is used up; false lets it go
        // on to send or edit.
        bool menuHandles;
        QString text; // after "hi" was typed
        int sent;
        // The exact commands the menu saw, in order. An empty list means the key went past it,
        // which is how Shift+Return can break the line even though this menu would have taken it.
        QList<C> offered;
    };
    // Return shows both paths: it is offered as accept, and a declining menu leads to one send
    // while an accepting one leaves the count at 0. In both the text stays "hi", so neither path
    // inserts a line break.
    const Case cases[] = {
        {"Return sends and inserts nothing", Qt::Key_Return, Qt::NoModifier, false, "hi", 1, {C::accept}},
        {"keypad Enter sends too", Qt::Key_Enter, Qt::KeypadModifier, false, "hi", 1, {C::accept}},
        {"Shift+Return breaks the line with the menu open", Qt::Key_Return, Qt::ShiftModifier, true, "hi\n", 0, {}},
        {"an accepted Return is the menu's", Qt::Key_Return, Qt::NoModifier, true, "hi", 0, {C::accept}},
        {"a declined Tab inserts a tab", Qt::Key_Tab, Qt::NoModifier, false, "hi\t", 0, {C::accept}},
        {"an accepted Tab is the menu's", Qt::Key_Tab, Qt::NoModifier, true, "hi", 0, {C::accept}},
        {"a declined Escape goes on", Qt::Key_Escape, Qt::NoModifier, false, "hi", 0, {C::dismiss}},
        {"Up to the menu", Qt::Key_Up, Qt::NoModifier, true, "hi", 0, {C::moveUp}},
        {"Down to the menu", Qt::Key_Down, Qt::NoModifier, false, "hi", 0, {C::moveDown}},
        {"Shift+Up selects instead", Qt::Key_Up, Qt::ShiftModifier, true, "hi", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(kEditor);
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        s.focusEditor();
        s.type("hi");
        ASSERT_EQ(s.composer.draft(), QStringLiteral("hi"));
        s.menuHandles = c.menuHandles;
        s.key(c.key, c.modifiers);
        EXPECT_EQ(s.text(), c.text);
        EXPECT_EQ(s.composer.draft(), c.text) << "typed text reaches the model";
        // The caret ends behind the text in all the rows: 2 for "hi", 3 once a tab or a line break
        // has been added.
        EXPECT_EQ(s.composer.caret(), c.text.size());
        EXPECT_EQ(s.sent, c.sent);
        EXPECT_EQ(s.commands, c.offered);
    }
}

// Qt asks the focused item whether it wants a key before a window shortcut may fire. The editor
// has to claim Escape at that point; handling the later key press would be too late, as the
// Shortcut would have used it.
TEST(ChatTextEditor, AnOpenMenuKeepsItsKeysFromTheWindowsShortcuts)
{
    Scene s(kEditor + R"(
    property int escapes: 0
    Shortcut { sequence: "Escape"; onActivated: scene.escapes++ }
)");
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    s.focusEditor();
    // No mention is open, so the Shortcut takes the key and the editor does not offer a dismiss to
    // the menu.
    s.key(Qt::Key_Escape);
    EXPECT_EQ(s.harness.root()->property("escapes").toInt(), 1) << "no menu: the window's Escape";
    EXPECT_TRUE(s.commands.isEmpty());

    s.type("@a");
    // Puts the model in the state of an open mention directly: the token covers the two characters
    // of "@a" and its query is "a".
    s.composer.setMentionToken(FileMentionToken{0, 2, QStringLiteral("a")});
    s.menuHandles = true;
    s.key(Qt::Key_Escape);
    // The count carries over from the first Escape, so still 1 means the shortcut did not fire a
    // second time.
    EXPECT_EQ(s.harness.root()->property("escapes").toInt(), 1) << "the open menu's Escape";
    EXPECT_EQ(s.commands, QList{FileMention::Command::dismiss});
}

TEST(ChatTextEditor, ReturnSendsOnlyWhatCanBeSent)
{
    Scene s(kEditor);
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    s.focusEditor();
    // Blank text counts as nothing to send. The refused Return must also leave the three spaces
    // alone, without adding a line break.
    s.type("   ");
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.sent, 0) << "spaces only";
    EXPECT_EQ(s.text(), QStringLiteral("   "));
}

TEST(ChatTextEditor, CaretIsClampedAndOutsideChangesAreNotWrittenBack)
{
    Scene s(kEditor);
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    // The spies start after the load, so changes made while the scene was set up are not counted.
    QSignalSpy draft(&s.composer, &ComposerViewModel::draftChanged);
    QSignalSpy caret(&s.composer, &ComposerViewModel::caretChanged);

    s.composer.setDraft(QStringLiteral("hello world"));
    s.composer.setCaret(-5);
    EXPECT_EQ(s.text(), QStringLiteral("hello world"));
    EXPECT_EQ(s.cursor(), 0);
    // 40 lies past the 11 characters of "hello world", so the cursor stops at 11, just as -5
    // stopped at 0.
    s.composer.setCaret(40);
    EXPECT_EQ(s.cursor(), 11);
    s.composer.setCaret(5);
    EXPECT_EQ(s.cursor(), 5);
    s.composer.setDraft(QStringLiteral("hello there, world"));
    s.harness.settle(10);
    EXPECT_EQ(s.cursor(), 5) << "replacing the text keeps the model's caret";
    // setDraft has been called twice and setCaret three times. If the editor echoed a change it
    // had just received, these counts would be higher, and such an echo could overwrite the caret
    // the model asked for.
    EXPECT_EQ(draft.count(), 2) << "only the outside writes";
    EXPECT_EQ(caret.count(), 3) << "only the outside writes";
    EXPECT_EQ(s.composer.caret(), 5);

    // A caret in UTF-16 units: after an emoji (two units) and one more character.
    s.composer.setDraft(QString::fromUtf8("\U0001F600ab"));
    s.composer.setCaret(3);
    EXPECT_EQ(s.cursor(), 3);
}

TEST(ChatTextEditor, HeightAndFocusAreReportedOnTheNextTurn)
{
    Scene s(kEditor);
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    s.harness.settle(10);
    // Kept as the yardstick for the checks below, so they do not depend on the font's exact line
    // height; the range only rules out an unmeasured or oversized editor.
    const double oneLine = s.composer.editorHeight();
    EXPECT_GT(oneLine, 10) << "an empty editor measures one line";
    EXPECT_LE(oneLine, 28);

    s.composer.setDraft(QStringLiteral("1\n2\n3\n4"));
    EXPECT_EQ(s.composer.editorHeight(), oneLine) << "not inside the change";
    s.harness.settle(10);
    // Four lines should come to about four times the height of one. The factor 3.5 leaves room for
    // padding and rounding, yet three lines would not pass.
    EXPECT_GT(s.composer.editorHeight(), 3.5 * oneLine);

    EXPECT_FALSE(s.edit()->hasActiveFocus());
    // The request is queued like the height, so code that calls it must not expect focus when it
    // returns.
    s.composer.requestFocus();
    EXPECT_FALSE(s.edit()->hasActiveFocus()) << "not inside the request";
    s.harness.settle(10);
    EXPECT_TRUE(s.edit()->hasActiveFocus());
    EXPECT_TRUE(s.composer.focused());
}

TEST(ChatTextEditor, ACompositionIsCommittedOrCancelledNeverSent)
{
    Scene s(kEditor);
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    s.focusEditor();
    s.menuHandles = true; // an open menu would take any key it were offered

    // Sends composing text with no commit string, straight to the editor, with a visible cursor at
    // its end. The text then shows in preeditText while the text property stays as it was.
    const auto preedit = [&](const QString& text) {
        QInputMethodEvent e(text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, text.size(), 1)});
        QCoreApplication::sendEvent(s.edit(), &e);
    };
    preedit(QStringLiteral("ni"));
    ASSERT_EQ(s.edit()->property("preeditText").toString(), QStringLiteral("ni"));
    // The key ends the composition and goes no further: "ni" moves from preeditText into the text,
    // and neither the send callback nor the menu hears of it.
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.sent, 0);
    EXPECT_TRUE(s.commands.isEmpty()) << "no mention accepted";
    EXPECT_EQ(s.text(), QStringLiteral("ni")) << "Return commits the composition";
    EXPECT_TRUE(s.edit()->property("preeditText").toString().isEmpty());

    preedit(QStringLiteral("hao"));
    s.key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(s.text(), QStringLiteral("nihao")) << "Shift+Return commits it too, without a line break";
    preedit(QStringLiteral("ma"));
    s.key(Qt::Key_Escape);
    EXPECT_EQ(s.text(), QStringLiteral("nihao")) << "Escape cancels it";
    EXPECT_TRUE(s.commands.isEmpty()) << "the menu is not dismissed";
    EXPECT_EQ(s.sent, 0);

    // The menu now declines, so with no composition left the same key gets through to send. The
    // count was still 0 before it.
    s.menuHandles = false;
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.sent, 1) << "after the commit, Return sends";
    EXPECT_EQ(s.composer.draft(), QStringLiteral("nihao"));
}

// The rows fix an order of preference: file URLs beat text, text beats an image, and an image is
// attached when it comes alone.
TEST(ChatTextEditor, PasteAttachesFilesAndImagesButTextWins)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    qv::test::writeFile(file, "notes");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);

    struct Case {
        const char* name;
        // A factory rather than a ready object, because the clipboard takes ownership of the data
        // it is given and a row's data must not be used twice.
        std::function<QMimeData*()> make;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        int chips;
        QString chipSuffix;
    };
    const Case cases[] = {
        {"a copied file", [&] {
             // Carries the path as text beside the URL. The empty expected text shows that the
             // path is not pasted next to the chip.
             auto* m = new QMimeData;
             m->setUrls({QUrl::fromLocalFile(file)});
             m->setText(file);
             return m;
         }, Qt::Key_V, Qt::ControlModifier, "", 1, "notes.txt"},
        {"text with an image", [&] {
             auto* m = new QMimeData;
             m->setText(QStringLiteral("a caption"));
             m->setImageData(image);
             return m;
         }, Qt::Key_V, Qt::ControlModifier, "a caption", 0, ""},
        {"an image alone, with Shift+Insert", [&] {
             // An image on the clipboard has no file name, so the row checks just the ending of
             // the path the chip was given.
             auto* m = new QMimeData;
             m->setImageData(image);
             return m;
         }, Qt::Key_Insert, Qt::ShiftModifier, "", 1, ".png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(kEditor);
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        s.focusEditor();
        QGuiApplication::clipboard()->setMimeData(c.make());
        s.key(c.key, c.modifiers);
        EXPECT_EQ(s.text(), c.text);
        // Asserted, not just expected, because first() below needs a list that is not empty.
        ASSERT_EQ(s.composer.attachmentCount(), c.chips);
        if (c.chips)
            EXPECT_TRUE(s.composer.attachments().first().path.endsWith(c.chipSuffix));
    }
}

TEST(ChatComposerView, DropsTakeFilesRefuseTextAndFollowThePaneSwitch)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plan.md"));
    qv::test::writeFile(file, "# plan");
    // The pane's Item is left open in the first string and closed after kComposer, which makes the
    // card its descendant. The card can then pick up the drop switch that is attached to the pane.
    Scene s(R"(
    Item {
        id: pane
        objectName: "pane"
        anchors.fill: parent
        property bool dropsOn: true
        PaneDropTargetsEnabledKey.enabled: dropsOn
)" + kComposer + "}\n",
            QSize(640, 260));
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    QQuickWindow* window = s.harness.window();
    const QPoint at(200, 60);

    // Returns whether the window accepted the drag at a point over the card. Follow it with drop()
    // or leave() before the next drag, or the window still has the earlier one under way.
    const auto drag = [&](QMimeData& data) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        return enter.isAccepted();
    };
    const auto drop = [&](QMimeData& data) {
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &dropped);
        return dropped.isAccepted();
    };
    const auto leave = [&] {
        QDragLeaveEvent left;
        QCoreApplication::sendEvent(window, &left);
    };

    QMimeData text;
    text.setText(QStringLiteral("just words"));
    EXPECT_FALSE(drag(text));
    EXPECT_FALSE(s.composer.fileDropTargeted()) << "a text drag does not highlight the card";
    leave();

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    EXPECT_TRUE(drag(files));
    EXPECT_TRUE(s.composer.fileDropTargeted());
    s.harness.settle(10);
    QQuickItem* highlight = s.item("composerDropHighlight");
    ASSERT_NE(highlight, nullptr);
    EXPECT_TRUE(highlight->isVisible());
    EXPECT_EQ(s.item("dropBadgeText")->property("text").toString(), QStringLiteral("Drop files or images"));
    // No leave event follows a drop, so the drop itself has to clear the highlight as well as
    // attach the file.
    EXPECT_TRUE(drop(files));
    EXPECT_FALSE(s.composer.fileDropTargeted());
    ASSERT_EQ(s.composer.attachmentCount(), 1);
    EXPECT_EQ(s.composer.attachments().first().displayName, QStringLiteral("plan.md"));

    // Changes the property while the card is live; the binding on the pane passes it on, so the
    // card must follow without being rebuilt.
    s.harness.find(QStringLiteral("pane"))->setProperty("dropsOn", false);
    EXPECT_FALSE(drag(files)) << "drop targets off: nothing is taken";
    EXPECT_FALSE(s.composer.fileDropTargeted());
    leave();
    s.harness.find(QStringLiteral("pane"))->setProperty("dropsOn", true);
    EXPECT_TRUE(drag(files)) << "on again";
    leave();
    EXPECT_FALSE(s.composer.fileDropTargeted()) << "leaving clears the highlight";
}

TEST(ChatComposerView, ChipsRemoveAndTheTranscriptChipHasNoButton)
{
    Scene s(kComposer + R"(
    LocalAttachmentChip {
        objectName: "transcriptChip"
        x: 20; y: 160
        theme: scene.theme
        path: "/home/me/Shots"
        displayName: "Shots"
        isDirectory: true
    }
)",
            QSize(640, 220));
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    QList<QUrl> urls;
    // Both folders exist on a Unix system, so attaching them needs no fixtures.
    for (const char* path : {"/", "/tmp"})
        urls << QUrl::fromLocalFile(QString::fromUtf8(path));
    ASSERT_TRUE(s.composer.attach(urls));
    s.harness.grab(); // lays the chips out

    QQuickItem* transcriptChip = s.item("transcriptChip");
    // The button is part of this chip too, only hidden, so the lookup must find it.
    auto* transcriptRemove = transcriptChip->findChild<QQuickItem*>(QStringLiteral("chipRemove"));
    ASSERT_NE(transcriptRemove, nullptr);
    EXPECT_FALSE(transcriptRemove->isVisible());
    auto* name = transcriptChip->findChild<QQuickItem*>(QStringLiteral("chipName"));
    ASSERT_NE(name, nullptr);
    auto* icon = transcriptChip->findChild<QQuickItem*>(QStringLiteral("chipIcon"));
    // The hidden button must not take up any width. With an icon of 16 and a name of 50, the chip
    // would be 9 + 16 + 6 + 50 + 9 = 90 wide.
    EXPECT_EQ(transcriptChip->width(), 9 + icon->width() + 6 + name->width() + 9)
        << "9 pt on both sides without the button";

    QList<QQuickItem*> chips;
    // Follows the visual tree, since items made by a QML view or repeater need not be QObject
    // children of the item that shows them. It is a std::function so that it can call itself.
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == u"localAttachmentChip")
                chips << child;
            collect(child);
        }
    };
    collect(s.item("chipStrip"));
    ASSERT_EQ(chips.size(), 2);
    // Child order need not match the order on screen, so the chips are sorted from left to right.
    // x() is relative to the parent, so this relies on the chips sharing one.
    std::sort(chips.begin(), chips.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
    auto* remove = chips.first()->findChild<QQuickItem*>(QStringLiteral("chipRemove"));

    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isVisible());
    // A point inside the button, turned from the button's own coordinates into the scene's, which
    // are those the window is clicked in.
    const QPointF centre = remove->mapToScene(QPointF(8, 8));
    s.harness.click(centre.toPoint());
    s.harness.settle(10);
    EXPECT_EQ(s.composer.attachmentCount(), 1) << "the first chip's button removed it";
    // "/" was attached first and stood on the left, so "/tmp" being left shows that the button
    // removed its own chip and not just some chip.
    EXPECT_EQ(s.composer.attachments().first().path, QStringLiteral("/tmp"));
}

// Pictures to look at: the empty card with each placeholder, the focused border and the
// drop highlight, 20 chips with a long name and the error line, a draft at the tallest.
TEST(ChatComposerView, Shots)
{
    for (const char* theme : {"dark", "light"}) {
        // Keeps the pictures of the two themes in separate files, which would otherwise overwrite
        // each other.
        const QString suffix = QString::fromUtf8(theme) + scaleSuffix();
        {
            // The thread pane's composer takes no focus on appear.
            Scene s(kComposer, QSize(640, 160), theme, ComposerConfiguration::threadPane());
            ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
            s.composer.setUsageLabel(QStringLiteral("12.4k tokens"));
            s.harness.settle(30);
            EXPECT_FALSE(s.composer.focused());
            EXPECT_TRUE(s.item("placeholder")->isVisible());
            s.harness.saveShot(QStringLiteral("composer-empty-") + suffix);
            // Reuses the id, so this is the same thread in a new state and not a switch to another
            // one.
            s.composer.setThread(ComposerThreadState{s.composer.thread().id, true, true, std::nullopt});
            s.harness.settle(30);
            EXPECT_EQ(s.item("placeholder")->property("text").toString(), ComposerConfiguration::kRunningPlaceholder);
            s.harness.saveShot(QStringLiteral("composer-running-") + suffix);
            s.composer.requestFocus();
            s.harness.settle(250);
            EXPECT_TRUE(s.composer.focused());
            s.harness.saveShot(QStringLiteral("composer-focused-") + suffix);
            // Set on the model without a drag. The editor still has focus, so this picture shows
            // the highlight on a focused card.
            s.composer.setFileDropTargeted(true);
            s.harness.settle(250);
            s.harness.saveShot(QStringLiteral("composer-drop-") + suffix);
        }
        {
            Scene s(kComposer, QSize(640, 200), theme);
            ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
            QList<LocalFileAttachment> chips;
            chips << LocalFileAttachment{QStringLiteral("/work/a-very-long-file-name-that-keeps-going-and-going-until-"
                                                        "it-has-to-be-cut-in-the-middle.swift"),
                                         QStringLiteral("a-very-long-file-name-that-keeps-going-and-going-until-it-has-"
                                                        "to-be-cut-in-the-middle.swift"),
                                         false, 10};
            // Adds 19 chips to the long one, 20 in all, with three kinds in turn: 1 gives src-1, 2
            // gives notes-2.md and 3 gives shot-3.png. Just the src names set the flag that is
            // false for the others.
            for (int i = 1; i < 20; ++i) {
                const QString name = i % 3 == 0 ? QStringLiteral("shot-%1.png").arg(i)
                    : i % 3 == 1               ? QStringLiteral("src-%1").arg(i)
                                               : QStringLiteral("notes-%1.md").arg(i);
                chips << LocalFileAttachment{QStringLiteral("/work/") + name, name, i % 3 == 1, 1};
            }
            // Answers with the prepared list whatever it is asked, so the empty attach below
            // yields 20 chips without real files. It holds chips by reference, and chips is
            // destroyed before s, so it must be replaced before this block ends.
            s.composer.setCallbacks({.onAttachFiles = [&](const QList<QUrl>&)
                                         -> Expected<QList<LocalFileAttachment>, ComposerAttachFailure> {
                return chips;
            }});
            ASSERT_TRUE(s.composer.attach({}));
            // The failure comes after the success so that one picture has both: the refused attach
            // leaves the 20 chips in place and adds the error line.
            s.composer.setCallbacks({.onAttachFiles = [](const QList<QUrl>&)
                                         -> Expected<QList<LocalFileAttachment>, ComposerAttachFailure> {
                return unexpected(ComposerAttachFailure{QStringLiteral(
                    "\u201Cmovie.mov\u201D is larger than 25 MB. Attach a smaller file or share a path instead.")});
            }});
            EXPECT_FALSE(s.composer.attach({}));
            // Changing the draft must not clear the error, which is checked and pictured after it.
            s.composer.setDraft(QStringLiteral("Look at these"));
            s.harness.settle(30);
            EXPECT_EQ(s.composer.attachmentCount(), 20);
            EXPECT_TRUE(s.item("attachmentError")->isVisible());
            s.harness.saveShot(QStringLiteral("composer-chips-") + suffix);
        }
        {
            Scene s(kComposer, QSize(640, 320), theme);
            ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
            QStringList lines;
            // Fourteen hard line breaks' worth of text is past the limit whether or not the lines
            // also wrap, so the frame height has to stop at the model's maximum.
            for (int i = 1; i <= 14; ++i)
                lines << QStringLiteral("Line %1 of a draft that grows past the tallest the editor may be.").arg(i);
            s.composer.setDraft(lines.join(QLatin1Char('\n')));
            s.harness.settle(30);
            EXPECT_EQ(s.composer.editorFrameHeight(), ComposerViewModel::kMaxEditorHeight);
            EXPECT_EQ(s.item("chatTextEditor")->height(), 192);
            s.harness.saveShot(QStringLiteral("composer-tall-") + suffix);
        }
    }
}

// Runs the real mention controller on a real folder, where the other tests use a recorded answer
// or a token set by hand.
TEST(ChatTextEditor, KeysWaitForTheWorkspaceIndexThenInsertTheMention)
{
    QTemporaryDir workspace;
    QDir().mkpath(workspace.path() + "/src");
    QDir().mkpath(workspace.path() + "/docs");
    // A walk of the real folder that is held until the test lets it finish.
    QSemaphore gate;
    FileMentionCatalog catalog([] { return std::chrono::steady_clock::now(); },
                               [&gate](const QString& root) {
                                   gate.acquire();
                                   return FileMentionIndex::build(root);
                               });
    Scene s(kEditor);
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    // Sets no onMentionCommand, so the keys are answered by the controller and not by Scene's
    // recorder.
    s.composer.setCallbacks({.onSend = [&s] { ++s.sent; }});
    // The second function offers no agents, which leaves the workspace's files and folders as the
    // only candidates.
    s.composer.replaceMentionController([&catalog](const QString& root) { return catalog.index(root); },
                                        [] { return QList<AgentProfile>(); });
    s.composer.setWorkspacePath(workspace.path());
    s.focusEditor();
    s.type("@sr");
    // Taken after the controller was replaced; a reference from before would point at the old one.
    FileMentionController& mentions = *s.composer.mentions();
    ASSERT_TRUE(mentions.isLoading());
    ASSERT_TRUE(s.composer.mentionMenuShown());

    // While the index loads there is nothing to accept, yet both keys are used up: Return does not
    // send and Tab does not insert a tab.
    s.key(Qt::Key_Return);
    s.key(Qt::Key_Tab);
    EXPECT_EQ(s.sent, 0) << "a half-typed mention is never sent";
    EXPECT_EQ(s.text(), "@sr");
    EXPECT_EQ(s.composer.draft(), "@sr");

    gate.release();
    ASSERT_TRUE(test::waitFor([&] { return !mentions.isLoading(); }));
    // Return picks from the ranked list, so the list must belong to the query as typed before the
    // key is pressed. "docs" has no r, which leaves src as the match.
    ASSERT_EQ(mentions.rankedForQuery(), "sr");
    s.key(Qt::Key_Return);
    // The whole token "@sr" is replaced, not added to. A folder ends in a slash and a space
    // follows, which makes six characters and puts the caret at 6, ready for more typing.
    EXPECT_EQ(s.text(), "@src/ ");
    EXPECT_EQ(s.composer.draft(), "@src/ ");
    EXPECT_EQ(s.cursor(), 6);
    EXPECT_EQ(s.sent, 0);
    EXPECT_FALSE(s.composer.mentionMenuShown());
}
