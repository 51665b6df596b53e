// The code editor on an offscreen window, driven with real key and mouse events: the text
// binding both ways, the caret report, colouring and recolouring, the gutter's numbers,
// width and clicks, the current-line band, and find with its chords.

#include "panes/files/FilesEditorController.h"
#include "panes/files/FilesGutter.h"
#include "panes/files/FilesTextForm.h"
#include "panes/files/FilesCodeEditing.h"
#include "support/EventLoopWait.h"
#include "support/ViewHarness.h"
#include "ui/kit/Palette.h"

#include <QKeyEvent>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Runs FilesEditorView in a QML scene: the Editor helper loads a text, sends events to the window,
// and the tests read the outcome from the bound text, the controller, the gutter and the text
// document's layout. Some results arrive only through the event loop, so those checks come after a
// settle or a waitFor. The plugin imports below link the static QML modules that the scenes import
// by name; the shots test in the same binary relies on them as well.
Q_IMPORT_QML_PLUGIN(Qv_FilesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_PanesPlugin)

using namespace qv;
using qv::test::ViewHarness;

namespace {

QString numbered(int lines)
{
    QStringList all;
    for (int i = 1; i <= lines; ++i)
        all << QStringLiteral("line %1").arg(i);
    return all.join(u'\n');
}

// The raw pointers belong to the scene that harness holds and stay null until load fills them.
// Tests wrap load in ASSERT_TRUE because they use the pointers unchecked afterwards.
struct Editor {
    explicit Editor(QSize size = QSize(600, 400)) : harness(size) {}

    // `extra` is QML placed inside the editor's braces, to set its properties or declare new ones.
    // `wrapper` replaces the root item, with the word EDITOR marking where the editor goes. The
    // text is set as a property afterwards, so it needs no escaping as QML source.
    bool load(const QString& text, const QByteArray& extra = {}, const QByteArray& wrapper = {})
    {
        QByteArray qml = "import QtQuick\nimport Qv.Kit\nimport Qv.Files\n";
        // The handler writes the edited text back to the property, which closes the two-way
        // binding as an owner of the view would. `edits` counts those calls, letting a test tell
        // an edit from a text that came in through the binding.
        const QByteArray editor = "FilesEditorView { id: editor; objectName: \"editor\"; anchors.fill: parent; "
                                  "property int edits: 0; onTextEdited: (t) => { edits += 1; text = t } "
                                  + extra + " }";
        qml += wrapper.isEmpty() ? "Item { width: " + QByteArray::number(harness.window()->width())
                                       + "; height: " + QByteArray::number(harness.window()->height()) + "\n"
                                       + editor + "\n}"
                                 : QByteArray(wrapper).replace("EDITOR", editor);
        if (!harness.load(qml))
            return false;
        view = qobject_cast<QQuickItem*>(harness.find(QStringLiteral("editor")));
        if (!view)
            return false;
        view->setProperty("text", text);
        controller = qobject_cast<FilesEditorController*>(view->property("controller").value<QObject*>());
        textArea = qobject_cast<QQuickItem*>(view->property("textArea").value<QObject*>());
        gutter = qobject_cast<FilesGutter*>(view->property("gutter").value<QObject*>());
        // The window passes keys to the item with active focus, so the text area must have it
        // before a test types.
        harness.window()->requestActivate();
        textArea->forceActiveFocus();
        harness.settle(20);
        return controller && textArea && gutter;
    }

