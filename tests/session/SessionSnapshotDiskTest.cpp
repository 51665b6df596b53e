#include "session/FakeSessionFiles.h"
#include "session/SessionFixtures.h"
#include "session/SessionSnapshotDisk.h"
#include "session/SessionTranscripts.h"
#include "app/StoreLogCapture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qv;
using namespace qv::test;

namespace {

const QString kStamp = QStringLiteral("20240501-100000");

// A window without thread panes, told apart by when it was saved.
AppSessionSnapshot window(const char* savedAt)
{
    AppSessionSnapshot s;
    s.savedAt = utc(savedAt);
    s.tabs = {SessionTabSnapshot{sid(1), QStringLiteral("/w"), SessionPaneNode::leaf(sid(2), sid(3)), sid(3), std::nullopt}};
    s.panes = {terminalPane(3, QStringLiteral("/w"))};
    return s;
}

QByteArray bytesOf(const AppSessionSnapshot& s)
{
    return s.encode().value();
}

const AppSessionSnapshot kCurrent = window("2024-05-01T09:00:00Z");
const AppSessionSnapshot kPrevious = window("2024-04-30T09:00:00Z");

} // namespace

// Every row of the load decision: what each file is, what comes back, and the exact
// operations in their order.
TEST(SessionSnapshotDisk, LoadDecidesByWhatEachFileIs)
{
    enum class File { missing, readable, damaged, damagedStuck };
    struct Case {
        const char* name;
        File current, previous;
        std::optional<AppSessionSnapshot> snapshot;
        bool readOnly;
        const char* problem;
        QStringList calls;
    };
    const QString cur = QStringLiteral("session.corrupt-") + kStamp + QStringLiteral(".json");
    const QString prev = QStringLiteral("session.previous.corrupt-") + kStamp + QStringLiteral(".json");
    const QStringList readCurrent{QStringLiteral("exists session.json"), QStringLiteral("read session.json")};
    const QStringList setAsideCurrent{QStringLiteral("exists ") + cur, QStringLiteral("move session.json ") + cur};
    const QStringList readPrevious{QStringLiteral("exists session.previous.json"), QStringLiteral("read session.previous.json")};
    const QStringList setAsidePrevious{QStringLiteral("exists ") + prev, QStringLiteral("move session.previous.json ") + prev};
    const Case cases[] = {
        {"nothing", File::missing, File::missing, std::nullopt, false, nullptr,
         {QStringLiteral("exists session.json"), QStringLiteral("exists session.previous.json")}},
        {"previous only", File::missing, File::readable, kPrevious, false,
         "session.json was missing. The previous session was restored instead.",
         QStringList{QStringLiteral("exists session.json")} + readPrevious},
        {"previous damaged", File::missing, File::damaged, std::nullopt, false,
         "session.previous.json couldn't be read. It was preserved and the app started fresh.",
         QStringList{QStringLiteral("exists session.json")} + readPrevious + setAsidePrevious},
        {"previous damaged and stuck", File::missing, File::damagedStuck, std::nullopt, true,
         "session.previous.json couldn't be read or set aside. Session saving is disabled.",
         QStringList{QStringLiteral("exists session.json")} + readPrevious + setAsidePrevious},
        {"current readable", File::readable, File::readable, kCurrent, false, nullptr, readCurrent},
        {"current damaged and stuck", File::damagedStuck, File::readable, std::nullopt, true,
         "session.json couldn't be read and the original could not be set aside. It will not be overwritten.",
         readCurrent + setAsideCurrent},
        {"current damaged, no previous", File::damaged, File::missing, std::nullopt, false,
         "session.json couldn't be read. The original was preserved and the app started fresh.",
         readCurrent + setAsideCurrent + QStringList{QStringLiteral("exists session.previous.json")}},
        {"current damaged, previous readable", File::damaged, File::readable, kPrevious, false,
         "session.json couldn't be read. The previous session was restored instead.",
         readCurrent + setAsideCurrent + readPrevious},
        {"both damaged", File::damaged, File::damaged, std::nullopt, false,
         "Neither session archive could be read. Both originals were preserved and the app started fresh.",
         readCurrent + setAsideCurrent + readPrevious + setAsidePrevious},
        {"both damaged, previous stuck", File::damaged, File::damagedStuck, std::nullopt, true,
         "Neither session archive could be read, and session.previous.json could not be set aside. Session saving is "
         "disabled.",
         readCurrent + setAsideCurrent + readPrevious + setAsidePrevious},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionFiles fs;
        auto place = [&](const QString& name, File file, const AppSessionSnapshot& content) {
            switch (file) {
            case File::missing: break;
            case File::readable: fs.files.insert(name, bytesOf(content)); break;
            case File::damagedStuck: fs.failures.insert(QStringLiteral("move ") + name, QStringLiteral("read-only folder")); [[fallthrough]];
            case File::damaged: fs.files.insert(name, "{\"schemaVersion\":"); break;
            }
        };
        place(QStringLiteral("session.json"), c.current, kCurrent);
        place(QStringLiteral("session.previous.json"), c.previous, kPrevious);
        const auto before = fs.files;

        const auto load = fs.disk().load();
        EXPECT_EQ(load.snapshot, c.snapshot);
        EXPECT_EQ(load.isReadOnly, c.readOnly);
        EXPECT_EQ(load.problem, c.problem ? std::optional<QString>(QString::fromUtf8(c.problem)) : std::nullopt);
        // Last, the sweep for what a killed save left.
        EXPECT_EQ(fs.calls, (c.calls + QStringList{QStringLiteral("list ."), QStringLiteral("list session-transcripts")}));
        // A restored previous file stays where it is; a file that could not move is untouched.
        if (c.current != File::damaged)
            EXPECT_EQ(fs.files.value(QStringLiteral("session.json")), before.value(QStringLiteral("session.json")));
    }
}

