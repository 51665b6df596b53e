/*
 * Covers a files pane's stored form from path rules to a full round trip. A snapshot is first
 * cleaned by text rules alone, which limit, filter, de-duplicate and sort its paths. Restoring it
 * into a session then checks the paths against the disk and drops those that no longer fit. The
 * last tests take a snapshot from a session, or decode one from JSON, restore it into a new
 * session and compare what comes back. Restores finish asynchronously, so tests wait for the root
 * listing before reading the tree or tabs.
 */
#include "panes/files/FilesSessionFixture.h"

#include "panes/store/FilesPaneSnapshot.h"
#include "session/SessionPaneRecordCodec.h"

#include <QJsonDocument>
#include <QSignalSpy>

namespace qv::test {
namespace {

// Zero padding to four digits (p0000, p0001, ...) makes text order equal to number order, so
// sorting leaves the list as it is and a cut list equals a shorter numbered one.
QStringList numbered(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0'));
    return paths;
}

TEST(FilesPaneSnapshotPaths, SafeRelativePaths)
{
    const QString combining = QStringLiteral("e\u0301"); // one character, two UTF-16 units
    struct Case {
        const char* name;
        QString path;
        bool safe;
    };
    // The limit of 1024 counts characters as a reader sees them. The pair e plus accent repeated
    // 1024 times is 2048 UTF-16 units and still passes. The last row has 1000 characters but 1500
    // units and 3000 UTF-8 bytes, so a limit on either of those would reject it. The NUL path is
    // joined from pieces because a plain literal would end at the NUL.
    const Case cases[] = {
        {"plain", "src/main.c", true},
        {"hidden file", ".env", true},
        {"dots inside a name", "a..b/c.", true},
        {"empty", "", false},
        {"absolute", "/a", false},
        {"two slashes", "a//b", false},
        {"trailing slash", "a/", false},
        {"dot", ".", false},
        {"dot dot", "..", false},
        {"dot in the middle", "a/./b", false},
        {"dot dot at the end", "a/..", false},
        {"NUL", QString("a") + QChar(u'\0') + "b", false},
        {"1024 characters", QString("x").repeated(1024), true},
        {"1025 characters", QString("x").repeated(1025), false},
        {"1024 characters of two units each", combining.repeated(1024), true},
        {"1025 characters of two units each", combining.repeated(1025), false},
        {"1000 multi-byte characters", QStringLiteral("\u00e9").repeated(500) + QStringLiteral("\U0001F600").repeated(500), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilesPaneSnapshot::isSafeRelativePath(c.path), c.safe) << c.name;
}

TEST(FilesPaneSnapshotPaths, AscendingIsComposedThenCodePointOrder)
{
    struct Case {
        const char* name;
        QStringList paths;
        QStringList sorted;
    };
    const QString composed = QStringLiteral("\u00c5x"), decomposed = QStringLiteral("A\u030Ax");
    const QString emoji = QStringLiteral("\U0001F600"), fullwidth = QStringLiteral("\uFF21");
    // Comparing raw text would fail two of these rows. Decomposed, the first path starts with A,
    // which is below B, but its composed form U+00C5 is above it. The emoji's first UTF-16 unit is
    // 0xD83D, below 0xFF21, although its code point is higher. In the last row '-' (0x2D) comes
    // before '/' (0x2F), so a folder's contents need not follow it directly.
    const Case cases[] = {
        {"decomposed sorts as its composed form", {decomposed, "B"}, {"B", decomposed}},
        {"both forms kept apart, tied by their own code points", {composed, decomposed}, {decomposed, composed}},
        {"astral above the top of the BMP", {emoji, fullwidth}, {fullwidth, emoji}},
        {"a folder before the folders inside it", {"a/b", "a-b", "a"}, {"a", "a-b", "a/b"}},
    };
    for (const Case& c : cases) {
        QStringList paths = c.paths;
        FilesPaneSnapshot::sortAscending(paths);
        EXPECT_EQ(paths, c.sorted) << c.name;
    }
}

TEST(FilesPaneSnapshotSanitize, KeepsTheSafePathsOfTheFirstEntriesOnceEachInOrder)
{
    const QUuid id = QUuid::createUuid();
    // Both lists are longer than their limits, which are 512 expanded folders and 128 open
    // documents.
    const FilesPaneSnapshot limits{id, "/ws", numbered(600), numbered(200), std::nullopt, {}};
    const FilesPaneSnapshot clean = limits.sanitized();
    EXPECT_EQ(clean.expandedPaths, numbered(512));
    EXPECT_EQ(clean.openDocumentPaths, numbered(128));
    EXPECT_EQ(clean.id, id);
    EXPECT_EQ(clean.workspaceID, "/ws");

    // Unsafe entries still use up the looked-at window.
    QStringList late = QStringList(128, "..");
    // This is entry 129, one past the window, so it is dropped although it is the only safe path
    // in the list.
    late << "late.txt";
    EXPECT_TRUE((FilesPaneSnapshot{id, "/ws", {}, late, std::nullopt, {}}).sanitized().openDocumentPaths.isEmpty());

    struct Case {
        const char* name;
        QStringList open;
        std::optional<QString> selected;
        QStringList keptOpen;
        std::optional<QString> keptSelected;
    };
    // A selection survives only if its path is among the open paths that were kept. Otherwise it
    // becomes empty, and no other path is chosen at this stage.
    const Case cases[] = {
        {"second, first, second again", {"b.txt", "a.txt", "b.txt"}, "b.txt", {"a.txt", "b.txt"}, "b.txt"},
        {"a selection not among the open paths", {"a.txt"}, "c.txt", {"a.txt"}, std::nullopt},
        {"an unsafe selection", {"a.txt", "../a.txt"}, "../a.txt", {"a.txt"}, std::nullopt},
        {"no selection", {"a.txt"}, std::nullopt, {"a.txt"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The expanded list is the same for every row: the second z is a duplicate and /abs is
        // absolute, which leaves a and z in sorted order.
        const FilesPaneSnapshot out = FilesPaneSnapshot{id, "/ws", {"z", "a", "z", "/abs"}, c.open, c.selected, {}}.sanitized();
        EXPECT_EQ(out.expandedPaths, (QStringList{"a", "z"})) << c.name;
        EXPECT_EQ(out.openDocumentPaths, c.keptOpen) << c.name;
        EXPECT_EQ(out.selectedDocumentPath, c.keptSelected) << c.name;
    }
}

class FilesPaneRestoreTest : public FilesSessionFixture {
protected:
    // Shares the workspace folder and io with the fixture's session but starts with no tabs or
    // expanded folders of its own, so whatever shows up after a restore came from the snapshot.
    std::unique_ptr<FilesSession> freshSession(const QUuid& id)
    {
        return std::make_unique<FilesSession>(workspaceAt(root), id, io);
    }

    static QStringList openPaths(const FilesSession& s)
    {
        QStringList paths;
        for (const FilesDocument& document : s.openDocuments())
            paths << document.relPath;
        return paths;
    }

    // Returns void because ASSERT_TRUE needs that. Once the root is listed the tabs can be
    // checked, but folders nested deeper may still be loading.
    static void restoreAndWait(FilesSession& s, const FilesPaneSnapshot& snapshot)
    {
        s.restore(snapshot);
        ASSERT_TRUE(waitFor([&] { return s.hasListedRoot(); }));
    }
};

TEST_F(FilesPaneRestoreTest, DropsWhatChangedKindOrLeftTheWorkspace)
{
    // Both names now hold the opposite kind of what the snapshot says: was-folder is stored as
    // expanded but is a file, and was-file.txt is stored as open but is a folder.
    put("was-folder", "now a file\n");
    QDir().mkpath(root + "/was-file.txt");
    put("b.txt", "b\n");
    put("a.txt", "a\n");
    QDir().mkpath(root + "/src");
    QDir().mkpath(tmp.path() + "/outside/sub");
    put("../outside/o.txt", "o\n");
    // The paths through link look harmless as text, so sanitized() keeps them. Only the disk shows
    // that they lead out of the workspace.
    QFile::link(tmp.path() + "/outside", root + "/link");

    const FilesPaneSnapshot stored{session->id(), root, {"was-folder", "src", "link/sub", "link"},
                                   {"was-file.txt", "link/o.txt", "b.txt", "a.txt"}, "was-file.txt", {}};
    QList<qsizetype> tabCounts;
    // Reads still in flight when the test ends must not reach this frame's list.
    QObject counting;
    // The connection is tied to counting, which is declared after tabCounts and so destroyed
    // before it. That disconnects the lambda while the list still exists.
    QObject::connect(session.get(), &FilesSession::openDocumentsChanged, &counting,
                     [&] { tabCounts << session->openDocuments().size(); });
    // Holding the worker keeps the disk's answers back, which gives the test a moment to take a
    // snapshot in the middle of a restore. Without it the check below would race with the reads.
    holdWorker();
    session->restore(stored);
    EXPECT_EQ(session->snapshot(), stored.sanitized()) << "before the disk answers, a capture keeps the stored pane";
    worker->release();
    ASSERT_TRUE(waitFor([&] { return session->hasListedRoot(); }));
    // was-folder is no longer a folder, and link and link/sub lead outside, so src alone remains.
    EXPECT_EQ(session->expanded(), QSet<QString>{"src"});
    EXPECT_EQ(openPaths(*session), (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(session->selectedDocument()->relPath, "b.txt") << "the stored selection is gone: the last one opened";
    ASSERT_FALSE(tabCounts.isEmpty());
    EXPECT_EQ(tabCounts.first(), 2) << "the tabs arrive in one step";
    // src is empty on disk, so once listed it has an empty set of children.
    EXPECT_EQ(find(session->roots(), "src")->children, QList<FilesTreeNode>{}) << "an expanded folder comes back listed";
    EXPECT_EQ(session->snapshot().openDocumentPaths, (QStringList{"a.txt", "b.txt"}));
}

TEST_F(FilesPaneRestoreTest, ASnapshotRestoresIntoANewSessionAsItWas)
{
    put("src/lib/b.c", "b\n");
    put("src/a.c", "a\n");
    put("z.txt", "z\n");
    session->reloadRoot();
    ASSERT_TRUE(waitFor([&] { return session->hasListedRoot(); }));
    ASSERT_TRUE(find(session->roots(), "src"));
    // Folders are listed one level at a time. src/lib has no node until src has been activated and
    // read, so the wait has to come before the next lookup.
    session->activate(*find(session->roots(), "src"));
    ASSERT_TRUE(waitFor([&] { return find(session->roots(), "src/lib") != nullptr; }));
    session->activate(*find(session->roots(), "src/lib"));
    for (const char* path : {"z.txt", "src/lib/b.c", "src/a.c"})
        session->openDocument(fileNode(path));
    // Index 1 is src/lib/b.c. It is not the last tab in either order, so a restore that fell back
    // to the last one opened would select z.txt and fail below.
    session->selectDocument(session->openDocuments()[1].id);
    const FilesPaneSnapshot taken = session->snapshot();
    EXPECT_EQ(taken.openDocumentPaths, (QStringList{"z.txt", "src/lib/b.c", "src/a.c"})) << "tab order when taken";

    const auto restored = freshSession(taken.id);
    restoreAndWait(*restored, taken);
    EXPECT_EQ(restored->expanded(), session->expanded());
    // Tabs come back in ascending path order, not in the order they had when the snapshot was
    // taken.
    EXPECT_EQ(openPaths(*restored), (QStringList{"src/a.c", "src/lib/b.c", "z.txt"}));
    EXPECT_EQ(restored->selectedDocument()->relPath, "src/lib/b.c");
    // Nobody activates a folder in the new session, so finding this node shows that the nested
    // expanded folder was listed by the restore itself.
    ASSERT_TRUE(waitFor([&] { return find(restored->roots(), "src/lib/b.c") != nullptr; }));
    restored->cancelTasks();
}

TEST_F(FilesPaneRestoreTest, AStoredRecordComesBackAndIsWrittenBackEqual)
{
    put("docs/readme.md", "r\n");
    put("main.c", "m\n");
    const QUuid id = QUuid::createUuid();
    // The record is written just as the encoder is expected to write it: the id in upper case
    // without braces and the paths already ascending. Any other spelling or order would fail the
    // comparison below, even though it might restore the same pane.
    const QJsonObject stored = QJsonDocument::fromJson(QStringLiteral(R"({"kind": "files", "payload": {
        "id": "%1", "workspaceID": "%2", "expandedPaths": ["docs"],
        "openDocumentPaths": ["docs/readme.md", "main.c"], "selectedDocumentPath": "main.c", "zoom": 2}})")
                                                           .arg(id.toString(QUuid::WithoutBraces).toUpper(), root)
                                                           .toUtf8())
                                   .object();
    const auto record = decodeSessionPaneRecord(stored);
    ASSERT_TRUE(record);
    const auto restored = freshSession(id);
    restoreAndWait(*restored, std::get<FilesPaneSnapshot>(*record).sanitized());
    // The whole object is compared, so zoom also has to survive decoding, cleaning, the restore
    // and the new snapshot.
    EXPECT_EQ(encodeSessionPaneRecord(SessionPaneRecord(restored->snapshot())), stored)
        << QJsonDocument(encodeSessionPaneRecord(SessionPaneRecord(restored->snapshot()))).toJson().toStdString();
    restored->cancelTasks();

    // Each of these keys is required, and removing one makes the whole record fail to decode. The
    // payload is a copy, so it has to be put back into the record after the edit.
    for (const char* key : {"id", "workspaceID", "expandedPaths", "openDocumentPaths"}) {
        QJsonObject broken = stored;
        QJsonObject payload = broken["payload"].toObject();
        payload.remove(key);
        broken["payload"] = payload;
        EXPECT_FALSE(decodeSessionPaneRecord(broken)) << key;
    }
    // The selection is the one optional key among the five path and id entries, since a pane may
    // have nothing selected.
    QJsonObject noSelection = stored;
    QJsonObject payload = noSelection["payload"].toObject();
    payload.remove("selectedDocumentPath");
    noSelection["payload"] = payload;
    EXPECT_TRUE(decodeSessionPaneRecord(noSelection));
}

} // namespace
} // namespace qv::test
