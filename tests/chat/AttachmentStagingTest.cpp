// Attaching and staging on real temporary trees: FIFOs, sockets, links, sparse files at
// the limits, files that change under the copy, names, counters and permissions.
#include "chat/LocalFileAttachment.h"
#include "chat/LocalFileManager.h"
#include "chat/LocalFilePath.h"
#include "chat/PastedImageFolder.h"

#include "support/FileFixtures.h"

#include "AttachmentPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qv;
using qv::test::modeOf;
using qv::test::readAll;
using qv::test::writeFile;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The real calls, with hooks where a test must act between two of them.
class ScriptedFiles : public LocalFileManager {
public:
    QSet<QString> unreadable;
    std::function<void(const QString& path)> afterListing;
    std::function<void(int fd)> afterOpenedStatus;

    std::optional<LocalFileStatus> status(const QString& path) override
    {
        auto s = LocalFileManager::status(path);
        if (afterListing)
            afterListing(path);
        return s;
    }
    bool isReadable(const QString& path) override
    {
        return !unreadable.contains(path) && LocalFileManager::isReadable(path);
    }
    int openForReading(const QString& path) override
    {
        if (unreadable.contains(path)) {
            errno = EACCES;
            return -1;
        }
        return LocalFileManager::openForReading(path);
    }
    std::optional<LocalFileStatus> status(int fd) override
    {
        auto s = LocalFileManager::status(fd);
        if (afterOpenedStatus)
            afterOpenedStatus(fd);
        return s;
    }
};

