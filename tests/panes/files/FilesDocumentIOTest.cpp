#include "panes/files/FilesDocumentIO.h"

#include "app/Unprivileged.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace qv;
using Kind = FilesLoadOutcome::Kind;

namespace {

const QString kNotRegular = QStringLiteral("This is not a regular file and was not opened.");
const QString kOutside = QStringLiteral("This file resolves outside the workspace and was not opened.");
const QUuid kDocument = QUuid::createUuid();

class FilesDocumentIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::umask(022);
        ASSERT_TRUE(m_tmp.isValid());
        root = m_tmp.path() + QStringLiteral("/app");
        ASSERT_TRUE(QDir().mkpath(root));
    }

    QString put(const QString& rel, const QByteArray& bytes)
    {
        const QString path = root + u'/' + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    FilesReadResult read(const QString& path, const QUuid& document = kDocument)
    {
        std::optional<FilesReadResult> got;
        io.read(path, root, document, &context, [&](FilesReadResult r) { got = std::move(r); });
        EXPECT_TRUE(test::waitFor([&] { return got.has_value(); }));
        return got.value_or(FilesReadResult{});
    }

    std::optional<FilesSaveIssue> write(const QString& path, const QString& text, const FilesTextForm& form = {},
                                        const QByteArray& expected = {}, const QUuid& document = kDocument)
    {
        std::optional<std::optional<FilesSaveIssue>> got;
        io.write(path, root, document, text, form, expected, nullptr, &context,
                 [&](std::optional<FilesSaveIssue> r) { got = r; });
        EXPECT_TRUE(test::waitFor([&] { return got.has_value(); }));
        return got.value_or(FilesSaveIssue::failed(QStringLiteral("no answer")));
    }

    QStringList entries(const QString& dir) const
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_tmp;
    QString root;
    QObject context;
    FilesDocumentIO io;
};