TEST(SessionSnapshotDisk, EveryWayOfBeingUnreadable)
{
    struct Case {
        const char* name;
        std::function<void(FakeSessionFiles&)> damage;
    };
    const Case cases[] = {
        {"read fails", [](FakeSessionFiles& fs) { fs.failures.insert(QStringLiteral("read session.json"), QStringLiteral("EIO")); }},
        {"zero bytes", [](FakeSessionFiles& fs) { fs.files[QStringLiteral("session.json")] = QByteArray(); }},
        {"one byte over the limit",
         [](FakeSessionFiles& fs) { fs.files[QStringLiteral("session.json")] = QByteArray(SessionSnapshotDisk::maximumBytes + 1, ' '); }},
        {"not a document", [](FakeSessionFiles& fs) { fs.files[QStringLiteral("session.json")] = "[]"; }},
        {"no version", [](FakeSessionFiles& fs) { fs.files[QStringLiteral("session.json")] = "{}"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionFiles fs;
        fs.files.insert(QStringLiteral("session.json"), bytesOf(kCurrent));
        fs.files.insert(QStringLiteral("session.previous.json"), bytesOf(kPrevious));
        c.damage(fs);
        const auto load = fs.disk().load();
        EXPECT_EQ(load.snapshot, kPrevious);
        EXPECT_EQ(load.problem, QStringLiteral("session.json couldn't be read. The previous session was restored instead."));
        EXPECT_TRUE(fs.files.contains(QStringLiteral("session.corrupt-") + kStamp + QStringLiteral(".json")));
    }

    // Another version is no damage: it comes back for the restore to refuse.
    FakeSessionFiles fs;
    fs.files.insert(QStringLiteral("session.json"), "{\"schemaVersion\":2}");
    const auto load = fs.disk().load();
    ASSERT_TRUE(load.snapshot);
    EXPECT_EQ(load.snapshot->schemaVersion, 2);
    EXPECT_EQ(load.problem, std::nullopt);
}

TEST(SessionSnapshotDisk, SetAsideNamesTakeTheNextFreeNumberAndStopAfter99)
{
    StoreLogCapture log;
    FakeSessionFiles fs;
    const auto disk = fs.disk();
    fs.files.insert(QStringLiteral("session.corrupt-") + kStamp + QStringLiteral(".json"), "older");
    fs.files.insert(QStringLiteral("session.json"), "x");
    EXPECT_EQ(disk.setAside(fs.path(QStringLiteral("session.json"))),
              fs.path(QStringLiteral("session.corrupt-") + kStamp + QStringLiteral("-2.json")));
    // The base is the name without its last extension, and the new name always ends in ".json".
    fs.files.insert(QStringLiteral("session.previous.json"), "x");
    EXPECT_EQ(disk.setAside(fs.path(QStringLiteral("session.previous.json"))),
              fs.path(QStringLiteral("session.previous.corrupt-") + kStamp + QStringLiteral(".json")));
    fs.files.insert(QStringLiteral("session.bak"), "x");
    EXPECT_EQ(disk.setAside(fs.path(QStringLiteral("session.bak"))),
              fs.path(QStringLiteral("session.corrupt-") + kStamp + QStringLiteral("-3.json")));
    EXPECT_TRUE(log.lines().isEmpty());

    // Every name up to "-99" taken: nothing is replaced, the file stays, saving stays off.
    for (int n = 4; n <= 99; ++n)
        fs.files.insert(QStringLiteral("session.corrupt-%1-%2.json").arg(kStamp).arg(n), QByteArray::number(n));
    const auto taken = fs.files;
    fs.files.insert(QStringLiteral("session.json"), "damaged");
    fs.calls.clear();
    const auto load = disk.load();
    EXPECT_TRUE(load.isReadOnly);
    EXPECT_EQ(load.snapshot, std::nullopt);
    EXPECT_EQ(fs.files.value(QStringLiteral("session.json")), "damaged");
    for (auto it = taken.begin(); it != taken.end(); ++it)
        EXPECT_EQ(fs.files.value(it.key()), it.value()) << qPrintable(it.key());
    EXPECT_EQ(fs.calls.filter(QStringLiteral("exists session.corrupt-")).size(), 99);
    EXPECT_TRUE(fs.calls.filter(QStringLiteral("move")).isEmpty());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("session archive quarantine failed")});

    // A later second starts afresh.
    FakeSessionFiles later;
    later.files = taken;
    later.files.insert(QStringLiteral("session.json"), "damaged");
    EXPECT_EQ(later.disk(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 1), Qt::UTC)).setAside(later.path(QStringLiteral("session.json"))),
              later.path(QStringLiteral("session.corrupt-20240501-100001.json")));
}

