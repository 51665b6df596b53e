// Media references in chat text: the quick test, the split into text and media pieces with
// wrapped addresses joined, the kinds and file names, and the scan staying linear and
// whole-character on hostile text.
#include "chat/ChatMediaScan.h"

#include "app/HomeOverride.h"
#include "app/QtPrinters.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <ostream>

namespace qv {

inline void PrintTo(const ChatMediaScan::Piece& piece, std::ostream* os)
{
    if (piece.media)
        *os << "media(" << rawValue(piece.media->kind).toStdString() << ' '
            << piece.media->url.toString().toStdString() << " \"" << piece.media->title.toStdString() << "\")";
    else
        *os << "text(\"" << piece.text.toStdString() << "\")";
}

} // namespace qv

using namespace qv;

namespace {

using Piece = ChatMediaScan::Piece;

Piece text(const char* t) { return Piece::fromText(QString::fromUtf8(t)); }

Piece media(ChatMediaKind kind, const char* url, const char* title)
{
    return Piece::fromMedia(ChatMediaRef{QUrl(QString::fromUtf8(url)), kind, QString::fromUtf8(title)});
}

Piece fileAt(ChatMediaKind kind, const QString& path, const char* title)
{
    return Piece::fromMedia(ChatMediaRef{QUrl::fromLocalFile(path), kind, QString::fromUtf8(title)});
}

} // namespace

