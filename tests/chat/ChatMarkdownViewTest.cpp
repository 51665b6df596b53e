// The markdown view on screen: every block kind in one answer, a long code line that wraps,
// a link that goes through the opener, the copy button's "Copied", and the three media cards
// with long titles (a local image preview, a remote image from a private address waiting
// for "Load preview", a video and a file). Pictures, dark and light, go to <build>/view-shots/ to be looked at.
#include "chat/ChatMediaActions.h"
#include "ui/kit/Formatting.h"

#include "support/EventLoopWait.h"
#include "support/ViewHarness.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// These tests load small QML scenes through a ViewHarness, let them settle, then find items by
// object name and check their text, geometry and clicks. Scene wires the view to fake actions and
// gives it no viewport, while PagedScene moves the view and tells it which part is in sight. The
// preview loader works asynchronously, so image states are waited for before anything that depends
// on them is read. The plugin imports link the Qv modules into the test binary, and the `import
// Qv.Kit` and `import Qv.Chat` lines in the scenes need them.
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)
Q_IMPORT_QML_PLUGIN(Qv_ChatPlugin)

using namespace qv;
using qv::test::ViewHarness;
using qv::test::scaleSuffix;
using qv::test::centre;

namespace {

class RecordingOpener : public ChatUrlOpener {
public:
    void open(const QUrl& url) override { opened << url; }
    QList<QUrl> opened;
};

// Answers as a user who cancels, so nothing in these tests is written to disk through a save.
class NoChooser : public SaveLocationChooser {
public:
    void chooseSaveLocation(const QString&, Completion done) override { done(std::nullopt); }
};

// Walks the tree depth first, so the results follow the order in which the children are listed,
// and the tests rely on that when they index them. isVisible() is the effective visibility, which
// leaves out items under a hidden parent; an item with opacity 0 still counts as visible. An empty
// result combined with .value(0) gives a null pointer.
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

// The counts in the first test come from this text. The local path and the .png address give two
// previews, the .mp4 and .pdf addresses give two kind icons, and the four together give four
// titles. The number sign occurs in heading markers only, which lets the test check that none is
// left on screen.
QString answerWith(const QString& imagePath)
{
    return QStringLiteral(
               "# Build report\n"
               "The build **passed** with *one* warning in `src/chat/ChatMediaScan.cpp`; ~~two~~ none failed. "
               "See [the build log](https://ci.example.com/runs/42) for the details, and note that "
               "<b>tags</b> show as written.\n"
               "## Steps\n"
               "7. Configure\n"
               "8. Compile with a rather long explanation that has to wrap onto a second line of the view\n"
               "- loose item\n"
               "> Quoted from the agent's notes, which also wrap when they run longer than the width allows.\n"
               "---\n"
               "```cpp\n"
               "int main() { return std::accumulate(values.begin(), values.end(), 0, [](int a, int b) { return a + b; }); }\n"
               "    // indented\n"
               "```\n"
               "Screens:\n\n")
        + imagePath
        + QStringLiteral("\n\n"
                         "https://images.example.com/very/long/path/of/a/screenshot-with-an-extraordinarily-long-name-that-never-ends-and-keeps-going-past-the-toolbar.png\n\n"
                         "https://media.example.com/clips/a-rather-long-recording-of-the-whole-session-from-start-to-finish.mp4\n\n"
                         "https://files.example.com/exports/quarterly-report-with-all-appendices-and-annexes-and-the-reviewers-comments-final-v3.pdf\n");
}

struct Scene {
    // Members are built in this order, so the opener, the chooser and the loader exist before
    // `actions` takes their addresses, and `actions` exists before the constructor body hands it
    // to the QML. Keep `actions` below the three it points to.
    ViewHarness harness;
    RecordingOpener opener;
    NoChooser chooser;
    // Every name resolves to a private address, so remote images wait for "Load preview"
    // and nothing leaves the machine.
    ChatPreviewLoader loader{[](const QString&) { return QList<QHostAddress>{QHostAddress(QStringLiteral("10.0.0.7"))}; }};
    ChatMediaActions actions{&opener, &chooser, &loader};
    // Fatal gtest assertions cannot be used in a constructor, so the outcome is kept here and each
    // test asserts it first.
    bool loaded = false;