TEST(SessionSnapshotDisk, SavesRotateTheCurrentFileAndAFailedWriteFallsBackToIt)
{
    FakeSessionFiles fs;
    const auto disk = fs.disk();
    // The first save has nothing to rotate.
    auto first = disk.save(kPrevious);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.value(), bytesOf(kPrevious).size());
    EXPECT_EQ(fs.calls, (QStringList{QStringLiteral("exists session.json"), QStringLiteral("write session.json")}));

    fs.calls.clear();
    ASSERT_TRUE(disk.save(kCurrent));
    EXPECT_EQ(fs.calls, (QStringList{QStringLiteral("exists session.json"),
                                     QStringLiteral("move session.json session.previous.json"),
                                     QStringLiteral("write session.json")}));
    EXPECT_EQ(fs.files.value(QStringLiteral("session.previous.json")), bytesOf(kPrevious));

    // The write after the rotation fails: no session.json, the generation before it kept.
    fs.failures.insert(QStringLiteral("write session.json"), QStringLiteral("disk full"));
    auto failed = disk.save(window("2024-05-01T11:00:00Z"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, SessionSnapshotDiskError::Kind::io);
    EXPECT_EQ(failed.error().message, QStringLiteral("disk full"));
    EXPECT_FALSE(fs.files.contains(QStringLiteral("session.json")));

    const auto load = disk.load();
    EXPECT_EQ(load.snapshot, kCurrent);
    EXPECT_FALSE(load.isReadOnly);
    EXPECT_EQ(load.problem, QStringLiteral("session.json was missing. The previous session was restored instead."));

    // The next save writes session.json and leaves the previous file as it was.
    fs.failures.clear();
    ASSERT_TRUE(disk.save(window("2024-05-01T12:00:00Z")));
    EXPECT_EQ(fs.files.value(QStringLiteral("session.previous.json")), bytesOf(kCurrent));
    EXPECT_EQ(fs.files.value(QStringLiteral("session.json")), bytesOf(window("2024-05-01T12:00:00Z")));

    // A failed rotation writes nothing.
    fs.failures.insert(QStringLiteral("move session.json"), QStringLiteral("EACCES"));
    fs.calls.clear();
    EXPECT_FALSE(disk.save(kPrevious));
    EXPECT_EQ(fs.calls.last(), QStringLiteral("move session.json session.previous.json"));
    EXPECT_EQ(fs.files.value(QStringLiteral("session.json")), bytesOf(window("2024-05-01T12:00:00Z")));
}

