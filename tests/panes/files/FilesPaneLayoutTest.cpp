/*
 * Checks how wide the file tree is drawn beside the editor, and which view a document gets in each
 * state. The width tests start with a pure function of stored and offered width, then move to a
 * model that keeps the stored width in Preferences, so models sharing one store follow each other.
 * Stored and drawn width are separate values and may differ until a drag writes a new one. The
 * view tests build documents by hand and pass them to FilesDocumentView::of, with no session
 * involved.
 */
#include "base/Preferences.h"
#include "panes/files/FilesDocumentIO.h"
#include "panes/files/FilesPaneLayout.h"
#include "panes/files/FilesSplitModel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FilesSplitWidth, DrawnWidthForStoredAndOffered)
{
    // The rows pin a range of 150 to 460, with 240 of the offered width kept back for the rest of
    // the pane. An offer of 400 leaves 160, while 390 leaves exactly 150 and 300 would leave 60,
    // so both draw 150. The lower bound wins when the two conflict, and a zero, negative or
    // non-finite offer also draws 150. A non-finite stored width falls back to 208.
    const struct {
        double stored;
        double offered;
        double drawn;
    } cases[] = {
        {208, 1000, 208}, {208, 400, 160}, {208, 390, 150}, {208, 300, 150},
        {600, 1200, 460}, {100, 1000, 150}, {208, 0, 150},  {208, -1, 150},
        {208, kNaN, 150}, {208, kInf, 150}, {kNaN, 1000, 208}, {kInf, 1000, 208},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filesSplit::effectiveWidth(c.stored, c.offered), c.drawn) << c.stored << " in " << c.offered;
    // The fraction is cut off, not rounded: 208.9 is still read out as 208.
    EXPECT_EQ(filesSplit::accessibleValue(filesSplit::effectiveWidth(208, 1000)), "208 points");
    EXPECT_EQ(filesSplit::accessibleValue(208.9), "208 points");
}

class FilesSplitModelTest : public ::testing::Test {
protected:
    // Declared before preferences because the initializer below takes its path from dir, and
    // members are built in declaration order.
    QTemporaryDir dir;
    Preferences preferences{dir.filePath("preferences.json")};
};

TEST_F(FilesSplitModelTest, DragsStoreOnEveryMoveAndTheNextStartsWhereTheLastEnded)
{
    FilesSplitModel split(preferences);
    split.setOfferedWidth(1000);
    EXPECT_EQ(split.treeWidth(), 208);
    EXPECT_EQ(split.accessibleValue(), "208 points");

    // The argument is the total distance since the drag began, not a step since the last call.
    // Both moves count from 208, so 40 stores 248 and 100 stores 308, not 348.
    split.drag(40);
    EXPECT_EQ(preferences.numberValue(FilesSplitModel::kKey), 248);
    split.drag(100);
    EXPECT_EQ(preferences.numberValue(FilesSplitModel::kKey), 308);
    split.endDrag();
    // endDrag made 308 the new starting point. Each move is clamped on its own from there, so
    // overshooting to 150 does not stop the same drag from reaching 460 on the next call.
    split.drag(-5000);
    EXPECT_EQ(split.storedWidth(), 150);
    split.drag(5000);
    EXPECT_EQ(split.storedWidth(), 460);
    split.endDrag();

    split.setOfferedWidth(600);
    split.drag(5000);
    EXPECT_EQ(split.storedWidth(), 360); // 600 - 240
    split.endDrag();

    // With no room offered the upper bound collapses onto the lower one, so even a drag to the
    // right stores 150.
    split.setOfferedWidth(0);
    split.drag(100);
    EXPECT_EQ(split.storedWidth(), 150);
}

TEST_F(FilesSplitModelTest, AWidthOutsideTheBoundsIsDrawnClampedAndKeptUntilADrag)
{
    // Written before the model exists, so this is a width found in the preferences and not one a
    // drag produced, which would have been clamped.
    preferences.setNumber(FilesSplitModel::kKey, 600);
    FilesSplitModel split(preferences);
    split.setOfferedWidth(1200);
    EXPECT_EQ(split.treeWidth(), 460);
    EXPECT_EQ(split.storedWidth(), 600);
    // The drag starts from what is drawn, not from what is stored.
    split.drag(-10);
    // 460 - 10. Counting from the stored 600 would give 590, which clamps back to 460, and the
    // drag would seem to do nothing.
    EXPECT_EQ(split.storedWidth(), 450);
}

TEST_F(FilesSplitModelTest, EveryPaneFollowsADragInAnother)
{
    FilesSplitModel first(preferences), second(preferences);
    first.setOfferedWidth(1000);
    second.setOfferedWidth(900);
    int heard = 0;
    // The listener sits on second while the drag goes to first, so a signal can only come by way
    // of the shared preferences.
    QObject::connect(&second, &FilesSplitModel::widthChanged, [&] { ++heard; });
    first.drag(50);
    EXPECT_EQ(second.treeWidth(), 258);
    // Only a lower limit is checked, so the model may signal more than once for one move.
    EXPECT_GE(heard, 1);
}