TEST(ChatMediaScan, QuickTestLooksForASlashThenAddressesImagesAndExtensions)
{
    const struct {
        const char* text;
        bool might;
    } cases[] = {
        {"", false},
        {"plain words, no slash at all: photo.png", false},
        {"a/b", false},
        {"see ftp://host", true},
        {"![x](y)/", true},
        {"folder/Shot.PNG is here", true},
        {"out/clip.WebM", true},
        {"out/archive.tgz", true},
        {"docs/readme.md", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatMediaScan::mightContainMedia(QString::fromUtf8(c.text)), c.might) << c.text;
}

TEST(ChatMediaScan, SplitsTextAroundReferences)
{
    HomeOverride home;
    const struct {
        const char* name;
        QString text;
        QList<Piece> pieces;
    } cases[] = {
        {"empty", QString(), {}},
        {"no slash keeps the text whole", QStringLiteral("  just words  "), {text("  just words  ")}},
        {"markdown image wins over its address",
         QStringLiteral("See ![Sales chart](https://example.com/q3/chart.png) for details"),
         {text("See"), media(ChatMediaKind::image, "https://example.com/q3/chart.png", "Sales chart"), text("for details")}},
        {"image with empty alt text is titled by its file",
         QStringLiteral("![ ](<https://example.com/a/b.jpeg>)"),
         {media(ChatMediaKind::image, "https://example.com/a/b.jpeg", "b.jpeg")}},
        {"relative image target is no media", QStringLiteral("![logo](images/logo.png)"),
         {text("![logo](images/logo.png)")}},
        {"case and query do not matter for the kind", QStringLiteral("watch https://cdn.example.com/v/clip.MOV?t=3"),
         {text("watch"), media(ChatMediaKind::video, "https://cdn.example.com/v/clip.MOV?t=3", "clip.MOV")}},
        {"a wrapped PDF address is joined",
         QStringLiteral("Report: https://example.com/reports/\nreport-2024.pdf"),
         {text("Report:"), media(ChatMediaKind::file, "https://example.com/reports/report-2024.pdf", "report-2024.pdf")}},
        {"a short word is not joined", QStringLiteral("https://example.com/page and more"),
         {text("https://example.com/page and more")}},
        {"a trailing comma is dropped", QStringLiteral("Saved https://example.com/x.png, done"),
         {text("Saved"), media(ChatMediaKind::image, "https://example.com/x.png", "x.png"), text("done")}},
        {"a full stop after a path stays as text", QStringLiteral("Written to /tmp/out.mp4."),
         {text("Written to"), fileAt(ChatMediaKind::video, QStringLiteral("/tmp/out.mp4"), "out.mp4"), text(".")}},
        {"a line number after a path", QStringLiteral("/tmp/shot.png:12"),
         {fileAt(ChatMediaKind::image, QStringLiteral("/tmp/shot.png"), "shot.png"), text(":12")}},
        {"a path in parentheses is not found", QStringLiteral("(/tmp/shot.png)"), {text("(/tmp/shot.png)")}},
        {"a path in backticks is not found", QStringLiteral("`/tmp/shot.png`"), {text("`/tmp/shot.png`")}},
        {"a home path", QStringLiteral("~/Pictures/cat.webp"),
         {fileAt(ChatMediaKind::image, home.home() + QStringLiteral("/Pictures/cat.webp"), "cat.webp")}},
        {"a file address", QStringLiteral("file:///srv/build/out.zip"),
         {media(ChatMediaKind::file, "file:///srv/build/out.zip", "out.zip")}},
        {"another scheme is no media", QStringLiteral("ftp://example.com/out.zip"), {text("ftp://example.com/out.zip")}},
        {"the same address twice gives two pieces", QStringLiteral("/a/x.gif and /a/x.gif"),
         {fileAt(ChatMediaKind::image, QStringLiteral("/a/x.gif"), "x.gif"), text("and"),
          fileAt(ChatMediaKind::image, QStringLiteral("/a/x.gif"), "x.gif")}},
        {"audio is a file", QStringLiteral("/tmp/voice.FLAC"),
         {fileAt(ChatMediaKind::file, QStringLiteral("/tmp/voice.FLAC"), "voice.FLAC")}},
        {"blank text around nothing", QStringLiteral(" \n /x.md \n "), {text(" \n /x.md \n ")}},
        // Two addresses separated by whitespace stay two, each with its own file.
        {"two addresses stay two", QStringLiteral("https://a.example/one.png https://b.example/two.png"),
         {media(ChatMediaKind::image, "https://a.example/one.png", "one.png"),
          media(ChatMediaKind::image, "https://b.example/two.png", "two.png")}},
        {"two addresses across a wrap stay two", QStringLiteral("https://a.example/one.png\nhttp://b.example/two.mp4"),
         {media(ChatMediaKind::image, "https://a.example/one.png", "one.png"),
          media(ChatMediaKind::video, "http://b.example/two.mp4", "two.mp4")}},
        {"a path after an image address stays apart", QStringLiteral("https://a.example/one.png /tmp/two.png"),
         {media(ChatMediaKind::image, "https://a.example/one.png", "one.png"),
          fileAt(ChatMediaKind::image, QStringLiteral("/tmp/two.png"), "two.png")}},
        {"a wrapped folder still takes a path-looking word", QStringLiteral("https://a.example/dir/\n/two.png"),
         {media(ChatMediaKind::image, "https://a.example/dir//two.png", "two.png")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatMediaScan::pieces(c.text), c.pieces) << c.name;
}

TEST(ChatMediaScan, KindsFileNamesAndRemoteness)
{
    const struct {
        const char* url;
        std::optional<ChatMediaKind> kind;
        const char* suggested;
        bool remote;
    } cases[] = {
        {"https://example.com/a/photo.HEIC", ChatMediaKind::image, "photo.HEIC", true},
        {"http://example.com/a/movie.m4v#t=1", ChatMediaKind::video, "movie.m4v", true},
        {"file:///tmp/dump.gz", ChatMediaKind::file, "dump.gz", false},
        {"https://example.com/", std::nullopt, "download", true},
        {"https://example.com", std::nullopt, "download", true},
        {"https://example.com/notes.txt", std::nullopt, "notes.txt", true},
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(chatMediaKindForURL(url), c.kind) << c.url;
        const ChatMediaRef ref{url, c.kind.value_or(ChatMediaKind::file), {}};
        EXPECT_EQ(ref.suggestedFileName(), QString::fromUtf8(c.suggested)) << c.url;
        EXPECT_EQ(ref.isRemote(), c.remote) << c.url;
    }
    EXPECT_EQ((ChatMediaRef{QUrl(QStringLiteral("https://example.com/")), ChatMediaKind::video, {}}).suggestedFileName(),
              QStringLiteral("video.mp4"));
    EXPECT_EQ((ChatMediaRef{QUrl(QStringLiteral("https://example.com/")), ChatMediaKind::image, {}}).suggestedFileName(),
              QStringLiteral("image.png"));
    EXPECT_EQ(ChatMediaScan::dottedExtensions().size(), 24);
}

TEST(ChatMediaScan, WholeCharactersDecideWhereReferencesEnd)
{
    // A combining mark on the closing parenthesis makes another character: the image syntax
    // does not close there. A joiner emoji right after an address ends it at the space.
    const QString accent = QStringLiteral("\u0301");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    EXPECT_EQ(ChatMediaScan::pieces(QStringLiteral("![a](/x/y.png)") + accent),
              (QList<Piece>{Piece::fromText(QStringLiteral("![a](/x/y.png)") + accent)}));
    EXPECT_EQ(ChatMediaScan::pieces(family + QStringLiteral(" /x/y.png ") + family),
              (QList<Piece>{Piece::fromText(family), fileAt(ChatMediaKind::image, QStringLiteral("/x/y.png"), "y.png"),
                            Piece::fromText(family)}));
    // Each stop character ends a path; the same character with a mark on it does not.
    for (QChar stop : ChatMediaScan::urlStopCharacters()) {
        const QString tail = QString(stop) + QStringLiteral("tail");
        EXPECT_EQ(ChatMediaScan::pieces(QStringLiteral("/tmp/a.png") + tail),
                  (QList<Piece>{fileAt(ChatMediaKind::image, QStringLiteral("/tmp/a.png"), "a.png"), Piece::fromText(tail)}))
            << QString(stop).toStdString();
        EXPECT_EQ(ChatMediaScan::pieces(QStringLiteral("/tmp/a.png") + stop + accent).size(), 1);
    }
    // A slash carrying a combining mark starts no path.
    EXPECT_EQ(ChatMediaScan::pieces(QStringLiteral("/") + accent + QStringLiteral("x/y.png")).size(), 1);
    EXPECT_FALSE(ChatMediaScan::pieces(QStringLiteral("/") + accent + QStringLiteral("x/y.png")).front().isMedia());
}

TEST(ChatMediaScan, AnAddressJoinsABoundedRunOfWords)
{
    // Each wrapped word is long enough to continue an address; a pass joins 16 of them and
    // the repair runs at most four passes, so the rest of the log stays text.
    QString log = QStringLiteral("https://example.com/logs/");
    for (int i = 0; i < 100; ++i)
        log += QStringLiteral(" segment%1").arg(i, 4, 10, QLatin1Char('0'));
    log += QStringLiteral(" final.png");
    const QList<Piece> pieces = ChatMediaScan::pieces(log);
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_FALSE(pieces.front().isMedia());
    EXPECT_TRUE(pieces.front().text.startsWith(QStringLiteral("https://example.com/logs/segment0000segment0001")));
    EXPECT_TRUE(pieces.front().text.contains(QStringLiteral("segment0063 segment0064")))
        << pieces.front().text.left(400).toStdString();
}

TEST(ChatMediaScan, PastedLogsScanInLinearTime)
{
    // Floods of addresses, wrapped words, image openers and dotted words: each megabyte
    // must scan in well under a second, where a re-parse per joined word took minutes.
    const QStringList units{QStringLiteral("https://example.com/dir/ wrappedword.part "),
                            QStringLiteral("![x]( /a/b.png :// "), QStringLiteral("/ / ~/ a.png.b.pdf. ")};
    for (const QString& unit : units) {
        QString flood;
        while (flood.size() < 1'000'000)
            flood += unit;
        QElapsedTimer timer;
        timer.start();
        const QList<Piece> pieces = ChatMediaScan::pieces(flood);
        EXPECT_LT(timer.elapsed(), 3000) << unit.toStdString();
        for (const Piece& piece : pieces)
            EXPECT_TRUE(piece.isMedia() || !piece.text.isEmpty());
    }
}