    Scene(QSize size, const char* theme, const QString& text) : harness(size)
    {
        QVariantMap initial;
        initial.insert(QStringLiteral("actions"), QVariant::fromValue(&actions));
        initial.insert(QStringLiteral("answer"), text);
        // The theme name is spliced into the source as a property of Theme, so it has to be a
        // valid member name such as dark or light. The answer goes in as an initial property
        // instead, which spares escaping its quotes, backticks and line breaks.
        const QByteArray qml = QByteArray(R"(
import QtQuick
import Qv.Kit
import Qv.Chat
Rectangle {
    id: scene
    required property ChatMediaActions actions
    required property string answer
    property ThemePalette theme: Theme.)") + theme + R"(
    color: theme.background
    ChatMarkdownView {
        objectName: "view"
        x: 16; y: 16
        width: scene.width - 32
        text: scene.answer
        theme: scene.theme
        actions: scene.actions
    }
}
)";
        loaded = harness.load(qml, initial, true);
    }
};

// Hue runs across and brightness runs down, which makes a wrong crop or scale easy to see in the
// pictures. Multiplying before dividing keeps the integer steps: x = 240 gives hue 240 * 300 / 480
// = 150, and y = 150 gives brightness 120 + 50 = 170.
QImage testImage()
{
    QImage image(480, 300, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor::fromHsv((x * 300 / image.width()) % 360, 160, 120 + y * 100 / image.height()));
    }
    return image;
}

} // namespace

