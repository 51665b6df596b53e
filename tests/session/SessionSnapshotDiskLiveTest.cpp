#include "session/SessionFixtures.h"
#include "session/SessionSnapshotDisk.h"
#include "session/SessionTranscripts.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;
using namespace qv::test;

namespace {

// Opens every permission the umask would take away, for as long as it lives, so the modes
// seen are the ones the files were made with.
class PermissiveUmask {
public:
    PermissiveUmask() : m_previous(::umask(0)) {}
    ~PermissiveUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

SessionSnapshotDisk liveDisk(const QString& folder)
{
    SessionSnapshotDisk disk;
    disk.url = folder + QStringLiteral("/session.json");
    return disk;
}

// A snapshot whose encoding is exactly `bytes` long, padded through a tab title.
AppSessionSnapshot snapshotOfSize(qint64 bytes, const char* savedAt)
{
    AppSessionSnapshot s = sampleSnapshot();
    s.savedAt = utc(savedAt);
    s.tabs[0].customTitle = QString();
    const qint64 base = s.encode()->size();
    s.tabs[0].customTitle = QString(bytes - base, QLatin1Char('t'));
    return s;
}

} // namespace

TEST(SessionSnapshotDiskLive, FilesAreOwnerOnlyFromCreationWhateverTheUmask)
{
    PermissiveUmask umask;
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("QuorvantelOne"));
    const auto disk = liveDisk(data);
    const auto extracted = SessionTranscripts::extract(
        sampleSnapshot({chatItem(QStringLiteral("u"), QStringLiteral("user"), QStringLiteral("secret draft"))}));
    for (auto it = extracted.transcripts.begin(); it != extracted.transcripts.end(); ++it)
        ASSERT_TRUE(disk.saveTranscript(it->items, it.key()));
    ASSERT_TRUE(disk.save(extracted.stripped));
    ASSERT_TRUE(disk.save(extracted.stripped));

    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(modeOf(disk.transcriptsFolder()), 0700u);
    EXPECT_EQ(modeOf(disk.url), 0600u);
    EXPECT_EQ(modeOf(disk.previousURL()), 0600u);
    EXPECT_EQ(modeOf(disk.transcriptURL(sid(11))), 0600u);
    EXPECT_EQ(QDir(disk.transcriptsFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{sidText(11) + QStringLiteral(".json")});

    const auto load = disk.load();
    ASSERT_TRUE(load.snapshot);
    EXPECT_EQ(std::get<ThreadPaneSnapshot>(load.snapshot->panes[1]).thread.items,
              extracted.transcripts.value(sid(11)).items);
}

TEST(SessionSnapshotDiskLive, TheSizeLimitHoldsToTheByte)
{
    QTemporaryDir tmp;
    const auto disk = liveDisk(tmp.path());
    const AppSessionSnapshot atLimit = snapshotOfSize(SessionSnapshotDisk::maximumBytes, "2024-05-01T10:00:00Z");
    const AppSessionSnapshot before = snapshotOfSize(1000, "2024-05-01T09:00:00Z");
    ASSERT_TRUE(disk.save(before));
    auto written = disk.save(atLimit);
    ASSERT_TRUE(written);
    EXPECT_EQ(written.value(), SessionSnapshotDisk::maximumBytes);
    EXPECT_EQ(QFileInfo(disk.url).size(), SessionSnapshotDisk::maximumBytes);
    const auto load = disk.load();
    ASSERT_TRUE(load.snapshot);
    EXPECT_EQ(load.snapshot->savedAt, atLimit.savedAt);

    // One byte more: refused, both files as they were.
    const QByteArray current = readAll(disk.url), previous = readAll(disk.previousURL());
    auto refused = disk.save(snapshotOfSize(SessionSnapshotDisk::maximumBytes + 1, "2024-05-01T11:00:00Z"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, SessionSnapshotDiskError::Kind::tooLarge);
    EXPECT_EQ(readAll(disk.url), current);
    EXPECT_EQ(readAll(disk.previousURL()), previous);

    // A file one byte past the limit, though valid JSON, is not read.
    QFile grow(disk.url);
    ASSERT_TRUE(grow.open(QIODevice::Append));
    grow.write(" ");
    grow.close();
    const auto tooLarge = disk.load();
    EXPECT_EQ(tooLarge.problem, QStringLiteral("session.json couldn't be read. The previous session was restored instead."));
    EXPECT_EQ(tooLarge.snapshot->savedAt, before.savedAt);
}

TEST(SessionSnapshotDiskLive, PruningRemovesALinkAsALink)
{
    QTemporaryDir tmp;
    const auto disk = liveDisk(tmp.path());
    ASSERT_TRUE(QDir().mkpath(disk.transcriptsFolder()));
    const QString target = tmp.filePath(QStringLiteral("precious.json"));
    writeFile(target, "keep me");
    const QString link = disk.transcriptURL(sid(9));
    ASSERT_TRUE(QFile::link(target, link));
    writeFile(disk.transcriptURL(sid(1)), "{}");

    disk.pruneTranscripts({sid(1)});
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_EQ(readAll(target), "keep me");
    EXPECT_TRUE(QFileInfo::exists(disk.transcriptURL(sid(1))));
}

TEST(SessionSnapshotDiskLive, MovesAndListsOnTheRealFileSystem)
{
    QTemporaryDir tmp;
    const auto io = SessionSnapshotDisk::IO::live();
    const QString a = tmp.filePath(QStringLiteral("a.json")), b = tmp.filePath(QStringLiteral(".b.json"));
    writeFile(a, "new");
    writeFile(b, "old");
    ASSERT_TRUE(io.move(a, b));
    EXPECT_EQ(readAll(b), "new");
    EXPECT_FALSE(io.exists(a));
    EXPECT_EQ(io.list(tmp.path()), QStringList{b});
    EXPECT_TRUE(io.list(tmp.filePath(QStringLiteral("missing"))).isEmpty());
    EXPECT_EQ(io.read(b, 2).value(), "ne");
    EXPECT_FALSE(io.read(a, 10));
    EXPECT_FALSE(io.move(a, b));
    ASSERT_TRUE(io.remove(b));
    EXPECT_FALSE(io.exists(b));
    // A file in the way of the folder fails the write.
    writeFile(tmp.filePath(QStringLiteral("blocked")), "");
    EXPECT_FALSE(io.writeAtomic("x", tmp.filePath(QStringLiteral("blocked/session.json"))));
}