    // Events go to the window, not to the text area, so shortcuts and focus decide who gets them
    // just as in use. `text` is what a text item inserts; the key code alone says only which key
    // it was.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(harness.window(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(harness.window(), &release);
        harness.settle();
    }
    void type(const QString& text)
    {
        // Qt's codes for letters are those of the capitals, so 'a' is sent with the code of Key_A
        // while the event's text stays "a".
        for (QChar c : text)
            key(c.toUpper().unicode(), Qt::NoModifier, QString(c));
    }
    // Equal offsets place the caret; different ones select the range from start up to, but not
    // including, end.
    void select(int start, int end)
    {
        QMetaObject::invokeMethod(textArea, "select", Q_ARG(int, start), Q_ARG(int, end));
        harness.settle();
    }
    int selectionStart() const { return textArea->property("selectionStart").toInt(); }
    int selectionEnd() const { return textArea->property("selectionEnd").toInt(); }
    QTextDocument* document() const { return controller->document(); }
    // The foreground the highlighter gave the character at `position`; none when plain.
    std::optional<QColor> colourAt(int position) const
    {
        // The highlighter's colours live in the block's layout, not in the document's own
        // character formats. Ranges there count from the block's start, so the position is made
        // relative first: position 9 in a block starting at 8 is 1. A range's end is exclusive.
        const QTextBlock block = document()->findBlock(position);
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (position - block.position() >= range.start && position - block.position() < range.start + range.length)
                return range.format.foreground().color();
        return std::nullopt;
    }

    ViewHarness harness;
    QQuickItem* view = nullptr;
    FilesEditorController* controller = nullptr;
    QQuickItem* textArea = nullptr;
    FilesGutter* gutter = nullptr;
};

QColor rgb(RGB8 c)
{
    return QColor(c.r, c.g, c.b);
}

} // namespace

TEST(FilesEditorView, TypingUpdatesTheBindingOncePerKeyAndReportsTheCaret)
{
    Editor e;
    ASSERT_TRUE(e.load(QStringLiteral("one\ntwo\n\nfour"), "language: \"swift\""));
    // The SIGNAL form looks the signal up by name, which is needed because `view` is only known
    // here as a QQuickItem.
    QSignalSpy carets(e.view, SIGNAL(caretChanged(int,int,int)));
    e.select(8, 8); // the empty third line
    e.type(QStringLiteral("let "));
    EXPECT_EQ(e.view->property("edits").toInt(), 4) << "one binding update per key";
    EXPECT_EQ(e.view->property("text").toString(), QStringLiteral("one\ntwo\nlet \nfour"));
    // Four keys typed at offset 8 leave the caret at 12, and as the line starts at 8 that is
    // column 5.
    ASSERT_TRUE(qv::test::waitFor([&] { return e.controller->caretColumn() == 5; }));
    EXPECT_EQ(e.controller->caretLine(), 3);
    EXPECT_EQ(carets.last().at(0).toInt(), 3);
    EXPECT_EQ(carets.last().at(1).toInt(), 5);
    // The typed keyword is coloured once the text is tokenized again.
    ASSERT_TRUE(qv::test::waitFor([&] { return e.colourAt(9).has_value(); }));
    EXPECT_EQ(*e.colourAt(9), rgb(Palette::dark().code.keyword));
}

TEST(FilesEditorView, TheBoundTextComesInWithoutEchoAndTheSameTextKeepsTheSelection)
{
    Editor e;
    ASSERT_TRUE(e.load(QStringLiteral("alpha\nbeta\n")));
    e.select(2, 4);
    // An equal text must leave the document alone, since putting it in again would lose the
    // selection from 2 to 4.
    e.view->setProperty("text", QStringLiteral("alpha\nbeta\n"));
    e.harness.settle();
    EXPECT_EQ(e.selectionStart(), 2);
    EXPECT_EQ(e.selectionEnd(), 4);

    // The spy is made after load, so it sees only what the new text causes.
    QSignalSpy edited(e.controller, &FilesEditorController::textEdited);
    e.view->setProperty("text", QStringLiteral("gamma\n"));
    e.harness.settle(10);
    EXPECT_EQ(FilesCodeEditing::text(*e.document()), QStringLiteral("gamma\n"));
    EXPECT_TRUE(edited.isEmpty()) << "a text from the binding is not sent back to it";
    EXPECT_EQ(e.view->property("edits").toInt(), 0);
}