TEST(ChatMarkdownView, DrawsEveryBlockKindAndRoutesLinksAndCopies)
{
    QTemporaryDir dir;
    // The long file name is what makes the title of the local image too wide for its line, as the
    // long addresses do for the other three.
    const QString imagePath = dir.filePath(QStringLiteral("screenshot-of-the-settings-window-after-the-change-to-the-default-appearance-and-the-new-sidebar.png"));
    ASSERT_TRUE(testImage().save(imagePath));

    for (const char* theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        // A new scene for each theme starts with an empty opener, so the exact list of opened
        // addresses holds in both rounds.
        Scene s(QSize(560, 1500), theme, answerWith(imagePath));
        ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
        s.harness.settle(50);
        QQuickItem* root = s.harness.root();

        // Local image decoded off the main thread; the remote one waits for the click.
        const QList<QQuickItem*> previews = findItems(root, QStringLiteral("previewImage"));
        // Fatal, because both entries are indexed below. The local image comes first since it
        // stands first in the answer.
        ASSERT_EQ(previews.size(), 2);
        ASSERT_TRUE(qv::test::waitFor([&] { return previews[0]->property("status").toString() == u"ready"; }, 5000));
        ASSERT_TRUE(qv::test::waitFor([&] { return previews[1]->property("status").toString() == u"blocked"; }, 5000));
        s.harness.settle(20);
        EXPECT_EQ(findItems(root, QStringLiteral("loadPreviewButton")).size(), 1);
        EXPECT_LE(previews[0]->height(), 320);

        // Titles stay on one line, shortened in the middle; video and file show their icon.
        const QList<QQuickItem*> titles = findItems(root, QStringLiteral("mediaTitle"));
        ASSERT_EQ(titles.size(), 4);
        for (QQuickItem* title : titles)
            EXPECT_TRUE(title->property("truncated").toBool()) << title->property("text").toString().toStdString();
        EXPECT_EQ(findItems(root, QStringLiteral("kindIcon")).size(), 2);

        // A long code line wraps inside the block.
        QQuickItem* code = findItems(root, QStringLiteral("codeText")).value(0);
        ASSERT_TRUE(code);
        // The fenced code has two lines of its own, so a count above two can only come from
        // wrapping.
        EXPECT_GT(code->property("lineCount").toInt(), 2);

        // The link in the text goes to the opener.
        QQuickItem* text = findItems(root, QStringLiteral("markdownText")).value(0);
        ASSERT_TRUE(text);
        // The index found in this text is used below as a cursor position, which works because the
        // property holds the displayed characters and not markup.
        const QString plain = text->property("text").toString();
        const int at = plain.indexOf(QStringLiteral("the build log"));
        ASSERT_GE(at, 0);
        QRectF rect;
        // positionToRectangle is called by name, since the class behind a QML TextEdit is not
        // public C++ API. Three characters in is the gap after "the", well inside the link, and
        // the rectangle is in the item's own coordinates, so it is mapped to the scene before the
        // click.
        QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, at + 3));
        s.harness.click(text->mapToScene(rect.center()).toPoint());
        s.harness.settle(20);
        EXPECT_EQ(s.opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://ci.example.com/runs/42"))});
        EXPECT_FALSE(plain.contains(QLatin1Char('#')));
        EXPECT_TRUE(plain.contains(QStringLiteral("<b>tags</b>")));

        // Clicking the copy button copies the code and shows "Copied".
        QQuickItem* copyButton = findItems(root, QStringLiteral("copyButton")).value(0);
        ASSERT_TRUE(copyButton);
        // The button is hidden by opacity alone, which is why findItems returns it before the
        // pointer is over it. The pointer has to move there first for the button to show.
        EXPECT_EQ(copyButton->opacity(), 0);
        s.harness.moveMouse(centre(copyButton));
        s.harness.settle(20);
        EXPECT_EQ(copyButton->opacity(), 1);
        s.harness.click(centre(copyButton));
        s.harness.settle(20);
        EXPECT_EQ(findItems(root, QStringLiteral("copyText")).value(0)->property("text").toString(), QStringLiteral("Copied"));
        // The copied code keeps the leading spaces of its last line and leaves out the line break
        // before the closing fence.
        EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("    // indented")));
        // This point lies in the margin left of and above the view, which starts at 16, 16, so no
        // part of the view is hovered any more.
        s.harness.moveMouse(QPoint(2, 2));
        s.harness.settle(20);
        EXPECT_EQ(copyButton->opacity(), 1) << "Copied stays visible after the pointer leaves";

        s.harness.saveShot(QStringLiteral("chat-markdown-%1%2").arg(QString::fromUtf8(theme), scaleSuffix()));
    }
}

