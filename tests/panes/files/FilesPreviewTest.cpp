// Previews with the installed image readers and the PDF library: decoding, captions,
// fitting, hostile headers, page lists and switching documents, model and view.
#include "panes/files/FilesOffGuiThread.h"
#include "panes/files/FilesPdfPages.h"
#include "panes/files/FilesPictureSource.h"
#include "panes/files/FilesPreviewCaptionText.h"
#include "support/EventLoopWait.h"
#include "ui/kit/Formatting.h"
#include "support/ViewHarness.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QQuickItem>
#include <QThreadPool>
#include <QtEndian>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Builds small pictures and PDF files in memory, hands them to the preview models and then to the
// QML previews, and checks status, captions, sizes and drawn pixels. Setting bytes starts work on
// another thread, so the tests wait with waitFor until the outcome is reported. To show that
// superseded work does not land, a test first drains the shared pool and then runs the event loop,
// in that order, because a late result could otherwise arrive after the checks. The plugin macros
// pull in the statically linked QML modules that the QML sources import.
Q_IMPORT_QML_PLUGIN(Qv_FilesPlugin)
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

namespace qv::test {
namespace {

// Serves both as the fill of the generated pictures and as the colour expected in the screenshot,
// so the two cannot drift apart.
const QColor kPictureColour(200, 40, 60);

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. After a failed save the bytes written so far are still returned.
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QByteArray picture(QSize size, const char* format = "png")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kPictureColour);
    return encoded(image, format);
}

// The CRC-32 that PNG chunks carry, computed bit by bit: start from all ones, shift right, and
// complement at the end. The expression 0u - (crc & 1u) is a mask of all ones when the low bit is
// set and zero otherwise, so the polynomial is applied without a branch.
quint32 crc32(const char* data, qsizetype size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real PNG whose header, checksum intact, declares a picture of `width` × `height`.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray bytes = picture(QSize(4, 3));
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    // The checksum covers the chunk type and its 13 data bytes, which start at offset 12, and is
    // stored right behind them at 12 + 4 + 13 = 29. It has to be computed after both sizes are
    // patched, or the reader would reject the header for its checksum instead of its size.
    qToBigEndian(crc32(bytes.constData() + 12, 4 + 13), bytes.data() + 29);
    return bytes;
}

QByteArray pdfOfPages(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter and then the writer before the bytes are returned. The
        // end of the PDF is only written when painting ends, so returning earlier would give a
        // truncated document.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A6));
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            // The writer starts out with its first page open, so a new one is begun only from the
            // second round on. Calling newPage every time would add a blank page in front.
            if (page)
                writer.newPage();
            painter.fillRect(QRect(0, 0, 600, 400), QColor(30, 90, 200));
            painter.drawText(QPointF(200, 800), QStringLiteral("Page %1").arg(page + 1));
        }
    }
    return bytes;
}

// Relies on setBytes switching the status to Decoding before it returns; with an older status
// still in place the wait would end at once on a stale result. If the wait times out, Decoding is
// returned and the caller's comparison fails too.
FilesPictureSource::Status decodeInto(FilesPictureSource& source, const QByteArray& bytes)
{
    source.setBytes(bytes);
    EXPECT_TRUE(waitFor([&] { return source.status() != FilesPictureSource::Status::Decoding; }));
    return source.status();
}

TEST(FilesPreview, PicturesDecodeInEveryInstalledFormat)
{
    // Only the dimensions are compared, since jpg is lossy and its colours need not survive
    // exactly. A fresh source for each format keeps one result from passing for the next.
    for (const char* format : {"png", "jpg", "bmp", "webp", "tiff", "ico"}) {
        FilesPictureSource source;
        source.setName(QStringLiteral("shot.") + QLatin1String(format));
        EXPECT_EQ(decodeInto(source, picture(QSize(4, 3), format)), FilesPictureSource::Status::Decoded) << format;
        EXPECT_EQ(source.pictureSize(), QSize(4, 3)) << format;
    }
}

