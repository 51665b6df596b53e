// The @-mention vocabulary: the token at the caret, matching and ranking an index for a
// query, and the walk that builds a workspace's index from real temporary trees.
#include "chat/FileMention.h"
#include "chat/FileMentionIndex.h"

#include "support/FileFixtures.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qv;

namespace qv {
// gtest finds this by argument-dependent lookup, so it has to be in the token's own namespace. A
// failed comparison then shows the start, end and query instead of raw bytes.
inline void PrintTo(const FileMentionToken& t, std::ostream* os)
{
    *os << "{" << t.start << ", " << t.end << ", \"" << t.query.toStdString() << "\"}";
}
} // namespace qv

namespace {

// --- Token ----------------------------------------------------------------------------------

struct TokenCase {
    // Printed when the case fails, as the loop would not otherwise tell which row it was.
    const char* label;
    QString text;
    // Counted in UTF-16 units, as QString indexes are, so an emoji before the caret takes two.
    int caret;
    // The start is the position of the "@" and the end is the caret; the query is what lies
    // between, without the "@". nullopt means no mention ends at the caret.
    std::optional<FileMentionToken> expected;
};

TEST(FileMentionToken, FindsTheMentionEndingAtTheCaret)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    // The "@" must come first or follow white space, so "mail@src" and "@@src" give nothing. In
    // "look @src/ma" it is at 5 and the caret at 12, hence {5, 12}. A caret of 99 in the five
    // units of "x @ab" is taken as 5, while 0 and below give no token. Combining marks belong to
    // the query, but a colon, a space or an emoji ends it.
    const QList<TokenCase> cases = {
        {"@ at 0", "@", 1, FileMentionToken{0, 1, ""}},
        {"e-mail", "mail@src", 8, std::nullopt},
        {"after a word", "look @src/ma", 12, FileMentionToken{5, 12, "src/ma"}},
        {"text after caret ignored", "@abc def", 2, FileMentionToken{0, 2, "a"}},
        {"space inside", "@sr c", 5, std::nullopt},
        {"two @", "@@src", 5, std::nullopt},
        {"@@ alone", "@@", 2, std::nullopt},
        {"emoji in query", "@a" + emoji + "b", 5, std::nullopt},
        {"emoji before @", emoji + "@a", 4, std::nullopt},
        {"lone high surrogate in query", QString("@a") + QChar(0xD83D), 3, std::nullopt},
        {"lone low surrogate before @", QString(QChar(0xDE00)) + "@a", 3, std::nullopt},
        {"caret past end", "x @ab", 99, FileMentionToken{2, 5, "ab"}},
        {"caret at 0", "@ab", 0, std::nullopt},
        {"caret negative", "@ab", -1, std::nullopt},
        {"no @ at all", "abc", 3, std::nullopt},
        {"newline before @", "a\n@x", 4, FileMentionToken{2, 4, "x"}},
        {"punctuation set", "@a.b_c-d/e", 10, FileMentionToken{0, 10, "a.b_c-d/e"}},
        {"letters and marks", QString::fromUtf8("@cafe\xCC\x81"), 6, FileMentionToken{0, 6, QString::fromUtf8("cafe\xCC\x81")}},
        {"colon stops", "@a:b", 4, std::nullopt},
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(FileMention::token(c.text, c.caret), c.expected) << c.label;
}

// --- Matching -------------------------------------------------------------------------------

FileMentionEntry file(const QString& path)
{
    // The name is the path's last part, so "src/app.ts" matches by the name "app.ts" before its
    // path is considered.
    return {path.section(u'/', -1), path, false, false};
}

FileMentionEntry folder(const QString& path)
{
    return {path.section(u'/', -1), path, true, false};
}

// Keeps order and duplicates, so comparing the result checks the ranking itself.
QStringList paths(const QList<FileMentionEntry>& entries)
{
    QStringList out;
    for (const FileMentionEntry& e : entries)
        out << e.relPath;
    return out;
}

// Names are ordered by locale, so the tests fix one and restore the default that `m_saved` took
// before the constructor's body ran.
class FileMentionMatch : public ::testing::Test {
protected:
    FileMentionMatch() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~FileMentionMatch() override { QLocale::setDefault(m_saved); }
    QLocale m_saved;
};

TEST_F(FileMentionMatch, RanksFoldersThenFilesByTierDepthLengthAndName)
{
    // Shuffled on purpose; the order comes from the ranking alone.
    const QList<FileMentionEntry> entries = {
        folder("app/y"), file("myapp.ts"), file("app/x.ts"), file("src/app.ts"), folder("webapp"),
        file("app.ts"),  folder("apps"),   folder("app"),    file("zzz.txt"),
    };
    // Letter case is ignored. Folders matched by name come first, then files, then the folder
    // app/y, matched only by its path. Among the files the tier outranks the depth: src/app.ts,
    // whose name starts with the query, comes before the shallower myapp.ts, which only contains
    // it. app/x.ts matches by its path alone and is the last of them.
    EXPECT_EQ(paths(FileMention::match(entries, "APP", 20)),
              QStringList({"app", "apps", "webapp", "app.ts", "src/app.ts", "myapp.ts", "app/x.ts", "app/y"}));
    // The limit cuts the ranked list, not the input: these are the first three of the order above,
    // although app comes eighth among the entries.
    EXPECT_EQ(paths(FileMention::match(entries, "app", 3)), QStringList({"app", "apps", "webapp"}));
    EXPECT_TRUE(FileMention::match(entries, "nothing", 20).isEmpty());
    EXPECT_TRUE(FileMention::match(entries, "app", 0).isEmpty());
}

TEST_F(FileMentionMatch, ListsChildrenFoldersFirstInCollatedOrder)
{
    const QList<FileMentionEntry> entries = {
        file("b.txt"),  file("A.txt"), folder("zeta"), folder("Alpha"), folder("src"),
        file("src/main.cpp"), folder("src/ui"), file("src/ui/deep.qml"), file("src/Build.md"),
    };
    // With an empty query only the top level is listed. Upper and lower case sort together, so
    // "Alpha" precedes "src" and "A.txt" precedes "b.txt".
    EXPECT_EQ(paths(FileMention::match(entries, "", 20)), QStringList({"Alpha", "src", "zeta", "A.txt", "b.txt"}));
    EXPECT_EQ(paths(FileMention::match(entries, "", 2)), QStringList({"Alpha", "src"}));
    // A query ending in a slash lists that folder's own children; src/ui/deep.qml is one level too
    // deep.
    EXPECT_EQ(paths(FileMention::match(entries, "src/", 20)), QStringList({"src/ui", "src/Build.md", "src/main.cpp"}));
    // Folder narrowing is exact: another letter case names another folder.
    EXPECT_TRUE(FileMention::match(entries, "SRC/", 20).isEmpty());
    // With text after the slash everything below src is searched. "deep.qml" starts with "d",
    // whereas "Build.md" only contains it, so the deeper file comes first.
    EXPECT_EQ(paths(FileMention::match(entries, "src/d", 20)), QStringList({"src/ui/deep.qml", "src/Build.md"}));
    // The part before the slash is empty and names no folder, so this does not fall back to the
    // top level.
    EXPECT_TRUE(FileMention::match(entries, "/", 20).isEmpty());
}

// --- The walk -------------------------------------------------------------------------------

void touch(const QString& path)
{
    // The parent folders must exist before the file can be written, so callers can name a nested
    // path directly.
    QDir().mkpath(QFileInfo(path).path());
    test::writeFile(path, "x");
}

// A set, since these tests care which items are in the index and not in what order; a path listed
// twice would not show.
QSet<QString> pathSet(const FileMentionIndex& index)
{
    QSet<QString> out;
    for (const FileMentionEntry& e : index.entries)
        out.insert(e.relPath);
    return out;
}

// The local file system with every listing counted and chosen folders made unreadable.
struct CountingFileSystem {
    int listings = 0;
    QStringList listed;
    // Matched against a folder's last name only, so every folder of that name is refused, wherever
    // it lies.
    QSet<QString> unreadable;
    // Only `list` is replaced; the rest stays local. The lambda writes to this object, which must
    // therefore outlive the walk.
    FileMentionFileSystem fs() 
    {
        FileMentionFileSystem out = FileMentionFileSystem::local();
        out.list = [this](const QString& folder) -> std::optional<QList<FileMentionListedItem>> {
            // Counted before the refusal, so an attempt to list an unreadable folder shows up too.
            ++listings;
            listed << folder;
            if (unreadable.contains(QFileInfo(folder).fileName()))
                return std::nullopt;
            return FileMentionFileSystem::local().list(folder);
        };
        return out;
    }
};

TEST(FileMentionIndexWalk, KeepsBuildOutputHiddenFilesAndSecretsOut)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* name : {".gitignore", ".env.example", ".env", ".env.local", ".github/ci.yml", "id_rsa",
                             "id_rsa.pub", "cert.PEM", "build", "out/x", "src/a.ts", "src/.ssh/k", "docs/secrets.json",
                             "README.md", "tls.key", ".ssh/config", "Credentials.JSON", "venv/lib.py"})
        touch(root + "/" + name);
    CountingFileSystem counting;
    // A large folder that must be skipped by name; opening it would show in the listing count.
    for (int i = 0; i < 300; ++i)
        touch(root + "/node_modules/pkg" + QString::number(i));
    const FileMentionIndex index = FileMentionIndex::build(root, counting.fs());
    // Names are compared without regard to case, so cert.PEM and Credentials.JSON are out. The
    // example environment file and the public key stay, although .env and id_rsa do not. "build"
    // is a plain file here and is still left out. docs is kept even though its only file was
    // excluded.
    EXPECT_EQ(pathSet(index), QSet<QString>({".gitignore", ".env.example", "id_rsa.pub", "src", "src/a.ts", "docs",
                                              "README.md"}));
    // Leaving items out by rule does not count as cutting the index short.
    EXPECT_FALSE(index.truncated);
    for (const QString& f : counting.listed)
        EXPECT_FALSE(f.contains("node_modules")) << f.toStdString();
    // An excluded folder is never listed, so skipping it costs nothing however much it holds.
    EXPECT_EQ(counting.listings, 3); // the root, src and docs
}