TEST(FilesEditorView, ALargeTextGoesInSliceBySliceAndOnlyThenTakesEdits)
{
    // Lines of mixed width, a break-like character that needs a stand-in, and no final break.
    QString large;
    // Grows past three times the limit for a text taken in whole, so slices are certain. The run
    // of x's cycles through 0, 9, 18 and on to 54 characters, which varies the line width.
    for (int i = 0; large.size() < 3 * FilesEditorController::kWholeTextLimit; ++i)
        large += QStringLiteral("row %1 %2\n").arg(i).arg(QString(i % 7 * 9, u'x'));
    large += QStringLiteral("last \u2029 line");
    Editor e;
    ASSERT_TRUE(e.load(QStringLiteral("small\n")));
    QSignalSpy edited(e.controller, &FilesEditorController::textEdited);
    e.view->setProperty("text", large);
    // The first lines are in at once; the editor takes no keys until the rest is.
    ASSERT_TRUE(e.controller->isLoading());
    const qsizetype first = FilesCodeEditing::text(*e.document()).size();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, large.size());
    EXPECT_TRUE(large.startsWith(FilesCodeEditing::text(*e.document())));
    EXPECT_TRUE(e.textArea->property("readOnly").toBool());
    e.key(Qt::Key_Return);
    EXPECT_TRUE(edited.isEmpty());

    // A new text while slices are still going in replaces the old one's slices.
    const QString replacement = large.left(large.size() / 2) + QStringLiteral("tail\n") + large;
    e.view->setProperty("text", replacement);
    ASSERT_TRUE(qv::test::waitFor([&] { return !e.controller->isLoading(); }));
    EXPECT_EQ(FilesCodeEditing::text(*e.document()), replacement);
    EXPECT_FALSE(e.textArea->property("readOnly").toBool());
    EXPECT_TRUE(edited.isEmpty()) << "text going in is not sent back as an edit";
    EXPECT_EQ(e.selectionStart(), 0) << "the caret stays at the start while the slices go in";
    EXPECT_FALSE(e.document()->isUndoAvailable()) << "loading leaves nothing to undo";

    // Typed at the very end: the binding gets the whole text with the key in it.
    e.select(int(replacement.size()), int(replacement.size()));
    e.type(QStringLiteral("z"));
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited.last().at(0).toString(), replacement + QStringLiteral("z"));
    // Undo takes back the typed key and nothing more. If loading had left undo steps, the text
    // could shrink below the replacement.
    e.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(FilesCodeEditing::text(*e.document()), replacement);
}

TEST(FilesEditorView, TabShiftTabAndReturnEditThroughTheKeysAndUndoInOneStep)
{
    Editor e;
    ASSERT_TRUE(e.load(QStringLiteral("if x {\nfoo\nbar"), "indentWidth: 2"));
    // Offset 6 is just after the brace, so Return also adds one indent level, two spaces at this
    // indentWidth.
    e.select(6, 6);
    e.key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(e.view->property("text").toString(), QStringLiteral("if x {\n  \nfoo\nbar"));
    // After Return, "foo" starts at 10 and "bar" ends at 17. Tab adds two spaces to each line, so
    // the end moves by 4 to 21, while the start stays at 10 and takes in the new indent.
    e.select(10, 17); // foo and bar
    e.key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_EQ(e.view->property("text").toString(), QStringLiteral("if x {\n  \n  foo\n  bar"));
    EXPECT_EQ(e.selectionStart(), 10);
    EXPECT_EQ(e.selectionEnd(), 21);
    // Qt reports Shift+Tab as its own key, Key_Backtab, so sending Key_Tab with Shift would not be
    // the same event.
    e.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(e.view->property("text").toString(), QStringLiteral("if x {\n  \nfoo\nbar"));
    // One undo gives both lines their indent back, so the change to several lines is a single
    // step.
    e.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.view->property("text").toString(), QStringLiteral("if x {\n  \n  foo\n  bar"));
    EXPECT_TRUE(e.textArea->hasActiveFocus()) << "Tab stays in the editor";
}