TEST(SessionSnapshotDisk, ADocumentThatCannotBeWrittenTouchesNoFile)
{
    FakeSessionFiles fs;
    AppSessionSnapshot s = kCurrent;
    s.tabs[0].root = SessionPaneNode::split(sid(8), SplitAxis::vertical, {}, {std::numeric_limits<double>::quiet_NaN()});
    auto saved = fs.disk().save(s);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, SessionSnapshotDiskError::Kind::encoding);
    EXPECT_TRUE(fs.calls.isEmpty());

    // One byte past the limit: refused before any file operation.
    AppSessionSnapshot big = kCurrent;
    big.tabs[0].customTitle = QString();
    const qint64 base = bytesOf(big).size();
    big.tabs[0].customTitle = QString(SessionSnapshotDisk::maximumBytes + 1 - base, QLatin1Char('t'));
    ASSERT_EQ(bytesOf(big).size(), SessionSnapshotDisk::maximumBytes + 1);
    auto tooLarge = fs.disk().save(big);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().kind, SessionSnapshotDiskError::Kind::tooLarge);
    EXPECT_TRUE(fs.calls.isEmpty());
}

TEST(SessionSnapshotDisk, TranscriptsAreWrittenBesideAndFilledIntoEmptyThreads)
{
    StoreLogCapture log;
    FakeSessionFiles fs;
    const auto disk = fs.disk();
    const QString w = QStringLiteral("/w");
    const QList<ThreadTranscriptItem> items = {chatItem(QStringLiteral("u"), QStringLiteral("user"), QStringLiteral("go")),
                                               chatItem(QStringLiteral("a"), QStringLiteral("assistant"), QStringLiteral("wor"), true)};
    AppSessionSnapshot s = kCurrent;
    s.panes = {threadPane(20, w, items), threadPane(21, w, {items[0]}), threadPane(22, w, {}), threadPane(23, w, {}),
               threadPane(24, w, {}), threadPane(25, w, {}), threadPane(26, w, {})};

    const auto extracted = SessionTranscripts::extract(s);
    for (auto it = extracted.transcripts.begin(); it != extracted.transcripts.end(); ++it) {
        auto written = disk.saveTranscript(it->items, it.key());
        ASSERT_TRUE(written);
        EXPECT_EQ(written.value(), fs.files.value(QStringLiteral("session-transcripts/") + uuidText(it.key()) + QStringLiteral(".json")).size());
    }
    ASSERT_TRUE(disk.save(extracted.stripped));
    // Side files the threads do not use: a newer layout, and damage.
    fs.files.insert(QStringLiteral("session-transcripts/") + sidText(23) + QStringLiteral(".json"), "{\"schemaVersion\":2,\"items\":[]}");
    fs.files.insert(QStringLiteral("session-transcripts/") + sidText(24) + QStringLiteral(".json"), "{\"items\":7}");
    fs.files.insert(QStringLiteral("session-transcripts/") + sidText(25) + QStringLiteral(".json"), "");
    // An older layout reads like the current one.
    fs.files.insert(QStringLiteral("session-transcripts/") + sidText(26) + QStringLiteral(".json"),
                    "{\"schemaVersion\":0,\"items\":[{\"id\":\"old\",\"kind\":\"note\"}]}");

    fs.calls.clear();
    const auto load = disk.load();
    ASSERT_TRUE(load.snapshot);
    EXPECT_EQ(load.problem, std::nullopt);
    QList<QList<ThreadTranscriptItem>> restored;
    for (const auto& r : load.snapshot->panes)
        restored.append(std::get<ThreadPaneSnapshot>(r).thread.items);
    const ThreadTranscriptItem old{QJsonObject{{"id", "old"}, {"kind", "note"}}};
    EXPECT_EQ(restored, (QList<QList<ThreadTranscriptItem>>{items, {items[0]}, {}, {}, {}, {}, {old}}));
    // Only the undecodable side file is logged.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("transcript sidecar could not be read")});

    // A thread that carries items in session.json keeps them and its side file is not read.
    fs.files.insert(QStringLiteral("session.json"), bytesOf(s));
    fs.calls.clear();
    const auto carried = disk.load();
    EXPECT_EQ(std::get<ThreadPaneSnapshot>(carried.snapshot->panes.first()).thread.items, items);
    EXPECT_FALSE(fs.calls.contains(QStringLiteral("exists session-transcripts/") + sidText(20) + QStringLiteral(".json")));
    EXPECT_TRUE(fs.calls.contains(QStringLiteral("exists session-transcripts/") + sidText(22) + QStringLiteral(".json")));

    // A side file that cannot be written is an error of the save.
    fs.failures.insert(QStringLiteral("write session-transcripts/") + sidText(20) + QStringLiteral(".json"), QStringLiteral("EIO"));
    EXPECT_FALSE(disk.saveTranscript(items, sid(20)));
}