// The document is always called a.txt, whatever state or bytes it gets. That is why the titles
// expected below name a.txt even for pictures and binaries.
FilesDocument documentIn(FilesDocumentState state, std::optional<QByteArray> previewData = std::nullopt)
{
    FilesDocument doc = FilesDocument::opening(QUuid::createUuid(), QUrl::fromLocalFile("/w/a.txt"), "a.txt");
    doc.state = std::move(state);
    doc.previewData = std::move(previewData);
    return doc;
}

TEST(FilesDocumentViewTest, OneViewPerState)
{
    using View = FilesDocumentView::Kind;
    // A preview state alone is not enough for a preview: without the bytes in previewData the same
    // state turns into a notice with file actions. Such a notice still hides the status strip, as
    // a working preview does, while the other notices show it. Only the failed state is marked as
    // a warning.
    const struct {
        const char* what;
        std::optional<FilesDocument> doc;
        View kind;
        QString icon;
        QString title;
        QString detail;
        bool warning;
        bool actions;
        bool strip;
    } cases[] = {
        {"none", std::nullopt, View::notice, "sidebar.squares.left", "No file open",
         "Pick a file from the tree to read and edit it here.", false, false, true},
        {"pdf", documentIn(FilesDocumentState::preview(FilesPreviewKind::pdf, 3), QByteArray("pdf")), View::pdfPreview, {}, {},
         {}, false, false, false},
        {"image", documentIn(FilesDocumentState::preview(FilesPreviewKind::image, 3), QByteArray("png")), View::imagePreview,
         {}, {}, {}, false, false, false},
        {"pdf bytes gone", documentIn(FilesDocumentState::preview(FilesPreviewKind::pdf, 3)), View::notice, "photo",
         "a.txt couldn't be previewed", "The PDF loaded but its bytes are gone. Reopen the tab.", false, true, false},
        {"image bytes gone", documentIn(FilesDocumentState::preview(FilesPreviewKind::image, 3)), View::notice, "photo",
         "a.txt couldn't be previewed", "The image loaded but its bytes are gone. Reopen the tab.", false, true, false},
        {"failed", documentIn(FilesDocumentState::failed("Permission denied.")), View::notice, "exclamationmark.triangle",
         "Couldn't open a.txt", "Permission denied.", true, true, true},
        {"loading", documentIn(FilesDocumentState::loading()), View::notice, "hourglass", "Opening a.txt\u2026", {}, false,
         false, true},
        {"ready", documentIn(FilesDocumentState::ready()), View::editor, {}, {}, {}, false, false, true},
        {"binary", documentIn(FilesDocumentState::binary()), View::notice, "doc.badge.ellipsis", "a.txt isn't a text file",
         "Nothing here decodes as text, and saving a half-read binary back would corrupt it. Open it with the app that "
         "owns it.",
         false, true, true},
    };
    for (const auto& c : cases) {
        // No document is passed as a null pointer, which gives the "No file open" notice.
        const FilesDocumentView view = FilesDocumentView::of(c.doc ? &*c.doc : nullptr);
        EXPECT_EQ(view.kind, c.kind) << c.what;
        EXPECT_EQ(view.icon, c.icon) << c.what;
        EXPECT_EQ(view.title, c.title) << c.what;
        EXPECT_EQ(view.detail, c.detail) << c.what;
        EXPECT_EQ(view.isWarning, c.warning) << c.what;
        EXPECT_EQ(view.hasFileActions, c.actions) << c.what;
        EXPECT_EQ(view.showsStatusStrip, c.strip) << c.what;
    }
}

TEST(FilesDocumentViewTest, TooLargeNamesTheLimitTheFileWentOver)
{
    // Classified by the same reader that refuses to load them.
    const FilesLoadOutcome text = FilesDocumentIO::classify(QByteArray(5'000'000, 'a'), "big.log");
    // The content is just repeated letters, so it is the .png name that earns the larger limit of
    // 50.3 MB. By the text limit the message would say 2.1 MB.
    const FilesLoadOutcome picture = FilesDocumentIO::classify(QByteArray(60'000'000, 'p'), "huge.png");
    const FilesDocument bigText = documentIn(text.state), bigPicture = documentIn(picture.state);
    const FilesDocumentView textView = FilesDocumentView::of(&bigText);
    const FilesDocumentView pictureView = FilesDocumentView::of(&bigPicture);
    EXPECT_EQ(textView.icon, "shippingbox");
    EXPECT_EQ(textView.title, "a.txt is too large to open here");
    EXPECT_EQ(textView.detail, "It is 5 MB; the editor draws up to 2.1 MB so a stray log can't take the pane down.");
    EXPECT_EQ(pictureView.detail, "It is 60 MB; the editor draws up to 50.3 MB so a stray log can't take the pane down.");
    EXPECT_TRUE(pictureView.hasFileActions);
}

} // namespace