// A working directory, a folder outside it and a data folder, all under one temp root.
class StagingTree : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString work, outside, data;
    QUuid conversation = QUuid::fromString(QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    ScriptedFiles files;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        const QString base = LocalFilePath::resolved(root.path());
        work = base + QStringLiteral("/work");
        outside = base + QStringLiteral("/outside");
        data = base + QStringLiteral("/data");
        for (const QString& d : {work, outside, data})
            ASSERT_TRUE(QDir().mkpath(d));
    }

    QString make(const QString& path, const QByteArray& content = "x")
    {
        writeFile(path, content);
        return path;
    }
    // A sparse file of `size` bytes, as truncate(1) makes it.
    QString sparse(const QString& path, qint64 size)
    {
        make(path, {});
        EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(size)), 0);
        return path;
    }
    static QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }
    static QList<QUrl> urls(const QStringList& paths)
    {
        QList<QUrl> out;
        for (const QString& p : paths)
            out << url(p);
        return out;
    }

    Expected<QList<LocalFileAttachment>, LocalFileDropError> stage(const QList<QUrl>& items, const QSet<QString>& reserved = {})
    {
        return LocalFileAttachment::stage(items, conversation, work, reserved, data, files);
    }
    QString stagingFolder() const { return data + QStringLiteral("/chat-attachments/1B4E28BA-2FA1-11D2-883F-0016D3CCA427"); }
    QStringList staged() const
    {
        return QDir(stagingFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

void expectError(const Expected<QList<LocalFileAttachment>, LocalFileDropError>& result, const LocalFileDropError& error,
                 const char* message)
{
    ASSERT_FALSE(result) << "expected: " << message;
    EXPECT_EQ(result.error(), error);
    EXPECT_EQ(result.error().description(), QString::fromUtf8(message));
}

} // namespace

TEST_F(StagingTree, OnlyReadableLocalItemsBecomeAttachments)
{
    const QString a = make(work + QStringLiteral("/a.txt"), "12345");
    const QString hidden = make(work + QStringLiteral("/hidden.txt"));
    files.unreadable.insert(hidden);
    QFile::link(work + QStringLiteral("/gone"), work + QStringLiteral("/dangling"));

    struct Case {
        const char* what;
        QUrl url;
        bool attached;
    };
    const Case cases[] = {
        {"readable file", url(a), true},
        {"folder, trailing separator", QUrl(QStringLiteral("file://") + work + QStringLiteral("/")), true},
        {"localhost host", QUrl(QStringLiteral("file://localhost") + a), true},
        {"missing", url(work + QStringLiteral("/missing")), false},
        {"dangling link", url(work + QStringLiteral("/dangling")), false},
        {"unreadable", url(hidden), false},
        {"web address", QUrl(QStringLiteral("https://example.com/a.txt")), false},
        {"another host", QUrl(QStringLiteral("file://server") + a), false},
        {"control character", QUrl(QStringLiteral("file://") + work + QStringLiteral("/a%0A.txt")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalFileAttachment::fromFileURL(c.url, files).has_value(), c.attached) << c.what;

    const auto plain = LocalFileAttachment::fromFileURL(url(a), files);
    EXPECT_EQ(*plain, (LocalFileAttachment{a, QStringLiteral("a.txt"), false, 5}));
    const auto dir = LocalFileAttachment::fromFileURL(QUrl(QStringLiteral("file://") + work + QStringLiteral("/")), files);
    EXPECT_EQ(*dir, (LocalFileAttachment{work, QStringLiteral("work"), true, std::nullopt}));
    EXPECT_EQ(LocalFileAttachment::fromFileURL(QUrl(QStringLiteral("file://") + work + QStringLiteral("//./")), files)->path, work);
    const auto dotted = LocalFileAttachment::fromFileURL(url(a + QStringLiteral("/sub/..")), files);
    EXPECT_EQ(dotted->path, a);
    EXPECT_EQ(dotted->displayName, QStringLiteral(".."));
}

TEST_F(StagingTree, ConvertingKeepsTheFirstTwentyDistinctItems)
{
    QList<QUrl> many;
    for (int i = 0; i < 25; ++i)
        many << url(make(outside + QStringLiteral("/f%1").arg(i, 2, 10, QLatin1Char('0'))));
    many.insert(1, QUrl(QStringLiteral("file://") + outside + QStringLiteral("/./f00")));
    many.insert(2, url(outside + QStringLiteral("/missing")));
    const auto converted = LocalFileAttachment::fromFileURLs(many);
    ASSERT_EQ(converted.size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(converted[i].displayName, QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')));
}

TEST_F(StagingTree, EmptyOversizedAndUnusableDropsCopyNothing)
{
    expectError(stage({}), LocalFileDropError::noLocalFiles(), "Drop local files, folders, or images.");

    QStringList twentyOne;
    for (int i = 0; i < 21; ++i)
        twentyOne << make(outside + QStringLiteral("/n%1").arg(i));
    expectError(stage(urls(twentyOne)), LocalFileDropError::tooManyItems(20), "Attach up to 20 items at a time.");
    ASSERT_TRUE(stage(urls(twentyOne.mid(0, 20))));

    expectError(stage({QUrl(QStringLiteral("https://example.com/x")), url(outside + QStringLiteral("/missing"))}),
                LocalFileDropError::noLocalFiles(), "Drop local files, folders, or images.");
    QDir(data + QStringLiteral("/chat-attachments")).removeRecursively();
    stage(urls(twentyOne));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/chat-attachments")));
}

TEST_F(StagingTree, PipesAndSocketsAreNotFiles)
{
    const QString fifo = outside + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = outside + QStringLiteral("/sock");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, QFile::encodeName(socketPath).constData(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

    expectError(stage({url(fifo)}), LocalFileDropError::unsupportedFile(QStringLiteral("pipe")), "pipe isn't a regular file or folder.");
    expectError(stage({url(socketPath)}), LocalFileDropError::unsupportedFile(QStringLiteral("sock")), "sock isn't a regular file or folder.");
    ::close(sock);

    // A FIFO put in place of a file after the listing is caught on the open file, and
    // opening it does not wait for a writer.
    const QString swapped = make(outside + QStringLiteral("/swapped.txt"));
    files.afterListing = [&, listings = 0](const QString& path) mutable {
        if (path != swapped || ++listings != 2) // staging's own listing, after the drop's
            return;
        ::unlink(QFile::encodeName(path).constData());
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
    };
    QElapsedTimer clock;
    clock.start();
    expectError(stage({url(swapped)}), LocalFileDropError::unsupportedFile(QStringLiteral("swapped.txt")),
                "swapped.txt isn't a regular file or folder.");
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(staged().isEmpty());
}

TEST_F(StagingTree, UnreadableFilesFailWithTheirName)
{
    const QString secret = make(outside + QStringLiteral("/secret.txt"));
    files.unreadable.insert(secret);
    expectError(stage({url(secret)}), LocalFileDropError::noLocalFiles(), "Drop local files, folders, or images.");

    // Readable when dropped, unreadable by the time staging opens it.
    const QString late = make(outside + QStringLiteral("/late.txt"));
    files.afterListing = [&, listings = 0](const QString& path) mutable {
        if (path == late && ++listings == 2)
            files.unreadable.insert(path);
    };
    expectError(stage({url(late)}), LocalFileDropError::unsupportedFile(QStringLiteral("late.txt")),
                "late.txt isn't a regular file or folder.");
}

TEST_F(StagingTree, TwentyFiveMiBIsTheLargestFile)
{
    const QString exact = sparse(outside + QStringLiteral("/exact.bin"), 25 * MiB);
    const QString over = sparse(outside + QStringLiteral("/over.bin"), 25 * MiB + 1);
    const auto ok = stage({url(exact)});
    ASSERT_TRUE(ok) << ok.error().description().toStdString();
    EXPECT_EQ(ok->first().byteSize, 25 * MiB);
    EXPECT_EQ(QFileInfo(ok->first().path).size(), 25 * MiB);
    expectError(stage({url(over)}), LocalFileDropError::fileTooLarge(QStringLiteral("over.bin")), "over.bin is larger than 25 MB.");
    // Inside the working directory nothing is copied, and the limit holds all the same.
    expectError(stage({url(sparse(work + QStringLiteral("/big.bin"), 25 * MiB + 1))}),
                LocalFileDropError::fileTooLarge(QStringLiteral("big.bin")), "big.bin is larger than 25 MB.");
}

TEST_F(StagingTree, OneHundredMiBIsTheLargestDrop)
{
    // Three copies and one file used in place, which counts all the same.
    QStringList items;
    for (int i = 0; i < 3; ++i)
        items << sparse(outside + QStringLiteral("/part%1.bin").arg(i), 25 * MiB);
    items << sparse(work + QStringLiteral("/local.bin"), 25 * MiB);
    const auto exact = stage(urls(items));
    ASSERT_TRUE(exact) << exact.error().description().toStdString();
    EXPECT_EQ(exact->size(), 4);
    EXPECT_EQ(exact->last().path, items.last());

    QDir(stagingFolder()).removeRecursively();
    items << make(outside + QStringLiteral("/one-byte.txt"));
    expectError(stage(urls(items)), LocalFileDropError::totalTooLarge(), "Those files are larger than the 100 MB attachment limit.");
    EXPECT_EQ(staged().size(), 3) << "copies made before the failing item stay";
    EXPECT_FALSE(staged().join(QLatin1Char(' ')).contains(QStringLiteral("one-byte")));

    // Folders count nothing, wherever they are.
    items.removeLast();
    items << outside;
    const auto withFolder = stage(urls(items));
    ASSERT_TRUE(withFolder);
    EXPECT_EQ(withFolder->last(), (LocalFileAttachment{outside, QStringLiteral("outside"), true, std::nullopt}));
}

TEST_F(StagingTree, AFileThatGrowsUnderTheCopyStopsAtTheLimit)
{
    const QString growing = sparse(outside + QStringLiteral("/growing.log"), 25 * MiB - 10);
    const QString copyName = LocalFileAttachment::pathHash(growing) + QStringLiteral("-growing.log");
    QDir().mkpath(stagingFolder());
    writeFile(stagingFolder() + QStringLiteral("/") + copyName, "earlier copy");

    // The size has been read from the open file; then the writer adds 20 bytes.
    files.afterOpenedStatus = [&](int) {
        QFile f(growing);
        f.open(QIODevice::Append);
        f.write(QByteArray(20, 'g'));
    };
    expectError(stage({url(growing)}), LocalFileDropError::fileTooLarge(QStringLiteral("growing.log")),
                "growing.log is larger than 25 MB.");
    EXPECT_EQ(staged(), QStringList{copyName}) << "no partial copy is left behind";
    EXPECT_EQ(readAll(stagingFolder() + QStringLiteral("/") + copyName), "earlier copy") << "the earlier copy stays";

    // Growth within the limits is copied, and the size says what was copied.
    files.afterOpenedStatus = nullptr;
    const QString small = make(outside + QStringLiteral("/small.log"), "abc");
    files.afterOpenedStatus = [&](int) {
        QFile f(small);
        f.open(QIODevice::Append);
        f.write("def");
    };
    const auto grown = stage({url(small)});
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->first().byteSize, 6);
    EXPECT_EQ(readAll(grown->first().path), "abcdef");

    // Growth that only breaks the total is the total's error: 95 MiB used in place, then a
    // copy of just under 5 MiB that grows past the rest.
    files.afterOpenedStatus = nullptr;
    QStringList items;
    for (int i = 0; i < 3; ++i)
        items << sparse(work + QStringLiteral("/w%1.bin").arg(i), 25 * MiB);
    items << sparse(work + QStringLiteral("/w3.bin"), 20 * MiB);
    const QString last = sparse(outside + QStringLiteral("/last.bin"), 5 * MiB - 100);
    items << last;
    files.afterOpenedStatus = [&, calls = 0](int) mutable {
        if (++calls == 5) {
            QFile f(last);
            f.open(QIODevice::Append);
            f.write(QByteArray(200, 'g'));
        }
    };
    expectError(stage(urls(items)), LocalFileDropError::totalTooLarge(), "Those files are larger than the 100 MB attachment limit.");
    EXPECT_FALSE(staged().join(QLatin1Char(' ')).contains(QStringLiteral(".staging-")));
}

TEST_F(StagingTree, LinksAreResolvedBeforeDecidingWhatToCopy)
{
    const QString target = make(outside + QStringLiteral("/target.txt"), "outside");
    const QString inner = make(work + QStringLiteral("/inner.txt"), "inside");
    const QString linkOut = outside + QStringLiteral("/link-to-outside");
    const QString linkIn = outside + QStringLiteral("/link-into-work");
    const QString linkFromWork = work + QStringLiteral("/link-from-work");
    QFile::link(target, linkOut);
    QFile::link(inner, linkIn);
    QFile::link(target, linkFromWork);
    QFile::link(work + QStringLiteral("/missing"), work + QStringLiteral("/dangling"));

    const auto result = stage({url(linkOut), url(linkIn), url(linkFromWork), url(work + QStringLiteral("/dangling"))});
    ASSERT_TRUE(result) << result.error().description().toStdString();
    ASSERT_EQ(result->size(), 3) << "the dangling link is no attachment";

    const LocalFileAttachment& copied = (*result)[0];
    EXPECT_EQ(copied.path, stagingFolder() + QStringLiteral("/") + LocalFileAttachment::pathHash(target) + QStringLiteral("-link-to-outside"));
    EXPECT_EQ(copied.displayName, QStringLiteral("link-to-outside"));
    EXPECT_EQ(readAll(copied.path), "outside");

    EXPECT_EQ((*result)[1], (LocalFileAttachment{inner, QStringLiteral("inner.txt"), false, 6}));

    EXPECT_TRUE((*result)[2].path.startsWith(stagingFolder())) << "a link inside the working directory to a file outside is copied";
    EXPECT_EQ(readAll((*result)[2].path), "outside");

    // The working directory itself may be reached through a link, or written with "~".
    const QString workLink = outside + QStringLiteral("/work-link");
    QFile::link(work, workLink);
    const auto viaLink = LocalFileAttachment::stage({url(inner)}, conversation, workLink, {}, data, files);
    ASSERT_TRUE(viaLink);
    EXPECT_EQ(viaLink->first().path, inner);
}

TEST_F(StagingTree, CopiesAreNamedByHashAndCounterAndKeepSentCopies)
{
    const QString report = make(outside + QStringLiteral("/report.pdf"), "v1");
    const QString hash = LocalFileAttachment::pathHash(report);
    const QString first = stagingFolder() + QStringLiteral("/") + hash + QStringLiteral("-report.pdf");

    auto once = stage({url(report)});
    ASSERT_TRUE(once);
    EXPECT_EQ(once->first(), (LocalFileAttachment{first, QStringLiteral("report.pdf"), false, 2}));

    writeFile(report, "v22");
    auto again = stage({url(report)}); // unsent: the copy is replaced
    ASSERT_TRUE(again);
    EXPECT_EQ(again->first().path, first);
    EXPECT_EQ(readAll(first), "v22");

    writeFile(report, "v333");
    auto afterSend = stage({url(report)}, {first});
    ASSERT_TRUE(afterSend);
    const QString second = stagingFolder() + QStringLiteral("/") + hash + QStringLiteral("-2-report.pdf");
    EXPECT_EQ(afterSend->first().path, second);
    EXPECT_EQ(readAll(first), "v22") << "a sent copy is never overwritten";
    auto third = stage({url(report)}, {first, second});
    ASSERT_TRUE(third);
    EXPECT_EQ(third->first().path, stagingFolder() + QStringLiteral("/") + hash + QStringLiteral("-3-report.pdf"));

    // Same name, different source: different hash, no collision.
    QDir().mkpath(outside + QStringLiteral("/other"));
    const QString twin = make(outside + QStringLiteral("/other/report.pdf"), "twin");
    auto both = stage({url(report), url(twin)});
    ASSERT_TRUE(both);
    EXPECT_NE((*both)[0].path, (*both)[1].path);
    EXPECT_EQ(readAll((*both)[1].path), "twin");
}

TEST_F(StagingTree, DisplayNamesThatCannotNameAFileBecomeAttachment)
{
    const QString blank = make(outside + QStringLiteral("/   "));
    const QString plain = make(outside + QStringLiteral("/plain"));
    const QString wide = make(outside + QStringLiteral("/") + QString(80, QChar(0x6587)) + QStringLiteral(".txt"));
    struct Case {
        QUrl url;
        QString source;
        QString copyName; // after the hash and a hyphen
    };
    const Case cases[] = {
        {url(blank), blank, QStringLiteral("attachment")},
        {QUrl(QStringLiteral("file://") + plain + QStringLiteral("/.")), plain, QStringLiteral("attachment")},
        {QUrl(QStringLiteral("file://") + plain + QStringLiteral("/x/..")), plain, QStringLiteral("attachment")},
        // 244 bytes of name: cut so hash, counter and name fit 255 bytes.
        {url(wide), wide, LocalFileAttachment::cleanedFileName(QFileInfo(wide).fileName())},
    };
    for (const Case& c : cases) {
        const auto result = stage({c.url}, {stagingFolder() + QStringLiteral("/") + LocalFileAttachment::pathHash(c.source) + QStringLiteral("-") + c.copyName});
        ASSERT_TRUE(result) << qPrintable(c.url.toString()) << ": " << result.error().description().toStdString();
        EXPECT_EQ(QFileInfo(result->first().path).fileName(),
                  LocalFileAttachment::pathHash(c.source) + QStringLiteral("-2-") + c.copyName);
        EXPECT_TRUE(QFileInfo::exists(result->first().path));
    }
}

TEST_F(StagingTree, FoldersAndCopiesArePrivateFromTheStart)
{
    const mode_t saved = ::umask(0); // a permissive umask must not widen anything
    const auto result = stage({url(make(outside + QStringLiteral("/notes.txt")))});
    ::umask(saved);
    ASSERT_TRUE(result);
    EXPECT_EQ(modeOf(data + QStringLiteral("/chat-attachments")), 0700u);
    EXPECT_EQ(modeOf(stagingFolder()), 0700u);
    EXPECT_EQ(modeOf(result->first().path), 0600u);
    EXPECT_EQ(QFileInfo(stagingFolder()).fileName(), QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427"));

    // A staging folder that cannot be made is the item's error.
    writeFile(data + QStringLiteral("/chat-attachments-blocker"), "");
    const auto blocked = LocalFileAttachment::stage({url(outside + QStringLiteral("/notes.txt"))}, conversation, work, {},
                                                    data + QStringLiteral("/chat-attachments-blocker"), files);
    expectError(blocked, LocalFileDropError::stagingFailed(QStringLiteral("notes.txt")), "Couldn't prepare notes.txt for this chat.");
}

TEST_F(StagingTree, PastedImagesAreCopiedEvenInsideTheWorkingDirectory)
{
    // A working directory that holds the pasted-image folder (the data folder's fallback).
    const QString pasted = data + QStringLiteral("/tmp/") + QLatin1String(PastedImageFolder::kName);
    QDir().mkpath(pasted);
    const QString image = make(pasted + QStringLiteral("/dropped-image-2025-01-31T09-05-07Z.png"), "png");
    const auto result = LocalFileAttachment::stage({url(image)}, conversation, data, {}, data, files);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->first().path.startsWith(stagingFolder()));
    EXPECT_EQ(readAll(result->first().path), "png");
}

TEST_F(StagingTree, RemovingStagedCopiesTakesTheWholeFolder)
{
    ASSERT_TRUE(stage({url(make(outside + QStringLiteral("/a")))}));
    LocalFileAttachment::removeStagedCopies(conversation, data, files);
    EXPECT_FALSE(QFileInfo::exists(stagingFolder()));
    LocalFileAttachment::removeStagedCopies(conversation, data, files); // nothing there: nothing happens
    LocalFileAttachment::removeStagedCopies(QUuid::createUuid(), root.path() + QStringLiteral("/nowhere"), files);
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/chat-attachments")));
}