TEST(ChatMarkdownView, AnAddressThatDoesNotOpenAtOnceIsShownWholeAndACancelOpensNothing)
{
    RecordingOpener opener;
    NoChooser chooser;
    // No loader is passed because this scene shows dialogs only and loads no preview.
    ChatMediaActions actions(&opener, &chooser, nullptr);
    for (const char* theme : {"dark", "light"}) {
        ViewHarness harness(QSize(560, 320));
        QVariantMap initial;
        initial.insert(QStringLiteral("actions"), QVariant::fromValue(&actions));
        const QByteArray qml = QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Qv.Kit
import Qv.Chat
Rectangle {
    id: scene
    required property ChatMediaActions actions
    width: 560; height: 320
    color: Theme.)") + theme + R"(.background
    ChatMediaDialogs { actions: scene.actions; theme: Theme.)" + theme + R"( }
}
)";
        ASSERT_TRUE(harness.load(qml, initial, true)) << harness.errors().toStdString();
        // The query and the fragment are there to show that the dialog drops no part of the
        // address.
        const QString address = QStringLiteral("smb://fileserver.internal/share/projects/secret/x.png?user=admin#frag");
        actions.open(QUrl(address));
        harness.settle(50);
        // A Qt Quick Controls dialog is a QObject but not a QQuickItem, so it is looked up through
        // the harness rather than by walking child items.
        QObject* dialog = harness.find(QStringLiteral("openAddressDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->property("visible").toBool());
        QObject* shown = harness.find(QStringLiteral("pendingAddress"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->property("text").toString(), address);
        harness.saveShot(QStringLiteral("chat-open-address-%1%2").arg(QString::fromUtf8(theme), scaleSuffix()));
        // Rejecting the dialog has to reach the actions object as a cancel. The opener is shared
        // by both rounds, so its list must still be empty after the second one.
        QMetaObject::invokeMethod(dialog, "reject");
        harness.settle(50);
        EXPECT_FALSE(actions.confirming());
        EXPECT_TRUE(opener.opened.isEmpty());
    }
}

namespace {

// A view of `answer` that sees only the window's height from `top` on, as in a transcript.
struct PagedScene {
    ViewHarness harness;
    bool loaded = false;

    PagedScene(QSize size, const QString& answer) : harness(size)
    {
        // One `scroll` value both moves the view up and tells it where the window begins. The two
        // must agree, or the view would fill a different part from the one the window shows.
        loaded = harness.load(R"(
import QtQuick
import Qv.Kit
import Qv.Chat
Rectangle {
    id: scene
    required property string answer
    property real scroll: 0
    color: Theme.dark.background
    ChatMarkdownView {
        objectName: "view"
        width: scene.width
        y: -scene.scroll
        text: scene.answer
        theme: Theme.dark
        viewportTop: scene.scroll
        viewportHeight: scene.height
    }
}
)", {{QStringLiteral("answer"), answer}}, true);
    }
};

QString logLines(int from, int count)
{
    QString out;
    for (int line = from; line < from + count; ++line)
        out += QStringLiteral("2026-12-19T17:%1 INFO **not bold** [worker-%2] request served in %3 ms\n")
                   .arg(line % 60, 2, 10, QLatin1Char('0'))
                   .arg(line % 7)
                   .arg(line);
    return out;
}

// Expects an item with a textDocument property, as a TextEdit has, and passes a null item through
// as null so that the caller can assert on it. The document still belongs to the item.
QTextDocument* documentOf(QQuickItem* textEdit)
{
    return textEdit ? textEdit->property("textDocument").value<QQuickTextDocument*>()->textDocument() : nullptr;
}

} // namespace

TEST(ChatMarkdownView, AHugeBlockIsPlainTextWithItsSizeAndDrawsOnlyTheLinesInSight)
{
    const QString log = logLines(0, 12'000);
    const QString answer = QStringLiteral("Intro with **bold**.\n\n```log\n") + log + QStringLiteral("```\nAfter the log.\n");
    PagedScene s(QSize(640, 600), answer);
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    s.harness.settle(30);
    QQuickItem* root = s.harness.root();

    QQuickItem* block = findItems(root, QStringLiteral("largeTextBlock")).value(0);
    ASSERT_TRUE(block);
    EXPECT_TRUE(findItems(root, QStringLiteral("codeText")).isEmpty()) << "no code view lays the log out";
    const QString label = findItems(block, QStringLiteral("codeLanguage")).value(0)->property("text").toString();
    // The size is that of the code in UTF-8 bytes, not in characters. The last line break belongs
    // to the closing fence, so it is chopped off here and again in the clipboard check.
    EXPECT_EQ(label, QStringLiteral("log · ") + byteCountText(log.chopped(1).toUtf8().size()));

    // The block is as tall as all its lines, but draws only those near the window, as written
    // (no Markdown inline styles), however far it is scrolled.
    QQuickItem* page = findItems(block, QStringLiteral("largeTextPage")).value(0);
    ASSERT_TRUE(page);
    const double lineHeight = block->property("lineHeight").toDouble();
    EXPECT_GT(block->height(), 12'000 * lineHeight);
    // The start, the middle and the far end of the block. The intro stands above the block, so at
    // the last position the block's bottom lies at 600 plus its offset in the view, and the window
    // still ends inside the log.
    for (const double top : {0.0, block->height() / 2, block->height() - 600}) {
        root->setProperty("scroll", top);
        s.harness.settle(10);
        const QStringList drawn = page->property("text").toString().split(u'\n');
        // Allows the lines that fit the window, 40 more on either side and two for partly shown
        // lines. With a line height of 20 that is 30 + 80 + 2 = 112, against 12,000 in the log.
        EXPECT_LE(drawn.size(), 600 / lineHeight + 2 * 40 + 2);
        // The drawn lines cover the window, and the first of them is the line of its place.
        const double pageTop = page->mapToItem(root, QPointF()).y();
        // The page must begin at or above the window's top. When the block itself starts lower, as
        // at scroll 0, it may begin where the block's first line does, 36 below the block's top,
        // with 1 for rounding.
        EXPECT_LE(pageTop, std::max(0.0, block->mapToItem(root, QPointF()).y() + 26 + 10 + 1));
        EXPECT_GE(pageTop + drawn.size() * lineHeight, 600.0);
        const int firstDrawn = int(std::lround((page->y() - 10) / lineHeight));
        EXPECT_TRUE(drawn.first().startsWith(logLines(firstDrawn, 1).left(30))) << drawn.first().toStdString();
        EXPECT_TRUE(drawn.first().contains(QStringLiteral("**not bold**")));
    }

    // Copy takes the whole text.
    QQuickItem* copyButton = findItems(block, QStringLiteral("copyButton")).value(0);
    ASSERT_TRUE(copyButton);
    // The button sits with the block near the start of the answer, so the view goes back there
    // before the pointer can reach it.
    root->setProperty("scroll", 0);
    s.harness.settle(10);
    s.harness.moveMouse(centre(copyButton));
    s.harness.settle(20);
    s.harness.click(centre(copyButton));
    s.harness.settle(20);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), log.chopped(1));
}

TEST(ChatMarkdownView, AStreamingAnswerRewritesOnlyItsTailAndEndsAsAFreshRender)
{
    // The parts mix block kinds with an emoji, a combining accent and Japanese text, since the
    // deltas are cut by UTF-16 unit and take no notice of characters or Markdown markers.
    QString answer;
    for (int i = 0; i < 40; ++i)
        answer += QStringLiteral("## Part %1 🚀\n\nSome **prose** with `code`, e\u0301 and 日本語.\nA soft break.\n\n"
                                 "- item one\n- item [two](https://example.com/%1)\n\n> quoted %1\n---\n")
                      .arg(i);
    PagedScene s(QSize(640, 4000), QString());
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    QQuickItem* root = s.harness.root();

    // Deltas of about 200 characters: after the first, no delta rewrites the document from its
    // start, so what was laid out stays laid out.
    QTextDocument* document = nullptr;
    QList<int> positions;
    for (qsizetype at = 0; at < answer.size();) {
        // Steps vary between 150 and 246 but are the same on each run: the cuts fall at 150, then
        // 150 + 203 = 353, then 353 + 212 = 565. The minimum makes the last delta end exactly at
        // the end of the answer, which also ends the loop.
        at = std::min(answer.size(), at + 150 + at % 97);
        root->setProperty("answer", answer.first(at));
        s.harness.settle(0);
        QTextDocument* now = documentOf(findItems(root, QStringLiteral("markdownText")).value(0));
        ASSERT_TRUE(now);
        // The connection is made after a delta has been applied, so the first write to a document
        // is not recorded. If the view swaps in another document, that one is followed from then
        // on.
        if (now != document) {
            document = now;
            QObject::connect(document, &QTextDocument::contentsChange, document,
                             [&positions](int position, int, int) { positions << position; });
        }
    }
    // Guards the loop below from passing with little to check. A view that built a new document
    // for each delta would record no changes and fail here.
    ASSERT_GT(positions.size(), 20);
    for (qsizetype i = 1; i < positions.size(); ++i)
        EXPECT_GT(positions[i], 0) << "delta " << i << " rewrote the document";

    PagedScene fresh(QSize(640, 4000), answer);
    ASSERT_TRUE(fresh.loaded);
    fresh.harness.settle(0);
    QTextDocument* whole = documentOf(findItems(fresh.harness.root(), QStringLiteral("markdownText")).value(0));
    ASSERT_TRUE(whole);
    // Comparing the HTML covers formats and block structure as well as the text, so a tail that
    // was patched differently from a full render shows up.
    EXPECT_EQ(document->toHtml().toStdString(), whole->toHtml().toStdString());
}

TEST(ChatMarkdownView, ALongAnswerMakesOnlyTheSegmentsNearThePartInSightAndStacksThemWithoutGaps)
{
    QString answer;
    for (int i = 0; i < 300; ++i)
        answer += QStringLiteral("## Section %1\n\nProse of section %1 with **bold**, `code` and 👍, long enough to wrap once "
                                 "or twice in a narrow view.\n\n```cpp\nint section = %1;\n```\n\n")
                      .arg(i);
    PagedScene s(QSize(640, 600), answer);
    ASSERT_TRUE(s.loaded) << s.harness.errors().toStdString();
    s.harness.settle(20);
    QQuickItem* root = s.harness.root();
    QQuickItem* view = s.harness.item("view");
    ASSERT_TRUE(view);
    const double total = view->implicitHeight();
    // The height has to account for all 300 sections, at more than 100 each, although only a few
    // of them are made at this point.
    EXPECT_GT(total, 300 * 100.0);

    // Jumps down twice and then back up, so segments are needed again above the last position.
    // `total` is read once, while the view's height may change as more segments are laid out.
    for (const double top : {0.0, total / 2, total - 600, total / 4}) {
        root->setProperty("scroll", top);
        s.harness.settle(10);
        QList<QQuickItem*> made = findItems(root, QStringLiteral("markdownText")) + findItems(root, QStringLiteral("codeBlock"));
        // The answer has 600 segments, a text and a code block for each section, so a view that
        // made them all would be ten times over this limit.
        EXPECT_LT(made.size(), 60) << "at " << top;
        // The made segments fill the window, one under the other 8 apart, each where its
        // section's text says.
        std::sort(made.begin(), made.end(), [root](QQuickItem* a, QQuickItem* b) {
            return a->mapToItem(root, QPointF()).y() < b->mapToItem(root, QPointF()).y();
        });
        ASSERT_FALSE(made.isEmpty());
        EXPECT_LE(made.first()->mapToItem(root, QPointF()).y(), 0.0);
        // The last segment must reach the window's bottom, or the end of the answer when less than
        // a window is left. The current height is used because it may differ from `total` by now.
        EXPECT_GE(made.last()->mapToItem(root, QPointF(0, made.last()->height())).y(),
                  std::min(600.0, view->implicitHeight() - top - 1));
        int lastSection = -1;
        for (qsizetype i = 0; i < made.size(); ++i) {
            if (i > 0) {
                // Measured from the bottom of one segment to the top of the next. A missing
                // segment would widen the gap and an overlap would make it negative.
                const double gap = made[i]->mapToItem(root, QPointF()).y()
                                   - made[i - 1]->mapToItem(root, QPointF(0, made[i - 1]->height())).y();
                EXPECT_NEAR(gap, 8.0, 0.5) << "at " << top << " segment " << i;
            }
            const QString text = made[i]->objectName() == u"codeBlock" ? made[i]->property("code").toString()
                                                                        : documentOf(made[i])->toPlainText();
            // The first number in either kind of segment is its section: "Section 12" and "int
            // section = 12;" both give 12. Text and code of one section are equal, so the order
            // check allows repeats, and starting from -1 lets section 0 pass.
            const int section = QRegularExpression(QStringLiteral("(\\d+)")).match(text).captured(1).toInt();
            EXPECT_GE(section, lastSection) << text.toStdString();
            lastSection = section;
        }
    }
}