TEST(SessionSnapshotDisk, PruningRemovesOnlySideFilesOfPanesNotKept)
{
    StoreLogCapture log;
    FakeSessionFiles fs;
    const QString t = QStringLiteral("session-transcripts/");
    for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral("not-a-uuid.json"), sidText(1) + QStringLiteral(".json"),
                                sidText(2) + QStringLiteral(".JSON"), sidText(3).toLower() + QStringLiteral(".json"),
                                sidText(4) + QStringLiteral(".json"), sidText(5) + QStringLiteral(".json"),
                                sidText(6) + QStringLiteral(".json.bak"), QStringLiteral(".") + sidText(7) + QStringLiteral(".json")})
        fs.files.insert(t + name, "{}");
    fs.failures.insert(QStringLiteral("remove ") + t + sidText(4) + QStringLiteral(".json"), QStringLiteral("EBUSY"));

    fs.disk().pruneTranscripts({sid(1)});
    QStringList left;
    for (const QString& f : fs.files.keys())
        left.append(f.mid(t.size()));
    left.sort();
    QStringList expected{QStringLiteral("notes.txt"), QStringLiteral("not-a-uuid.json"), sidText(1) + QStringLiteral(".json"),
                         sidText(4) + QStringLiteral(".json"), sidText(6) + QStringLiteral(".json.bak"),
                         QStringLiteral(".") + sidText(7) + QStringLiteral(".json")};
    expected.sort();
    EXPECT_EQ(left, expected);
    // The failed removal is logged and the others still went.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("transcript sidecar prune failed")});

    // A folder that cannot be listed removes nothing.
    fs.failures.insert(QStringLiteral("list session-transcripts"), QStringLiteral("EACCES"));
    const auto before = fs.files;
    fs.disk().pruneTranscripts({});
    EXPECT_EQ(fs.files, before);
}

TEST(SessionSnapshotDisk, LoadSweepsOnlyTheTemporaryFilesOfItsOwnSaves)
{
    FakeSessionFiles fs;
    fs.files.insert(QStringLiteral("session.json"), bytesOf(kCurrent));
    const QStringList ours{QStringLiteral(".session.json.tmp-Ab3xZ9"), QStringLiteral(".session.previous.json.tmp-000000"),
                           QStringLiteral("session-transcripts/.") + sidText(4) + QStringLiteral(".json.tmp-q1W2e3")};
    const QStringList others{QStringLiteral(".workspaces.json.tmp-Ab3xZ9"), QStringLiteral("session.json.tmp-Ab3xZ9"),
                             QStringLiteral(".session.json.tmp-Ab3xZ"), QStringLiteral("session-transcripts/.notes.json.tmp-q1W2e3"),
                             QStringLiteral(".session.json.tmp-Ab3xZ9.keep")};
    for (const QString& f : ours + others)
        fs.files.insert(f, "partial");
    ASSERT_TRUE(fs.disk().load().snapshot);
    for (const QString& f : ours)
        EXPECT_FALSE(fs.files.contains(f)) << qPrintable(f);
    for (const QString& f : others)
        EXPECT_TRUE(fs.files.contains(f)) << qPrintable(f);
}