// The text document takes U+2029 and its frame marks U+FDD0 and U+FDD1 as breaks; a file
// holding them goes through the editor and back to disk byte for byte, whatever is typed or
// indented around them, and the offsets the caret and edits use stay those of the text.
TEST(FilesEditorView, BreakLikeCharactersSurviveEditingByteForByte)
{
    // The literals are split because a hex escape runs on through any hex digit: joined up, \xA9
    // followed by b would be read as one number. The bytes are U+2029, U+FDD0, U+FDD1 and U+FDD2
    // in UTF-8. U+FDD2 is the next code after the two frame marks.
    const QByteArray bytes = "a\xE2\x80\xA9" "b\r\n\xEF\xB7\x90" "c\xEF\xB7\x91" "d\r\n\xEF\xB7\x92" "e";
    const auto decoded = FilesTextForm::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->form.encode(decoded->text), bytes) << "the text form alone keeps them";

    Editor e;
    ASSERT_TRUE(e.load(decoded->text, "indentWidth: 2"));
    EXPECT_EQ(e.document()->blockCount(), 3) << "only the two line feeds break lines";
    e.select(2, 2); // after U+2029
    e.type(QStringLiteral("x"));
    // With the x typed, the second line starts at 5 and offset 11 lies inside the third, before
    // its "e". Tab indents both lines in full all the same.
    e.select(5, 11); // the second and third lines
    e.key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    const QString expected = QStringLiteral("a\u2029xb\n  \uFDD0c\uFDD1d\n  \uFDD2e");
    EXPECT_EQ(e.view->property("text").toString(), expected);
    // The text holds plain line feeds; encode restores the CRLF that decode recorded in the form.
    EXPECT_EQ(decoded->form.encode(e.view->property("text").toString()),
              QByteArray("a\xE2\x80\xA9xb\r\n  \xEF\xB7\x90" "c\xEF\xB7\x91" "d\r\n  \xEF\xB7\x92" "e"));
    e.key(Qt::Key_Z, Qt::ControlModifier);
    // Only the indent is undone. The x typed earlier was a separate step and stays.
    EXPECT_EQ(e.view->property("text").toString(), QStringLiteral("a\u2029xb\n\uFDD0c\uFDD1d\n\uFDD2e"));

    e.view->setProperty("text", QStringLiteral("\u2029"));
    e.harness.settle();
    EXPECT_EQ(FilesCodeEditing::text(*e.document()), QStringLiteral("\u2029")) << "a new text, new stand-ins";
}

TEST(FilesEditorView, APaletteSwitchRecoloursTheTextBandSelectionAndGutter)
{
    Editor e;
    // `light` is declared on the view so that the theme is bound to it, and setting that one
    // property later switches the palette.
    ASSERT_TRUE(e.load(QStringLiteral("let x = 1\n"),
                       "language: \"swift\"; property bool light: false; theme: light ? Theme.light : Theme.dark"));
    ASSERT_TRUE(qv::test::waitFor([&] { return e.colourAt(0).has_value(); }));
    EXPECT_EQ(*e.colourAt(0), rgb(Palette::dark().code.keyword));
    const QColor darkBand = e.controller->currentLineFill();

    e.view->setProperty("light", true);
    e.harness.settle(10);
    EXPECT_EQ(*e.colourAt(0), rgb(Palette::light().code.keyword));
    EXPECT_EQ(e.controller->plainColor(), rgb(Palette::light().code.plain));
    EXPECT_NE(e.controller->currentLineFill(), darkBand);
    EXPECT_EQ(e.controller->gutterNumberColor(), rgb(Palette::light().code.gutter));
    // QColor::rgb() leaves out alpha, so this compares red, green and blue only.
    EXPECT_EQ(e.textArea->property("selectionColor").value<QColor>().rgb(), Palette::light().accent.rgb());
}

