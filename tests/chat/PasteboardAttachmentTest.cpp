// Drags and pastes as QMimeData: files against images against text, and the PNG files
// written for pasted images into the private pasted-image folder.
#include "chat/AttachmentPasteboard.h"
#include "chat/LocalFileManager.h"
#include "chat/PastedImageFolder.h"

#include "support/FileFixtures.h"

#include "AttachmentPrinters.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <fcntl.h>

using namespace qv;
using qv::test::modeOf;
using qv::test::writeFile;

namespace {

QImage sampleImage(int w = 8, int h = 6)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 90, 180));
    return image;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

struct Paste {
    bool image = false;
    std::optional<QString> text;
    QList<QUrl> urls;
};

std::unique_ptr<QMimeData> pasteboard(const Paste& p)
{
    auto mime = std::make_unique<QMimeData>();
    if (!p.urls.isEmpty())
        mime->setUrls(p.urls);
    if (p.image)
        mime->setData(QStringLiteral("image/png"), encoded(sampleImage(), "png"));
    if (p.text)
        mime->setText(*p.text);
    return mime;
}

// The pasted-image folder of this test process (under its private XDG_RUNTIME_DIR).
class PasteFolder : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    QString drops;

    void SetUp() override
    {
        const auto folder = PastedImageFolder::prepare();
        ASSERT_TRUE(folder) << folder.error().toStdString();
        drops = *folder;
        clear();
    }
    void TearDown() override { clear(); }
    void clear()
    {
        for (const QString& name : QDir(drops).entryList(QDir::Files | QDir::System | QDir::Hidden))
            QFile::remove(drops + QLatin1Char('/') + name);
    }
    QStringList written() const { return QDir(drops).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name); }
    QString file(const QString& name)
    {
        const QString path = scratch.filePath(name);
        writeFile(path, "data");
        return path;
    }
};