TEST(FileMentionIndexWalk, ExclusionRules)
{
    struct Case {
        const char* name;
        const char* relPath;
        bool excluded;
    };
    // The path counts as well as the name: "config" is out because it lies in .aws. Whole parts
    // are compared, so .awsome is not taken for .aws. A leading dot alone excludes nothing, as
    // .eslintrc.json shows.
    const QList<Case> cases = {
        {"build", "src/build", true},        {".eslintrc.json", ".eslintrc.json", false},
        {".ENV.production", "x/.ENV.production", true}, {"ID_RSA", "ID_RSA", true},
        {"server.P12", "a/server.P12", true}, {"config", ".aws/config", true},
        {"k", ".Docker/k", true},              {"awsome", ".awsome", false},
        {"main.c", "src/main.c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileMentionIndex::isExcluded(c.name, c.relPath), c.excluded) << c.name << " " << c.relPath;
}

TEST(FileMentionIndexWalk, StopsExactlyAtTheEntryCap)
{
    QTemporaryDir dir;
    for (int i = 0; i < 40; ++i) {
        QDir().mkpath(dir.path() + "/d" + QString::number(i));
        for (int j = 0; j < 99; ++j)
            touch(dir.path() + "/d" + QString::number(i) + "/f" + QString::number(j));
    }
    // 40 folders and 3960 files: exactly 4000 eligible items.
    FileMentionIndex index = FileMentionIndex::build(dir.path());
    // 40 × (1 + 99) = 4000. Reaching the cap is not enough to mark the index as cut; an item
    // beyond it must exist.
    EXPECT_EQ(index.entries.size(), 4000);
    EXPECT_FALSE(index.truncated);
    // Breadth-first: every folder of level 1 comes before any file inside them.
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(index.entries.at(i).isDirectory);

    // The 4001st item. The size stays at the cap and only the flag tells that something is
    // missing.
    touch(dir.path() + "/one-more");
    index = FileMentionIndex::build(dir.path());
    EXPECT_EQ(index.entries.size(), 4000);
    EXPECT_TRUE(index.truncated);
}

TEST(FileMentionIndexWalk, DepthLimitListsTheDeepestFolderButNotItsContents)
{
    QTemporaryDir dir;
    // Eight levels, with "a" as the first and "h" as the eighth.
    const QString deep = "a/b/c/d/e/f/g/h";
    QDir().mkpath(dir.path() + "/" + deep);
    FileMentionIndex index = FileMentionIndex::build(dir.path());
    EXPECT_EQ(index.entries.size(), 8);
    EXPECT_EQ(index.entries.last().relPath, deep);
    // "h" is empty, but the walk does not look inside a folder at the limit, so it has to report
    // that something may be missing.
    EXPECT_TRUE(index.truncated);

    // rmdir removes only an empty folder, so just "h" goes. The deepest folder is now the seventh,
    // which the walk may open, and the index is complete.
    QDir().rmdir(dir.path() + "/" + deep);
    index = FileMentionIndex::build(dir.path());
    EXPECT_EQ(index.entries.size(), 7);
    EXPECT_FALSE(index.truncated);
}

TEST(FileMentionIndexWalk, LinksAreFilesInsideAndAbsentOutsideAndSpecialFilesAreNeverOpened)
{
    QTemporaryDir dir, outside;
    const QString root = dir.path();
    touch(root + "/src/main.c");
    touch(outside.path() + "/secret.txt");
    // A relative target is read from the link's own folder, so this points to src within the root.
    ASSERT_EQ(::symlink("src", QFile::encodeName(root + "/inlink").constData()), 0);
    ASSERT_EQ(::symlink("src/main.c", QFile::encodeName(root + "/filelink").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(root + "/outlink").constData()), 0);
    // Seen from src this leads to "loop" in the root, which does not exist; the link is broken and
    // gets no entry.
    ASSERT_EQ(::symlink("../loop", QFile::encodeName(root + "/src/loop").constData()), 0);
    // Resolving this link leads back to itself and never reaches a file, so it too must be left
    // out without the walk looping.
    ASSERT_EQ(::symlink("self", QFile::encodeName(root + "/self").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = QFile::encodeName(root + "/sock");
    // A socket path has to fit the fixed sun_path array. The strict comparison leaves room for the
    // closing zero, which the zeroed struct supplies.
    ASSERT_LT(size_t(sockPath.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
    // Binding is what creates the socket's file in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

    // The walk would hang on opening the FIFO; it only lists it.
    const FileMentionIndex index = FileMentionIndex::build(root);
    ::close(sock);
    // inlink is listed but nothing below it, so src/main.c appears once. outlink, loop and self
    // are missing.
    EXPECT_EQ(pathSet(index), QSet<QString>({"src", "src/main.c", "inlink", "filelink", "pipe", "sock"}));
    // src is the only folder; a link to a folder is shown as a file.
    for (const FileMentionEntry& e : index.entries)
        EXPECT_EQ(e.isDirectory, e.relPath == "src") << e.relPath.toStdString();
}

TEST(FileMentionIndexWalk, RootThroughALinkMissingOrAFileAndUnreadableFolders)
{
    QTemporaryDir dir, links;
    touch(dir.path() + "/locked/inner.txt");
    touch(dir.path() + "/open/ok.txt");
    // The root itself is a link here, and unlike a link met during the walk it is followed.
    const QString viaLink = links.path() + "/ws";
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path()).constData(), QFile::encodeName(viaLink).constData()), 0);

    CountingFileSystem counting;
    // The refusal comes from the stub, so no permissions change on disk and the temporary folder
    // can still be removed.
    counting.unreadable = {"locked"};
    const FileMentionIndex index = FileMentionIndex::build(viaLink, counting.fs());
    // A folder that can't be listed keeps its own entry and loses only its contents; the walk goes
    // on with the others. Paths are relative to the root, however it was reached.
    EXPECT_EQ(pathSet(index), QSet<QString>({"locked", "open", "open/ok.txt"}));
    // An unreadable folder does not mark the index as cut short.
    EXPECT_FALSE(index.truncated);

    // A root that is missing or is a file gives the same result as an empty folder: no entries and
    // no truncation flag.
    EXPECT_EQ(FileMentionIndex::build(dir.path() + "/missing"), FileMentionIndex{});
    EXPECT_EQ(FileMentionIndex::build(dir.path() + "/open/ok.txt"), FileMentionIndex{});
}

TEST(FileMentionIndexWalk, LinkTargetsAreJudgedAgainstTheResolvedRoot)
{
    FileMentionFileSystem fs = FileMentionFileSystem::local();
    // Stands in for link resolution, so the targets can be chosen without any links on disk.
    // nullopt is the answer for a path that can't be resolved.
    fs.resolve = [](const QString& path) -> std::optional<QString> {
        if (path == "/ws/up")
            return QString("/ws");
        if (path == "/ws/sibling")
            return QString("/ws-other/x");
        return std::nullopt;
    };
    // A link whose target is the root itself counts as inside.
    EXPECT_TRUE(FileMentionIndex::makeEntry({"up", "/ws/up", false, true}, "/ws", fs).has_value());
    // "/ws-other/x" begins with the characters "/ws" but is not below that folder, so a bare
    // prefix comparison would wrongly accept it.
    EXPECT_FALSE(FileMentionIndex::makeEntry({"sibling", "/ws/sibling", false, true}, "/ws", fs).has_value());
    // Not a link, but its own path is outside the root, and that is reason enough for no entry.
    EXPECT_FALSE(FileMentionIndex::makeEntry({"x", "/elsewhere/x", false, false}, "/ws", fs).has_value());
    // The path is cleaned first: "/ws/a/./b" under "/ws/" becomes "a/b", and the slash at the end
    // of the root does no harm. The name is taken from the path, as the item's own is empty.
    EXPECT_EQ(FileMentionIndex::makeEntry({"", "/ws/a/./b", true, false}, "/ws/", fs),
              (FileMentionEntry{"b", "a/b", true, false}));
}

} // namespace