TEST(FilesEditorView, GutterWidthFollowsTheDigitsOfTheLineCountUpToAThird)
{
    Editor e;
    ASSERT_TRUE(e.load(numbered(9)));
    const double nine = e.gutter->width();
    e.view->setProperty("text", numbered(10));
    e.harness.settle();
    // Space for two digits is the minimum, so going from 9 to 10 lines doesn't move the text.
    EXPECT_EQ(e.gutter->width(), nine) << "two digits either way";
    e.view->setProperty("text", numbered(100));
    e.harness.settle();
    const double digit = QFontMetricsF(e.gutter->numberFont()).horizontalAdvance(u'0');
    // 100 lines need a third digit, which adds the advance of one "0". The tolerance of 1 allows
    // for rounding.
    EXPECT_NEAR(e.gutter->width() - nine, digit, 1.0) << "one digit wider";

    Editor narrow(QSize(60, 300));
    ASSERT_TRUE(narrow.load(numbered(1000)));
    // The window is 60 wide, so a third is 20, and the four digits of 1000 may not push the gutter
    // past it.
    EXPECT_LE(narrow.gutter->width(), 20.0) << "never over a third";
}

TEST(FilesEditorView, GutterFontIsTheEditorSizeLessOneAndAHalfAtLeastNine)
{
    // Size less 1.5, but not under 9: 12 gives 10.5, while 10 would give 8.5 and is raised to 9.
    const std::pair<double, double> rows[] = {{12, 10.5}, {13, 11.5}, {10, 9}, {8, 9}};
    Editor e;
    ASSERT_TRUE(e.load(QStringLiteral("x")));
    for (const auto& [editor, gutter] : rows) {
        e.view->setProperty("fontSize", editor);
        EXPECT_DOUBLE_EQ(e.controller->gutterFontSize(), gutter) << editor;
    }
}

TEST(FilesEditorView, AClickOnALineNumberSelectsThatLineAndFocusesTheText)
{
    Editor e;
    ASSERT_TRUE(e.load(numbered(12)));
    // Focus is moved away from the text first; otherwise the last check would pass without the
    // click doing anything.
    e.gutter->forceActiveFocus();
    EXPECT_FALSE(e.textArea->hasActiveFocus());
    const auto numbers = e.gutter->visibleNumbers();
    ASSERT_GE(numbers.size(), 12);
    EXPECT_EQ(numbers[6].line, 7);
    // The number's y is in gutter coordinates and the click needs the window's, hence mapToScene.
    // The extra 4 aims inside the row instead of at its edge.
    const QPointF at = e.gutter->mapToScene(QPointF(e.gutter->width() / 2, numbers[6].y + 4));
    e.harness.click(at.toPoint());
    const QString text = numbered(12);
    const int start = int(text.indexOf(QStringLiteral("line 7")));
    EXPECT_EQ(e.selectionStart(), start);
    EXPECT_EQ(e.selectionEnd(), start + 7) << "the whole line with its break";
    EXPECT_TRUE(e.textArea->hasActiveFocus());
}