void setAge(const QString& path, qint64 secondsAgo, const QDateTime& now)
{
    const qint64 t = now.toSecsSinceEpoch() - secondsAgo;
    struct timespec times[2] = {{time_t(t), 0}, {time_t(t), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

TEST(PasteboardRules, WhetherAPasteBelongsToTheText)
{
    const QUrl missing = QUrl::fromLocalFile(QStringLiteral("/nonexistent/file.txt"));
    struct Case {
        const char* what;
        Paste paste;
        bool prefersText;
    };
    const Case cases[] = {
        {"file URLs and an image", {true, std::nullopt, {QUrl::fromLocalFile(QDir::tempPath())}}, false},
        {"a missing file", {false, std::nullopt, {missing}}, false},
        {"an image with an https address", {true, QStringLiteral("  https://example.com/cat.png \n"), {}}, false},
        {"an image with http in capitals", {true, QStringLiteral("HTTP://EXAMPLE.COM/x"), {}}, false},
        {"an image with Hello", {true, QStringLiteral("Hello"), {}}, true},
        {"an image with blanks", {true, QStringLiteral(" \n\t "), {}}, false},
        {"an image without text", {true, std::nullopt, {}}, false},
        {"an image with an ftp address", {true, QStringLiteral("ftp://example.com/a.png"), {}}, true},
        {"an image with a URL holding a space", {true, QStringLiteral("https://example.com/a b.png"), {}}, true},
        {"an image with a web link in the URL list", {true, std::nullopt, {QUrl(QStringLiteral("https://example.com/a.png"))}}, false},
        {"text only", {false, QStringLiteral("Hello"), {}}, true},
        {"a web address only", {false, QStringLiteral("https://example.com"), {}}, true},
        {"nothing at all", {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttachmentPasteboard::pastePrefersText(*pasteboard(c.paste)), c.prefersText) << c.what;

    QMimeData inProcess; // an image this application copied itself
    inProcess.setImageData(sampleImage());
    EXPECT_FALSE(AttachmentPasteboard::pastePrefersText(inProcess));

    EXPECT_TRUE(AttachmentPasteboard::hasFileURLs(*pasteboard({false, std::nullopt, {missing}})));
    EXPECT_FALSE(AttachmentPasteboard::hasFileURLs(*pasteboard({false, std::nullopt, {QUrl(QStringLiteral("https://a.b/"))}})));
    EXPECT_EQ(AttachmentPasteboard::dropTypes(),
              (QStringList{QStringLiteral("text/uri-list"), QStringLiteral("image/png"), QStringLiteral("image/tiff"),
                           QStringLiteral("image/jpeg"), QStringLiteral("image/gif"), QStringLiteral("image/heic"),
                           QStringLiteral("image/heif"), QStringLiteral("image/webp")}));
}

TEST(PasteboardRules, WebAddressText)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/a.png", true},
        {"\n http://example.com \t", true},
        {"HtTpS://example.com", true},
        {"ftp://example.com/a.png", false},
        {"https://example.com/a b.png", false},
        {"example.com", false},
        {"file:///tmp/a.png", false},
        {"", false},
        {"   ", false},
        {"https://exa mple.com", false},
        {"https://[::1", false},
    };
    for (const auto& [text, web] : cases)
        EXPECT_EQ(isWebURLText(QString::fromUtf8(text)), web) << text;
}

TEST_F(PasteFolder, FilesWinOverImagesAndNothingIsWritten)
{
    QList<QUrl> urls;
    for (int i = 0; i < 25; ++i)
        urls << QUrl::fromLocalFile(file(QStringLiteral("f%1.txt").arg(i)));
    const auto many = AttachmentPasteboard::fromPasteboard(*pasteboard({true, QStringLiteral("Hello"), urls}));
    EXPECT_EQ(many.size(), 20);
    EXPECT_EQ(many.first().displayName, QStringLiteral("f0.txt"));

    const auto missing = AttachmentPasteboard::fromPasteboard(
        *pasteboard({true, std::nullopt, {QUrl::fromLocalFile(scratch.filePath(QStringLiteral("gone.png")))}}));
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(PasteFolder, AnImageBecomesAPrivatePngFile)
{
    struct Case {
        const char* what;
        Paste paste;
        int attachments;
    };
    const Case cases[] = {
        {"image with an https address", {true, QStringLiteral(" https://example.com/cat.png\n"), {}}, 1},
        {"image with blanks", {true, QStringLiteral("  "), {}}, 1},
        {"image alone", {true, std::nullopt, {}}, 1},
        {"image with Hello", {true, QStringLiteral("Hello"), {}}, 0},
        {"text alone", {false, QStringLiteral("Hello"), {}}, 0},
    };
    for (const Case& c : cases) {
        clear();
        const auto result = AttachmentPasteboard::fromPasteboard(*pasteboard(c.paste));
        ASSERT_EQ(result.size(), c.attachments) << c.what;
        EXPECT_EQ(written().size(), c.attachments) << c.what;
        if (c.attachments == 0)
            continue;
        const LocalFileAttachment& a = result.first();
        EXPECT_TRUE(a.path.startsWith(drops + QLatin1Char('/'))) << c.what;
        EXPECT_TRUE(a.displayName.startsWith(QStringLiteral("dropped-image-")) && a.displayName.endsWith(QStringLiteral("Z.png")));
        EXPECT_EQ(modeOf(a.path), 0600u);
        EXPECT_EQ(QImageReader(a.path).size(), QSize(8, 6));
        EXPECT_EQ(*a.byteSize, QFileInfo(a.path).size());
    }
    EXPECT_EQ(modeOf(drops), 0700u);

    // Other image types decode where this system has a plugin for them.
    // (Qt writes no GIF, so that one is a 1 × 1 GIF by hand.)
    static const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00"
                              "\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02" "D\x01\x00;";
    const std::pair<const char*, QByteArray> others[] = {
        {"image/jpeg", encoded(sampleImage(), "jpeg")},
        {"image/gif", QByteArray(gif, sizeof(gif) - 1)},
    };
    for (const auto& [type, bytes] : others) {
        clear();
        QMimeData mime;
        mime.setData(QLatin1String(type), bytes);
        EXPECT_EQ(AttachmentPasteboard::fromPasteboard(mime).size(), 1) << type;
    }
    clear();
    QMimeData garbage;
    garbage.setData(QStringLiteral("image/png"), "not a png at all");
    EXPECT_TRUE(AttachmentPasteboard::fromPasteboard(garbage).isEmpty());
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(PasteFolder, TwoPastesInOneSecondGetACounter)
{
    const QDateTime now(QDate(2025, 1, 31), QTime(9, 5, 7), Qt::UTC);
    EXPECT_EQ(AttachmentPasteboard::pastedImageFileName(now), QStringLiteral("dropped-image-2025-01-31T09-05-07Z.png"));
    const auto mime = pasteboard({true, std::nullopt, {}});
    const auto first = AttachmentPasteboard::stagePastedImage(*mime, drops, now);
    const auto second = AttachmentPasteboard::stagePastedImage(*mime, drops, now);
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(first.first().fileName(), QStringLiteral("dropped-image-2025-01-31T09-05-07Z.png"));
    EXPECT_EQ(second.first().fileName(), QStringLiteral("dropped-image-2025-01-31T09-05-07Z-2.png"));

    // A dangling link takes a name as much as a file does.
    QFile::link(drops + QStringLiteral("/elsewhere"), drops + QStringLiteral("/taken.png"));
    LocalFileManager& files = LocalFileManager::defaultManager();
    EXPECT_EQ(AttachmentPasteboard::uniqueDestination(drops, QStringLiteral("taken.png"), files).fileName(), QStringLiteral("taken-2.png"));
    EXPECT_EQ(AttachmentPasteboard::uniqueDestination(drops, QStringLiteral("a/b.png"), files).fileName(), QStringLiteral("a-b.png"));
    EXPECT_EQ(AttachmentPasteboard::uniqueDestination(drops, QStringLiteral(".."), files).fileName(), QStringLiteral("attachment"));
    writeFile(drops + QStringLiteral("/.hidden"), "");
    EXPECT_EQ(AttachmentPasteboard::uniqueDestination(drops, QStringLiteral(".hidden"), files).fileName(), QStringLiteral(".hidden-2"));
}

TEST_F(PasteFolder, EmptyAndOversizedImagesWriteNothing)
{
    LocalFileManager& files = LocalFileManager::defaultManager();
    const QString name = QStringLiteral("dropped-image-x.png");
    EXPECT_TRUE(AttachmentPasteboard::writePastedImage(std::nullopt, name, drops, files).isEmpty());
    EXPECT_TRUE(AttachmentPasteboard::writePastedImage(QImage(), name, drops, files).isEmpty());
    EXPECT_TRUE(AttachmentPasteboard::writePastedImage(QImage(0, 10, QImage::Format_ARGB32), name, drops, files).isEmpty());
    EXPECT_TRUE(AttachmentPasteboard::writePastedImage(QImage(10, 0, QImage::Format_ARGB32), name, drops, files).isEmpty());

    // Noise does not compress: 2600 × 2600 pixels of four random bytes is a PNG over 25 MiB.
    QImage noise(2600, 2600, QImage::Format_ARGB32);
    auto* words = reinterpret_cast<quint32*>(noise.bits());
    QRandomGenerator(7).fillRange(words, noise.sizeInBytes() / 4);
    EXPECT_TRUE(AttachmentPasteboard::writePastedImage(noise, name, drops, files).isEmpty());
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(PasteFolder, AFolderThatIsNotPrivatelyOursIsRefused)
{
    LocalFileManager& files = LocalFileManager::defaultManager();
    const QString elsewhere = scratch.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    struct Case {
        const char* what;
        std::function<QString(const QString& parent)> plant;
    };
    const Case cases[] = {
        {"open to others", [](const QString& parent) {
             const QString f = parent + QStringLiteral("/drops");
             ::mkdir(QFile::encodeName(f).constData(), 0755);
             ::chmod(QFile::encodeName(f).constData(), 0755);
             return f;
         }},
        {"owned by someone else", [](const QString& parent) {
             const QString f = parent + QStringLiteral("/drops");
             ::mkdir(QFile::encodeName(f).constData(), 0700);
             EXPECT_EQ(::chown(QFile::encodeName(f).constData(), 65534, 65534), 0);
             return f;
         }},
        {"a planted link", [&](const QString& parent) {
             const QString f = parent + QStringLiteral("/drops");
             QFile::link(elsewhere, f);
             return f;
         }},
        {"a file in the way", [](const QString& parent) {
             const QString f = parent + QStringLiteral("/drops");
             writeFile(f, "");
             return f;
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir parent;
        const QString folder = c.plant(parent.path());
        const mode_t before = modeOf(folder);
        EXPECT_TRUE(AttachmentPasteboard::writePastedImage(sampleImage(), QStringLiteral("p.png"), folder, files).isEmpty()) << c.what;
        EXPECT_TRUE(AttachmentPasteboard::stagePastedImage(*pasteboard({true, std::nullopt, {}}), folder, QDateTime::currentDateTimeUtc()).isEmpty()) << c.what;
        EXPECT_EQ(modeOf(folder), before) << c.what << ": refused, never repaired";
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << c.what;
    }

    // A folder made here is 0700 whatever the umask.
    QTemporaryDir parent;
    const mode_t saved = ::umask(0);
    const auto made = AttachmentPasteboard::writePastedImage(sampleImage(), QStringLiteral("p.png"), parent.filePath(QStringLiteral("new")), files);
    ::umask(saved);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(modeOf(parent.filePath(QStringLiteral("new"))), 0700u);
    EXPECT_EQ(modeOf(made.first().toLocalFile()), 0600u);
}

TEST_F(PasteFolder, PastedImagesOlderThanADayAreRemoved)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString old = drops + QStringLiteral("/dropped-image-old.png");
    const QString fresh = drops + QStringLiteral("/dropped-image-fresh.png");
    const QString oldLink = drops + QStringLiteral("/old-link");
    const QString keepTarget = scratch.filePath(QStringLiteral("target"));
    writeFile(old, "o");
    writeFile(fresh, "f");
    writeFile(keepTarget, "t");
    QFile::link(keepTarget, oldLink);
    QDir(drops).mkdir(QStringLiteral("sub"));
    setAge(old, 25 * 3600, now);
    setAge(fresh, 23 * 3600, now);
    setAge(oldLink, 48 * 3600, now);
    setAge(drops + QStringLiteral("/sub"), 48 * 3600, now);

    // Each paste cleans first.
    ASSERT_EQ(AttachmentPasteboard::stagePastedImage(*pasteboard({true, std::nullopt, {}}), drops, now).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_FALSE(QFileInfo(oldLink).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(keepTarget)) << "a link is removed, never followed";
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_TRUE(QFileInfo(drops + QStringLiteral("/sub")).isDir());
    QDir(drops + QStringLiteral("/sub")).removeRecursively();

    // And so does launch, which calls the same cleaning on its own.
    setAge(fresh, 30 * 3600, now);
    EXPECT_EQ(PastedImageFolder::removeStale(drops, now), 1);
    EXPECT_FALSE(QFileInfo::exists(fresh));

    // A folder that is not private is left alone.
    QTemporaryDir open;
    ::chmod(QFile::encodeName(open.path()).constData(), 0755);
    writeFile(open.filePath(QStringLiteral("x")), "");
    setAge(open.filePath(QStringLiteral("x")), 48 * 3600, now);
    EXPECT_EQ(PastedImageFolder::removeStale(open.path(), now), 0);
    EXPECT_TRUE(QFileInfo::exists(open.filePath(QStringLiteral("x"))));
}