TEST(FilesPreview, CaptionsNameTheSizesThereAre)
{
    const QByteArray png = picture(QSize(4, 3));
    FilesPictureSource source;
    source.setName("tiny.png");
    ASSERT_EQ(decodeInto(source, png), FilesPictureSource::Status::Decoded);
    EXPECT_EQ(source.caption(), QStringLiteral("tiny.png  \u00B7  4 \u00D7 3  \u00B7  %1 bytes").arg(png.size()));

    // The same source is used again, so this also shows that a failure clears the picture and the
    // dimensions of the successful decode before it.
    source.setName("junk.png");
    EXPECT_EQ(decodeInto(source, "not a png"), FilesPictureSource::Status::Failed);
    EXPECT_EQ(source.caption(), QStringLiteral("junk.png  \u00B7  9 bytes"));
    EXPECT_TRUE(source.image().isNull());

    // Megabytes are decimal here: 2,097,152 / 1,000,000 rounds to 2.1, where division by 1024
    // twice would give 2.0.
    EXPECT_EQ(filesPreviewCaption("big.pdf", QSize(), 2'097'152), QStringLiteral("big.pdf  \u00B7  2.1 MB"));
}

TEST(FilesPreview, AHeaderClaimingGigabytesIsRefusedNotAllocated)
{
    FilesPictureSource source;
    source.setName("bomb.png");
    // At four bytes a pixel the declared picture would need 30,000 × 30,000 × 4 = 3.6 billion
    // bytes, although the file itself is no longer than that of a 4 × 3 picture.
    EXPECT_EQ(decodeInto(source, pngDeclaring(30'000, 30'000)), FilesPictureSource::Status::Failed);
    EXPECT_EQ(source.caption(), QStringLiteral("bomb.png  \u00B7  %1 bytes").arg(pngDeclaring(30'000, 30'000).size()));
}

TEST(FilesPreview, NewBytesReplaceThePictureAtOnce)
{
    FilesPictureSource source;
    ASSERT_EQ(decodeInto(source, picture(QSize(4, 3))), FilesPictureSource::Status::Decoded);
    source.setBytes(picture(QSize(7, 5)));
    // Nothing of the first picture is left while the second decodes...
    EXPECT_TRUE(source.image().isNull());
    EXPECT_EQ(source.status(), FilesPictureSource::Status::Decoding);
    // ...and a third set before the second lands is the only one that shows.
    source.setBytes(picture(QSize(9, 2)));
    ASSERT_TRUE(waitFor([&] { return source.status() == FilesPictureSource::Status::Decoded; }));
    // Waits out the two superseded decodes as well and then delivers whatever they posted, so that
    // an old result overwriting the 9 × 2 picture would be seen below.
    filesThreadPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(source.pictureSize(), QSize(9, 2));
}

// The expected rectangles follow from a scale of min(1, 768 / width, 568 / height), the room left
// by 16 of padding on each side. For 4000 × 1000 that is 0.192, giving 768 × 192 with its top at
// (600 - 192) / 2 = 204.
TEST(FilesPreview, PicturesFitWithoutGrowing)
{
    const QRectF area(0, 0, 800, 600);
    const struct {
        const char* name;
        QSizeF natural;
        QRectF expected;
    } cases[] = {
        {"small stays natural, centred", {4, 3}, {398, 298.5, 4, 3}},
        {"wide scales to the width less padding", {4000, 1000}, {16, 204, 768, 192}},
        {"tall scales to the height less padding", {1000, 4000}, {329, 16, 142, 568}},
        {"exactly the room", {768, 568}, {16, 16, 768, 568}},
        {"nothing to draw", {0, 0}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittedPictureRect(c.natural, area, 16), c.expected) << c.name;
    // Padding takes 2 × 16 = 32 of the 30 available, so the room is negative and the result has to
    // be empty, not a flipped rectangle.
    EXPECT_TRUE(fittedPictureRect({10, 10}, QRectF(0, 0, 30, 30), 16).isEmpty()) << "no room inside the padding";
}

TEST(FilesPreview, PdfPagesComeFromTheBytes)
{
    FilesPdfPages pages;
    pages.setName("three.pdf");
    const QByteArray three = pdfOfPages(3);
    pages.setBytes(three);
    EXPECT_TRUE(pages.isLoading()) << "parsed off the GUI thread";
    EXPECT_EQ(pages.count(), 0);
    ASSERT_TRUE(waitFor([&] { return !pages.isLoading(); }));
    ASSERT_EQ(pages.count(), 3);
    // The pages are A6 in portrait, so the height in points has to be the larger one; swapped
    // roles would show here.
    EXPECT_GT(pages.index(0).data(FilesPdfPages::PointHeightRole).toReal(),
              pages.index(0).data(FilesPdfPages::PointWidthRole).toReal());
    EXPECT_EQ(pages.caption(), QStringLiteral("three.pdf  \u00B7  ") + byteCountText(three.size()));

    // Rendering is asynchronous too: the page image stays null until the render lands. The size
    // asked for, 100 × 141, has nearly the proportions of A6.
    pages.requestPage(1, QSize(100, 141));
    ASSERT_TRUE(waitFor([&] { return !pages.pageImage(1).isNull(); }));
    EXPECT_EQ(pages.pageImage(1).size(), QSize(100, 141));

    // New bytes take the old pages away at once; a render or load of the old one never shows.
    pages.requestPage(2, QSize(100, 141));
    pages.setBytes(pdfOfPages(1));
    EXPECT_EQ(pages.count(), 0);
    EXPECT_TRUE(pages.pageImage(1).isNull());
    // The three documents have 3, 1 and 2 pages, so the final count tells which of them was
    // loaded.
    pages.setBytes(pdfOfPages(2));
    ASSERT_TRUE(waitFor([&] { return !pages.isLoading(); }));
    filesThreadPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(pages.count(), 2) << "only the newest bytes land";
    // Index 2 was requested from the three-page document just before it was replaced. The new one
    // has only indexes 0 and 1, so an image here could only come from the old render.
    EXPECT_TRUE(pages.pageImage(2).isNull());

    pages.setBytes("%PDF-not really");
    ASSERT_TRUE(waitFor([&] { return !pages.isLoading(); }));
    EXPECT_EQ(pages.count(), 0);
    // Nothing is checked afterwards: asking for a page of a document without pages just has to
    // return without bringing the test down.
    pages.requestPage(0, QSize(10, 10));
}

// --- Views

const char* imageQml = R"(
import QtQuick
import Qv.Kit
import Qv.Files
FilesImagePreview { width: 640; height: 480; theme: Theme.%1 }
)";