TEST_F(FilesDocumentIOTest, ResolvesOnlyPathsInsideTheRoot)
{
    put(QStringLiteral("src/a.txt"), "a");
    QDir().mkpath(m_tmp.path() + QStringLiteral("/app-old"));
    QFile(m_tmp.path() + QStringLiteral("/app-old/b.txt")).open(QIODevice::WriteOnly);
    QFile::link(root + QStringLiteral("/src/a.txt"), root + QStringLiteral("/in-link"));
    QFile::link(m_tmp.path() + QStringLiteral("/app-old/b.txt"), root + QStringLiteral("/out-link"));
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const struct {
        const char* name;
        QString path;
        QString root;
        std::optional<QString> resolved;
    } cases[] = {
        {"inside", root + QStringLiteral("/src/a.txt"), root, realRoot + QStringLiteral("/src/a.txt")},
        {"dots", root + QStringLiteral("/src/../src/./a.txt"), root, realRoot + QStringLiteral("/src/a.txt")},
        {"root itself", root, root, realRoot},
        {"sibling with the root's name as prefix", m_tmp.path() + QStringLiteral("/app-old/b.txt"), root, std::nullopt},
        {"link inside to inside", root + QStringLiteral("/in-link"), root, realRoot + QStringLiteral("/src/a.txt")},
        {"link inside to outside", root + QStringLiteral("/out-link"), root, std::nullopt},
        {"escape by dots", root + QStringLiteral("/../app-old/b.txt"), root, std::nullopt},
        {"missing leaf", root + QStringLiteral("/src/gone.txt"), root, realRoot + QStringLiteral("/src/gone.txt")},
        {"missing folder", root + QStringLiteral("/nope/gone.txt"), root, std::nullopt},
        {"root of /", m_tmp.path() + QStringLiteral("/app-old/b.txt"), QStringLiteral("/"),
         QFileInfo(m_tmp.path()).canonicalFilePath() + QStringLiteral("/app-old/b.txt")},
        {"/ under a root of /", QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("/")},
        {"missing root", root + QStringLiteral("/src/a.txt"), root + QStringLiteral("/none"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FilesDocumentIO::resolveInsideRoot(c.path, c.root), c.resolved);
    }
}

TEST_F(FilesDocumentIOTest, ReadsEachKindWithinItsLimit)
{
    QByteArray zeroEarly(100, 'a');
    zeroEarly[50] = '\0';
    const struct {
        const char* name;
        QByteArray bytes;
        Kind kind;
        FilesDocumentState state;
    } cases[] = {
        {"notes.txt", QByteArray(2'097'152, 'a'), Kind::text, {}},
        {"big.txt", QByteArray(2'097'153, 'a'), Kind::unavailable, FilesDocumentState::tooLarge(2'097'153)},
        {"Logo.PNG", QByteArray(50'331'648, 'p'), Kind::preview, {}},
        {"Huge.png", QByteArray(50'331'649, 'p'), Kind::unavailable, FilesDocumentState::tooLarge(50'331'649, FilesDocumentIO::kPreviewLimit)},
        {"empty.txt", QByteArray(), Kind::text, {}},
        {"zero.txt", zeroEarly, Kind::unavailable, FilesDocumentState::binary()},
        {"doc.pdf", QByteArray("%PDF-1.4"), Kind::preview, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FilesReadResult r = read(put(QString::fromLatin1(c.name), c.bytes));
        ASSERT_TRUE(r.outcome) << r.failure.toStdString();
        EXPECT_EQ(r.outcome->kind, c.kind);
        if (c.kind == Kind::unavailable)
            EXPECT_EQ(r.outcome->state, c.state);
        if (c.kind == Kind::text)
            EXPECT_EQ(r.outcome->text.size(), c.bytes.size());
        if (c.kind == Kind::preview)
            EXPECT_EQ(r.outcome->data.size(), c.bytes.size());
    }
    EXPECT_EQ(FilesDocumentIO::classify("x", QStringLiteral("a.PDF")).previewKind, FilesPreviewKind::pdf);
}

qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

TEST_F(FilesDocumentIOTest, AHugeFileCostsOnlyItsLimit)
{
    const QString path = put(QStringLiteral("huge.log"), {});
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 3'000'000'000LL), 0);
    const qint64 before = bytesReadByProcess();
    const FilesReadResult r = read(path);
    const qint64 readBytes = bytesReadByProcess() - before;
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(r.outcome->state, FilesDocumentState::tooLarge(3'000'000'000LL));
    EXPECT_GE(readBytes, FilesDocumentIO::kTextLimit);
    EXPECT_LT(readBytes, FilesDocumentIO::kTextLimit + 256 * 1024) << "read no more than the limit and one byte";
}

TEST_F(FilesDocumentIOTest, RefusesFifosAndSocketsAndGoesOn)
{
    const QString fifo = root + QStringLiteral("/x.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString sock = root + QStringLiteral("/s.sock");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(sock);
    ASSERT_LT(size_t(native.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    EXPECT_EQ(read(fifo).failure, kNotRegular);
    EXPECT_EQ(read(sock).failure, kNotRegular);
    EXPECT_EQ(read(root).failure, kNotRegular);
    const FilesReadResult after = read(put(QStringLiteral("ok.txt"), "fine"));
    ASSERT_TRUE(after.outcome);
    EXPECT_EQ(after.outcome->text, QStringLiteral("fine"));
    ::close(fd);
}

TEST_F(FilesDocumentIOTest, ReadFailuresAreOneSentence)
{
    EXPECT_EQ(read(root + QStringLiteral("/gone.txt")).failure,
              QStringLiteral("The file could not be read: No such file or directory."));
    // Root reads every file: the refusal is read as user nobody, in a folder of theirs.
    const QString secret = put(QStringLiteral("secret.txt"), "s");
    ASSERT_TRUE(test::Unprivileged::handOver(m_tmp.path()));
    ::chmod(QFile::encodeName(secret).constData(), 0);
    test::Unprivileged nobody;
    ASSERT_TRUE(nobody.ok()) << "root could not give up its rights";
    EXPECT_EQ(read(secret).failure, QStringLiteral("The file could not be read: Permission denied."));
    ::chmod(QFile::encodeName(secret).constData(), 0600);
    const FilesReadResult again = read(secret);
    ASSERT_TRUE(again.outcome) << "the folder itself was open to the reader";
    EXPECT_EQ(again.outcome->text, QStringLiteral("s"));
}

TEST_F(FilesDocumentIOTest, LinksInsideWriteTheTargetAndLinksOutsideAreRefused)
{
    const QString target = put(QStringLiteral("real.txt"), "one\n");
    const QString link = root + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(target, link));
    const FilesReadResult r = read(link);
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(r.outcome->text, QStringLiteral("one\n"));
    EXPECT_EQ(write(link, QStringLiteral("two\n")), std::nullopt);
    EXPECT_EQ(contents(target), QByteArray("two\n"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    QTemporaryDir outside;
    QFile(outside.path() + QStringLiteral("/o.txt")).open(QIODevice::WriteOnly);
    const QString outLink = root + QStringLiteral("/out.txt");
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/o.txt"), outLink));
    EXPECT_EQ(read(outLink).failure, kOutside);
    EXPECT_EQ(write(outLink, QStringLiteral("x")), FilesSaveIssue::outsideWorkspace());
    EXPECT_EQ(contents(outside.path() + QStringLiteral("/o.txt")), QByteArray());
}

// An agent-instructions file kept under two names: CLAUDE.md links to AGENTS.md. Both names
// read as one file, and two documents of it each answer for their own saves only.
TEST_F(FilesDocumentIOTest, TwoDocumentsOfOneFileNeverOverwriteEachOther)
{
    const QString agents = put(QStringLiteral("AGENTS.md"), "# Rules\n");
    const QString claude = root + QStringLiteral("/CLAUDE.md");
    ASSERT_TRUE(QFile::link(QStringLiteral("AGENTS.md"), claude));
    const QString hard = root + QStringLiteral("/RULES.md");
    ASSERT_EQ(::link(QFile::encodeName(agents).constData(), QFile::encodeName(hard).constData()), 0);
    const QString other = put(QStringLiteral("README.md"), "# Rules\n");

    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const FilesReadResult a = read(agents, first);
    const FilesReadResult c = read(claude, second);
    ASSERT_TRUE(a.identity && c.identity);
    EXPECT_EQ(*a.identity, *c.identity) << "a link and its target";
    EXPECT_EQ(read(hard, QUuid::createUuid()).identity, a.identity) << "a second hard link";
    EXPECT_NE(read(other, QUuid::createUuid()).identity, a.identity) << "same bytes, another file";

    EXPECT_EQ(write(agents, QStringLiteral("# Rules\nfirst\n"), {}, {}, first), std::nullopt);
    EXPECT_EQ(write(claude, QStringLiteral("# Rules\nsecond\n"), {}, {}, second), FilesSaveIssue::conflict())
        << "the second document still holds the bytes before the first save";
    EXPECT_EQ(contents(agents), QByteArray("# Rules\nfirst\n"));
    EXPECT_TRUE(QFileInfo(claude).isSymLink());

    ASSERT_TRUE(read(claude, second).outcome); // its revert
    EXPECT_EQ(write(claude, QStringLiteral("# Rules\nsecond\n"), {}, {}, second), std::nullopt);
    EXPECT_EQ(write(agents, QStringLiteral("# Rules\nthird\n"), {}, {}, first), FilesSaveIssue::conflict());
    EXPECT_EQ(contents(agents), QByteArray("# Rules\nsecond\n"));
}

TEST_F(FilesDocumentIOTest, SavesKeepTheFileModeAndForm)
{
    for (mode_t mode : {mode_t(0755), mode_t(0600)}) {
        SCOPED_TRACE(mode);
        const QString path = put(QStringLiteral("run.sh"), "#!/bin/sh\n");
        ::chmod(QFile::encodeName(path).constData(), mode);
        ASSERT_TRUE(read(path).outcome);
        EXPECT_EQ(write(path, QStringLiteral("#!/bin/sh\necho hi\n")), std::nullopt);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }

    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) + QByteArray("a\0\r\0\n\0b\0", 8);
    const QString path = put(QStringLiteral("wide.txt"), utf16);
    const FilesReadResult r = read(path);
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(write(path, r.outcome->text + QStringLiteral("\nc"), r.outcome->form, utf16), std::nullopt);
    EXPECT_EQ(contents(path), utf16 + QByteArray("\r\0\n\0c\0", 6));
}

namespace {

struct stat statOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

std::optional<QByteArray> attribute(const QString& path, const char* name)
{
    QByteArray value(4096, '\0');
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    if (n < 0)
        return std::nullopt;
    value.truncate(n);
    return value;
}

// A POSIX access ACL as the kernel stores it: the owner rw, user nobody r, the group and
// the mask r, others nothing.
QByteArray accessACL()
{
    QByteArray acl;
    const auto put32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) acl += char((v >> (8 * i)) & 0xFF); };
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        acl += char(tag & 0xFF); acl += char(tag >> 8); acl += char(perm & 0xFF); acl += char(perm >> 8); put32(id);
    };
    put32(2);
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 4, 65534);
    entry(0x04, 4, 0xFFFFFFFF);
    entry(0x10, 4, 0xFFFFFFFF);
    entry(0x20, 0, 0xFFFFFFFF);
    return acl;
}

} // namespace

// A save edits the file the user has, not a new file of the same name: its other hard links
// see the edit, its owner (when root saves another user's file), ACL and attributes stay,
// and a name at the system's 255-byte limit saves, all with the bytes as edited.
TEST_F(FilesDocumentIOTest, SavesKeepTheFilesIdentity)
{
    const QString linked = put(QStringLiteral("linked.txt"), "one\n");
    const QString second = root + QStringLiteral("/also-linked.txt");
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(second).constData()), 0);
    const ino_t inode = statOf(linked).st_ino;
    ASSERT_TRUE(read(linked).outcome);
    EXPECT_EQ(write(linked, QStringLiteral("one\ntwo\n")), std::nullopt);
    EXPECT_EQ(contents(second), QByteArray("one\ntwo\n")) << "the other link sees the edit";
    EXPECT_EQ(statOf(linked).st_ino, inode);
    EXPECT_EQ(statOf(linked).st_nlink, nlink_t(2));
    ASSERT_TRUE(read(linked).outcome);
    EXPECT_EQ(write(linked, QStringLiteral("1\n")), std::nullopt);
    EXPECT_EQ(contents(second), QByteArray("1\n")) << "a shorter text leaves no old tail";

    const QString longName = QString(251, u'n') + QStringLiteral(".txt");
    ASSERT_EQ(QFile::encodeName(longName).size(), 255);
    const QString longPath = put(longName, "long\n");
    ASSERT_TRUE(read(longPath).outcome);
    EXPECT_EQ(write(longPath, QStringLiteral("longer\n")), std::nullopt);
    EXPECT_EQ(contents(longPath), QByteArray("longer\n"));

    const QString marked = put(QStringLiteral("marked.txt"), "m\n");
    ::chmod(QFile::encodeName(marked).constData(), 0640);
    const QByteArray native = QFile::encodeName(marked);
    const bool userAttributes = ::setxattr(native.constData(), "user.qv.note", "kept", 4, 0) == 0;
    const bool acls = ::setxattr(native.constData(), "system.posix_acl_access", accessACL().constData(),
                                 size_t(accessACL().size()), 0) == 0;
    const bool asRoot = ::geteuid() == 0;
    if (asRoot)
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
    const auto aclBefore = attribute(marked, "system.posix_acl_access");
    const mode_t modeBefore = statOf(marked).st_mode & 07777;
    ASSERT_TRUE(read(marked).outcome);
    EXPECT_EQ(write(marked, QStringLiteral("m\nedited\n")), std::nullopt);
    EXPECT_EQ(contents(marked), QByteArray("m\nedited\n"));
    EXPECT_EQ(statOf(marked).st_mode & 07777, modeBefore);
    if (userAttributes)
        EXPECT_EQ(attribute(marked, "user.qv.note"), QByteArray("kept"));
    if (acls)
        EXPECT_EQ(attribute(marked, "system.posix_acl_access"), aclBefore);
    if (asRoot) {
        EXPECT_EQ(statOf(marked).st_uid, uid_t(65534)) << "root's save keeps another user's file theirs";
        EXPECT_EQ(statOf(marked).st_gid, gid_t(65534));
    }
    EXPECT_EQ(entries(root).filter(QStringLiteral(".qv-")), QStringList{}) << "no temporary file left";
}

// The save run as user nobody (through setpriv, as a user runs it): a file of another owner
// that nobody may write is edited in place and stays its owner's; a folder nobody may not
// write refuses the save and keeps the file.
TEST_F(FilesDocumentIOTest, AnUnprivilegedSaveKeepsTheOwnerOrFailsCleanly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "setting another user's files up takes root";
    const QString probe = qEnvironmentVariable("QV_TEST_BIN_DIR") + QStringLiteral("/panes_files_save_probe");
    ASSERT_TRUE(QFileInfo(probe).isExecutable()) << probe.toStdString();
    for (const QString& folder : {m_tmp.path(), root})
        ::chmod(QFile::encodeName(folder).constData(), 0777);
    const auto runAsNobody = [&](const QString& file) {
        QProcess p;
        p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), probe, root, file, QStringLiteral("theirs")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return std::pair{p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed()};
    };

    const QString shared = put(QStringLiteral("shared.txt"), "root's\n");
    ::chmod(QFile::encodeName(shared).constData(), 0666);
    const ino_t inode = statOf(shared).st_ino;
    const auto [code, said] = runAsNobody(shared);
    EXPECT_EQ(said, QStringLiteral("saved"));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(contents(shared), QByteArray("root's\ntheirs\n"));
    EXPECT_EQ(statOf(shared).st_uid, uid_t(0)) << "still root's file";
    EXPECT_EQ(statOf(shared).st_mode & 07777, mode_t(0666));
    EXPECT_EQ(statOf(shared).st_ino, inode);

    const QString lockedFolder = root + QStringLiteral("/locked");
    const QString locked = put(QStringLiteral("locked/b.txt"), "base\n");
    ASSERT_EQ(::chown(QFile::encodeName(locked).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chown(QFile::encodeName(lockedFolder).constData(), 65534, 65534), 0);
    ::chmod(QFile::encodeName(lockedFolder).constData(), 0555);
    const auto [lockedCode, lockedSaid] = runAsNobody(locked);
    EXPECT_EQ(lockedCode, 1);
    EXPECT_EQ(lockedSaid, QStringLiteral("The file could not be saved: Permission denied."));
    EXPECT_EQ(contents(locked), QByteArray("base\n"));
    EXPECT_EQ(entries(lockedFolder), QStringList{QStringLiteral("b.txt")});
    ::chmod(QFile::encodeName(lockedFolder).constData(), 0755);
}

TEST_F(FilesDocumentIOTest, ASaveNeverOverwritesAChangeOnDisk)
{
    const QString path = put(QStringLiteral("a.txt"), "base\n");
    ASSERT_TRUE(read(path).outcome);
    EXPECT_EQ(write(path, QStringLiteral("first\n")), std::nullopt);
    EXPECT_EQ(write(path, QStringLiteral("second\n")), std::nullopt) << "compares with what the first save wrote";
    EXPECT_EQ(contents(path), QByteArray("second\n"));

    put(QStringLiteral("a.txt"), "theirs\n");
    EXPECT_EQ(write(path, QStringLiteral("mine\n")), FilesSaveIssue::conflict());
    EXPECT_EQ(contents(path), QByteArray("theirs\n"));
    ASSERT_TRUE(read(path).outcome); // a revert reads the new version
    EXPECT_EQ(write(path, QStringLiteral("mine\n")), std::nullopt);

    // Never read here: the expected bytes are the baseline.
    const QString fresh = put(QStringLiteral("fresh.txt"), "on disk\n");
    const QUuid unread = QUuid::createUuid();
    EXPECT_EQ(write(fresh, QStringLiteral("x"), {}, "something else\n", unread), FilesSaveIssue::conflict());
    EXPECT_EQ(write(fresh, QStringLiteral("x"), {}, "on disk\n", unread), std::nullopt);
}

TEST(FilesDocumentIOStrike, AWriterInsideTheLastCheckGivesConflictAndNoTemporaryFile)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const QString path = root + QStringLiteral("/a.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("base");
    f.close();
    FilesDocumentIO io([](const QString& target) {
        QFile other(target);
        if (other.open(QIODevice::WriteOnly | QIODevice::Append))
            other.write(" and theirs");
    });
    QObject context;
    std::optional<std::optional<FilesSaveIssue>> got;
    io.write(path, root, QUuid::createUuid(), QStringLiteral("mine"), {}, "base", nullptr, &context, [&](auto r) { got = r; });
    ASSERT_TRUE(test::waitFor([&] { return got.has_value(); }));
    EXPECT_EQ(*got, FilesSaveIssue::conflict());
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("base and theirs"));
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.txt")});
}