TEST(FilesEditorView, WrappedRowsCarryNoNumberAndTheBandCoversThemAll)
{
    Editor e(QSize(300, 300));
    // 60 words of 5 characters make a 300-character line, far too long for one row in a window 300
    // wide. The break after "end" opens a fourth, empty line.
    const QString text = QStringLiteral("short\n") + QStringLiteral("word ").repeated(60) + QStringLiteral("\nend\n");
    ASSERT_TRUE(e.load(text, "wrapsLines: true"));
    QList<qsizetype> lines;
    for (const auto& number : e.gutter->visibleNumbers())
        lines << number.line;
    EXPECT_EQ(lines, (QList<qsizetype>{1, 2, 3})) << "one number per line, none for the empty one after the last break";

    e.select(10, 10); // inside the long line
    const QTextBlock block = e.document()->findBlock(10);
    ASSERT_GT(block.layout()->lineCount(), 2);
    EXPECT_TRUE(e.controller->bandVisible());
    // The band is measured against the block's full layout height, all of its wrapped rows, and
    // not just the row with the caret.
    EXPECT_NEAR(e.controller->bandHeight(), block.layout()->boundingRect().height(), 1.0);
    e.select(10, 12);
    EXPECT_FALSE(e.controller->bandVisible()) << "no band over a selection";

    // The rule that an empty last line has no number doesn't hold for an empty document: its only
    // line is numbered 1 and active.
    Editor empty;
    ASSERT_TRUE(empty.load(QString()));
    const auto numbers = empty.gutter->visibleNumbers();
    ASSERT_EQ(numbers.size(), 1);
    EXPECT_EQ(numbers[0].line, 1);
    EXPECT_TRUE(numbers[0].active);
}

TEST(FilesEditorView, FindWrapsBothWaysFromItsChords)
{
    Editor e;
    // "apple" starts at 0, 13 and 26, the three offsets the steps below move between.
    ASSERT_TRUE(e.load(QStringLiteral("apple\nbanana apple\ncherry apple\n")));
    QObject* find = e.controller->findModel();
    e.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(find->property("shown").toBool());
    QQuickItem* field = qobject_cast<QQuickItem*>(e.harness.find(QStringLiteral("findField")));
    ASSERT_TRUE(field && field->hasActiveFocus());
    e.type(QStringLiteral("apple"));
    EXPECT_EQ(find->property("matchCount").toInt(), 3);
    // Each typed letter searches again from where the selection starts, so the match at 0 grows
    // with the query instead of moving on to the next one.
    EXPECT_EQ(e.selectionStart(), 0);

    // Return in the find field steps forward, as Ctrl+Shift+G does. Adding Alt to that chord steps
    // backward.
    e.key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(e.selectionStart(), 13);
    e.key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.selectionStart(), 26);
    e.key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.selectionStart(), 0) << "wrapped to the top";
    e.key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(e.selectionStart(), 26) << "wrapped to the end";

    e.key(Qt::Key_Escape);
    EXPECT_FALSE(find->property("shown").toBool());
    EXPECT_TRUE(e.textArea->hasActiveFocus());
    // Use the selection: "banana" becomes the query, Next finds it.
    e.select(6, 12);
    e.key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(find->property("query").toString(), QStringLiteral("banana"));
}

TEST(FilesEditorView, FindChordsDoNothingWhileAnotherPaneHasTheFocus)
{
    Editor e;
    const QByteArray wrapper = "Item { width: 600; height: 400\n"
                               "  Item { width: 300; height: 400; EDITOR }\n"
                               "  Item { id: term; objectName: \"terminal\"; x: 300; width: 300; height: 400; "
                               "focus: true; property int keys: 0; Keys.onPressed: (event) => { keys += 1; event.accepted = true } }\n"
                               "}";
    ASSERT_TRUE(e.load(QStringLiteral("apple apple"), {}, wrapper));
    QQuickItem* terminal = qobject_cast<QQuickItem*>(e.harness.find(QStringLiteral("terminal")));
    ASSERT_TRUE(terminal);
    // load gave focus to the text area, so it has to be moved over here.
    terminal->forceActiveFocus();
    // A real selection, so that Ctrl+Shift+E would have "apple" to take as the query if the editor
    // answered it.
    e.select(0, 5);
    QObject* find = e.controller->findModel();
    e.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    e.key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    e.key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(find->property("shown").toBool());
    EXPECT_EQ(find->property("query").toString(), QString());
    EXPECT_EQ(e.selectionStart(), 0);
    EXPECT_EQ(terminal->property("keys").toInt(), 3) << "every chord reached the focused pane";
}