// The tests replace %1 with dark or light, so one source loads under either theme. Width and
// height equal the size given to the harness.
const char* pdfQml = R"(
import QtQuick
import Qv.Kit
import Qv.Files
FilesPDFPreview { width: 420; height: 560; theme: Theme.%1 }
)";

// Gives null when the object found is not a QQuickItem, which the callers that poll for late items
// have to check.
QQuickItem* child(ViewHarness& h, const char* name)
{
    return qobject_cast<QQuickItem*>(h.find(QString::fromLatin1(name)));
}

TEST(FilesPreviewView, APictureIsDrawnAtMostAtItsNaturalSize)
{
    for (const char* palette : {"dark", "light"}) {
        ViewHarness h(QSize(640, 480));
        ASSERT_TRUE(h.load(QByteArray(imageQml).replace("%1", palette))) << h.errors().toStdString();
        h.root()->setProperty("name", "tiny.png");
        h.root()->setProperty("bytes", picture(QSize(4, 3)));
        QQuickItem* item = child(h, "picture");
        ASSERT_TRUE(waitFor([&] { return item->isVisible(); }));
        const QRectF rect = item->property("pictureRect").toRectF();
        EXPECT_EQ(rect.size(), QSizeF(4, 3));
        const QImage shot = h.grab();
        // The rectangle is in the item's own coordinates, so its centre is mapped to the scene
        // first and then to the pixels of the screenshot.
        const QPointF centre = item->mapToScene(rect.center());
        expectPixelNear(shot, devicePoint(shot, centre), kPictureColour, "the picture");
        const int grey = QByteArray(palette) == "dark" ? 20 : 250;
        expectPixelNear(shot, devicePoint(shot, QPoint(30, 30)), QColor(grey, grey, grey), "the document grey");
        h.saveShot(QStringLiteral("files-preview-small-%1").arg(palette));

        // A large picture is fitted inside the padding, its proportions kept.
        h.root()->setProperty("name", "wide.png");
        h.root()->setProperty("bytes", picture(QSize(2000, 1000)));
        // The item is already visible from the first picture, so visibility cannot signal the
        // second. A width above 4, the first picture's width, can.
        ASSERT_TRUE(waitFor([&] { return item->property("pictureRect").toRectF().width() > 4; }));
        const QRectF fitted = item->property("pictureRect").toRectF();
        EXPECT_DOUBLE_EQ(fitted.left(), 16);
        // The width is the limiting side: an item 640 wide leaves 640 - 32 = 608, and the 2:1
        // picture is then 304 high.
        EXPECT_DOUBLE_EQ(fitted.width(), item->width() - 32);
        EXPECT_DOUBLE_EQ(fitted.width() / fitted.height(), 2.0);
        EXPECT_EQ(h.find("caption")->property("text").toString(),
                  QStringLiteral("wide.png  \u00B7  2000 \u00D7 1000  \u00B7  ")
                      + byteCountText(picture(QSize(2000, 1000)).size()));
        h.saveShot(QStringLiteral("files-preview-large-%1").arg(palette));
    }
}