TEST_F(FilesDocumentIOTest, FailedSavesLeaveEverythingAsItWas)
{
    const QString path = put(QStringLiteral("sub/a.txt"), "base");
    ASSERT_TRUE(read(path).outcome);
    QFile::remove(path);
    const auto deleted = write(path, QStringLiteral("x"));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, FilesSaveIssue::deleted()) << "a deleted file is told as such, not as a read failure";
    EXPECT_TRUE(entries(root + QStringLiteral("/sub")).isEmpty()) << "nothing created";

    // Root writes into read-only folders: the locked folder is tried as user nobody.
    const QString locked = put(QStringLiteral("locked/b.txt"), "base");
    ASSERT_TRUE(test::Unprivileged::handOver(m_tmp.path()));
    test::Unprivileged nobody;
    ASSERT_TRUE(nobody.ok()) << "root could not give up its rights";
    ASSERT_TRUE(read(locked).outcome);
    ::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0555);
    const auto issue = write(locked, QStringLiteral("x"));
    ::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0755);
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->text(), QStringLiteral("The file could not be saved: Permission denied."));
    EXPECT_EQ(contents(locked), QByteArray("base"));
}

TEST_F(FilesDocumentIOTest, ACancelledSaveReportsNothingAndWritesNothing)
{
    const QString path = put(QStringLiteral("a.txt"), "base");
    ASSERT_TRUE(read(path).outcome);
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    bool answered = false;
    io.write(path, root, kDocument, QStringLiteral("x"), {}, "base", cancel, &context, [&](auto) { answered = true; });
    // A read queued behind it proves the save has run.
    EXPECT_TRUE(read(path).outcome);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_EQ(contents(path), QByteArray("base"));
}

TEST(FilesDocument, OpensLoadingWithTheNamesLanguage)
{
    const QUuid id = QUuid::createUuid();
    const FilesDocument doc = FilesDocument::opening(id, QUrl::fromLocalFile(QStringLiteral("/w/Makefile")), QStringLiteral("Makefile"));
    EXPECT_EQ(doc.state, FilesDocumentState::loading());
    EXPECT_EQ(doc.name, QStringLiteral("Makefile"));
    EXPECT_EQ(doc.language, FilesLanguage::makefile);
    EXPECT_EQ(doc.indent, FilesIndent::spaces(4));
    EXPECT_EQ(doc.form, FilesTextForm{});
    EXPECT_FALSE(doc.isDirty());
    FilesDocument edited = doc;
    edited.state = FilesDocumentState::ready();
    edited.text = QStringLiteral("x");
    EXPECT_TRUE(edited.isDirty());
    EXPECT_EQ(FilesSaveIssue::outsideWorkspace().text(),
              QStringLiteral("This file now resolves outside the workspace and was not saved."));
}

} // namespace