TEST(FilesPreviewView, UndecodableBytesShowTheNoticeAndACaptionWithoutSize)
{
    ViewHarness h(QSize(640, 480));
    ASSERT_TRUE(h.load(QByteArray(imageQml).replace("%1", "dark"))) << h.errors().toStdString();
    h.root()->setProperty("name", "bomb.png");
    h.root()->setProperty("bytes", pngDeclaring(30'000, 30'000));
    QQuickItem* notice = child(h, "undecodable");
    ASSERT_TRUE(waitFor([&] { return notice->isVisible(); }));
    EXPECT_FALSE(child(h, "picture")->isVisible());
    EXPECT_EQ(h.find("noticeTitle")->property("text").toString(), "bomb.png couldn't be decoded");
    // The multiplication sign occurs only between the two dimensions, so its absence shows that
    // the claimed 30,000 × 30,000 is not repeated to the user.
    EXPECT_FALSE(h.find("caption")->property("text").toString().contains(u'\u00D7'));
    h.saveShot("files-preview-undecodable-dark");
}

TEST(FilesPreviewView, PdfPagesStackInOneColumnAndSwitchAtOnce)
{
    for (const char* palette : {"dark", "light"}) {
        ViewHarness h(QSize(420, 560));
        ASSERT_TRUE(h.load(QByteArray(pdfQml).replace("%1", palette))) << h.errors().toStdString();
        h.root()->setProperty("name", "three.pdf");
        h.root()->setProperty("bytes", pdfOfPages(3));
        auto* list = child(h, "pageList");
        ASSERT_TRUE(list);
        ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 3; }));
        // The page item is looked up again on each poll and may be null, because the list creates
        // its items only some time after the count changes.
        ASSERT_TRUE(waitFor([&] {
            auto* page = qobject_cast<QQuickItem*>(h.find("pageItem"));
            return page && page->property("rendered").toBool();
        }));
        h.settle(50);
        const QImage shot = h.grab();
        // The first page's blue band shows near its top, inside the column.
        auto* first = child(h, "page0");
        ASSERT_TRUE(first);
        EXPECT_EQ(int(first->width()), 420 - 16);
        // At 404 pixels for the 105 mm of A6 an inch is about 98 pixels. The band, 600 × 400 units
        // at the writer's default 1200 per inch, is thus about 49 × 33 pixels and covers this
        // point, while (300, 300) lies well below it.
        expectPixelNear(shot, devicePoint(shot, first->mapToScene(QPointF(30, 25))), QColor(30, 90, 200), "the page's band");
        expectPixelNear(shot, devicePoint(shot, first->mapToScene(QPointF(300, 300))), Qt::white, "the paper");
        h.saveShot(QStringLiteral("files-preview-pdf-%1").arg(palette));

        h.root()->setProperty("bytes", pdfOfPages(1));
        EXPECT_EQ(list->property("count").toInt(), 0) << "the old pages go at once";
        ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 1; }));

        h.root()->setProperty("name", "fake.pdf");
        h.root()->setProperty("bytes", QByteArray("no pdf in here"));
        EXPECT_EQ(list->property("count").toInt(), 0);
        // A count of 0 is also what a load still under way shows, so the load has to finish before
        // the screenshot can stand for the final state.
        filesThreadPool().waitForDone();
        h.settle(20);
        const int grey = QByteArray(palette) == "dark" ? 20 : 250;
        const QImage empty = h.grab();
        // This point lay on the first page while a document was shown, so a page left behind would
        // appear here as white paper.
        expectPixelNear(empty, devicePoint(empty, QPoint(210, 200)), QColor(grey, grey, grey), "only the grey");
        EXPECT_EQ(h.find("caption")->property("text").toString(), "fake.pdf  \u00B7  14 bytes");
    }
}

} // namespace
} // namespace qv::test
