// The starter skill library on real folders under a temporary home: what it installs,
// updates and removes, and above all what it never touches.
#include "agents/skills/SkillLibrary.h"
#include "agents/skills/SkillRowsModel.h"

#include "../app/StoreLogCapture.h"
#include "../app/Unprivileged.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

// The text as the library is handed it, without a marker. kStamped below is the same text with the
// marker line above the closing "---", and is what an installed file must hold byte for byte.
const QString kStarter = u"---\nname: root-cause\ndescription: Find it.\n---\n\nBody.\n"_s;
const QString kStamped = u"---\nname: root-cause\ndescription: Find it.\nquorvantel_one: bundled\n---\n\nBody.\n"_s;

// A file that cannot be opened gives "<unreadable>", so a missing file is never taken for an empty
// one in a comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Creates the parent folders and replaces the content. The ASSERT leaves only this helper, so
// after a failed open the calling test records the failure but runs on.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

class SkillLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Swaps the shipped texts for the map, so a test can change a starter by editing `texts`.
        // An id missing from the map reads as a starter that is not shipped. onRead runs inside
        // the read, which lets a test act in the middle of a library operation.
        library.setStarterTexts([this](const QString& id) -> std::optional<QString> {
            ++textReads;
            if (onRead)
                onRead();
            return texts.contains(id) ? std::optional(texts.value(id)) : std::nullopt;
        });
        texts.insert(u"root-cause"_s, kStarter);
    }
    QString claude() const { return home.path() + u"/.claude/skills"_s; }
    QString codex() const { return home.path() + u"/.codex/skills"_s; }
    static QString file(const QString& target) { return target + u"/root-cause/SKILL.md"_s; }
    AgentSkill skill() const { return *AgentSkill::starter(u"root-cause"_s); }
    // Used after a test has changed files itself: the scan makes the library look at the disk
    // before its state is read.
    SkillState stateAfterScan()
    {
        library.scan();
        return library.stateOf(u"root-cause"_s);
    }

    // Must stay above library, which is built from its path.
    QTemporaryDir home;
    SkillLibrary library{home.path()};
    QHash<QString, QString> texts;
    int textReads = 0;
    std::function<void()> onRead;
};

TEST_F(SkillLibraryTest, WithoutSkillFoldersNothingIsInstallableOrWritten)
{
    QSignalSpy states(&library, &SkillLibrary::statesChanged);
    library.scan();
    EXPECT_TRUE(library.targets().isEmpty());
    EXPECT_EQ(library.targetsDescription(), QString());
    // The starters are listed with a state even when there is no folder to install into.
    EXPECT_EQ(library.states().size(), 5);
    for (const AgentSkill& starter : AgentSkill::starters())
        EXPECT_EQ(library.stateOf(starter.id), SkillState::notInstalled);
    // One scan gives one signal, not one for each starter.
    EXPECT_EQ(states.count(), 1);
    library.install(skill());
    library.uninstall(skill());
    EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::notInstalled);
    // QDir::Hidden is needed because the folders that must not appear, .claude and .codex, start
    // with a dot.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(SkillLibraryTest, InstallsIntoEveryExistingFolderAndOnlyThere)
{
    QDir().mkpath(codex());
    library.scan();
    EXPECT_EQ(library.targets(), QStringList{codex()});
    EXPECT_EQ(library.targetsDescription(), u"~/.codex/skills"_s);
    library.install(skill());
    EXPECT_EQ(readAll(file(codex())), kStamped.toUtf8());
    EXPECT_FALSE(QFileInfo::exists(claude()));
    EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::installed);
    // With only the Codex folder present, its copy is the one reported. Once the Claude folder has
    // a copy too, that one is reported instead, as it comes first among the targets.
    EXPECT_EQ(library.installedFiles(skill()), codex() + u"/root-cause"_s);

    QDir().mkpath(claude());
    EXPECT_EQ(stateAfterScan(), SkillState::notInstalled) << "the first folder lacks it";
    EXPECT_EQ(library.targetsDescription(), u"~/.claude/skills and ~/.codex/skills"_s);
    // Fills in the first folder, where the copy was missing, and the state is installed again
    // because both folders now hold one.
    library.install(skill());
    EXPECT_EQ(readAll(file(claude())), kStamped.toUtf8());
    EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::installed);
    EXPECT_EQ(library.installedFiles(skill()), claude() + u"/root-cause"_s);
}

TEST_F(SkillLibraryTest, StatesFollowTheFirstMissingFileAndTheUsersOwnFiles)
{
    QDir().mkpath(claude());
    QDir().mkpath(codex());
    // The second folder holds the user's own file; the first lacks one: the check stops there.
    write(file(codex()), "---\nname: root-cause\n---\nmine\n");
    EXPECT_EQ(stateAfterScan(), SkillState::notInstalled);
    // Writes the missing copy into the first folder and leaves the user's file in the second. The
    // state then turns to foreign, because the check now gets past the first folder and meets that
    // file.
    library.install(skill());
    EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::foreign);
    EXPECT_EQ(readAll(file(claude())), kStamped.toUtf8());
    EXPECT_EQ(readAll(file(codex())), QByteArray("---\nname: root-cause\n---\nmine\n"));
    library.uninstall(skill());
    EXPECT_FALSE(QFileInfo::exists(claude() + u"/root-cause"_s)) << "ours goes, with its emptied folder";
    EXPECT_EQ(readAll(file(codex())), QByteArray("---\nname: root-cause\n---\nmine\n"));
    // The user's file is still there, but the first folder lacks a copy again and decides the
    // state.
    EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::notInstalled);
}

TEST_F(SkillLibraryTest, AnOlderOrDifferentlyEndedCopyIsOutdatedAndRewritten)
{
    QDir().mkpath(claude());
    // Each variant keeps the marker, so it counts as ours but differs from the starter. The second
    // has CRLF line ends except after the "---" lines and the marker: those are turned back to
    // plain newlines, as the front matter would not be recognised otherwise. The third only has
    // one more newline at the end.
    const QByteArray variants[] = {
        kStamped.toUtf8().replace("Body.", "Body!"),
        kStamped.toUtf8().replace("\n", "\r\n").replace("---\r\n", "---\n").replace("bundled\r\n", "bundled\n"),
        kStamped.toUtf8() + "\n",
    };
    for (const QByteArray& variant : variants) {
        write(file(claude()), variant);
        EXPECT_EQ(stateAfterScan(), SkillState::outdated) << variant.toStdString();
        library.install(skill());
        EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::installed);
        EXPECT_EQ(readAll(file(claude())), kStamped.toUtf8());
    }
    // The same text in another Unicode form is the same text.
    texts.insert(u"root-cause"_s, kStarter + u"caf\u00E9\n"_s);
    // The starter has U+00E9 as one character and the file has "e" followed by the combining
    // accent U+0301. The bytes differ, but the two are canonically equivalent and must compare as
    // equal.
    write(file(claude()), (kStamped + u"cafe\u0301\n"_s).toUtf8());
    EXPECT_EQ(stateAfterScan(), SkillState::installed);
}

TEST_F(SkillLibraryTest, AStarterWithoutClosedFrontMatterIsWrittenUnstampedThenLeftAlone)
{
    QDir().mkpath(claude());
    // With no closing line there is no place for the marker, so the file is written as it is.
    // Without a marker it then reads as the user's own, and uninstall leaves it in place.
    texts.insert(u"root-cause"_s, u"---\nname: root-cause\nno closing line\n"_s);
    library.scan();
    library.install(skill());
    EXPECT_EQ(readAll(file(claude())), QByteArray("---\nname: root-cause\nno closing line\n"));
    EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::foreign);
    library.uninstall(skill());
    EXPECT_TRUE(QFileInfo::exists(file(claude())));

    // A starter the application does not ship writes nothing and reads as not installed.
    texts.clear();
    // Takes the earlier file away first, so that a file found afterwards could only come from this
    // install.
    QDir(claude() + u"/root-cause"_s).removeRecursively();
    library.install(skill());
    EXPECT_FALSE(QFileInfo::exists(file(claude())));
    EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::notInstalled);
}

TEST_F(SkillLibraryTest, UninstallKeepsAFolderThatStillHoldsSomething)
{
    QDir().mkpath(claude());
    library.scan();
    library.install(skill());
    // The name starts with a dot, so a check for an empty folder that skipped hidden files would
    // miss it.
    write(claude() + u"/root-cause/.notes"_s, "kept");
    library.uninstall(skill());
    EXPECT_FALSE(QFileInfo::exists(file(claude())));
    EXPECT_TRUE(QFileInfo::exists(claude() + u"/root-cause/.notes"_s));
    EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::notInstalled);
}

TEST_F(SkillLibraryTest, OnlyTheMarkerLineInsideTheFrontMatterMakesAFileOurs)
{
    QDir().mkpath(claude());
    // Near misses: the marker in the body, inside a code block in the body, with a space before
    // it, with a space after it, and on the first line, where no front matter has begun. The last
    // two have no marker at all.
    const QByteArray usersFiles[] = {
        "---\nname: root-cause\n---\nI once saw quorvantel_one: bundled in a file.\n",
        "---\nname: root-cause\n---\n```\nquorvantel_one: bundled\n```\n",
        "---\nname: root-cause\n quorvantel_one: bundled\n---\n",
        "---\nname: root-cause\nquorvantel_one: bundled \n---\n",
        "quorvantel_one: bundled\n---\n---\n",
        "no front matter\n",
        "",
    };
    // Leaving a user's file alone is not a failure, so neither install nor uninstall may log
    // anything about it.
    test::StoreLogCapture log;
    for (const QByteArray& mine : usersFiles) {
        write(file(claude()), mine);
        EXPECT_EQ(stateAfterScan(), SkillState::foreign) << mine.toStdString();
        library.install(skill());
        library.uninstall(skill());
        EXPECT_EQ(readAll(file(claude())), mine) << "byte for byte unchanged";
        EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::foreign);
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SkillLibraryTest, WhatIsNoReadableTextFileCountsAsTheUsersAndIsNeverTouched)
{
    QDir().mkpath(claude());
    const QString path = file(claude());
    const QString folder = claude() + u"/root-cause"_s;
    QTemporaryDir outside;
    // Where content can be given, it mostly carries the marker: both live links lead to a stamped
    // copy, and the invalid and the oversized file contain the marker line. What makes them
    // foreign is the kind of file, its encoding or its size, not a missing marker.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"fifo", [&] { QDir().mkpath(folder); ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); }},
        {"socket", [&] {
             QDir().mkpath(folder);
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const QByteArray name = QFile::encodeName(path);
             // sun_path is a short fixed array, so a long temporary path fails here instead of
             // overrunning it.
             ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
             std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
             // bind() creates the socket file, and the file stays on disk after the descriptor is
             // closed.
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         }},
        {"folder", [&] { QDir().mkpath(path); }},
        {"link inside", [&] { write(folder + u"/real.md"_s, kStamped.toUtf8()); QFile::link(folder + u"/real.md"_s, path); }},
        {"link outside", [&] { write(outside.path() + u"/x.md"_s, kStamped.toUtf8()); QDir().mkpath(folder); QFile::link(outside.path() + u"/x.md"_s, path); }},
        {"dangling link", [&] { QDir().mkpath(folder); QFile::link(outside.path() + u"/gone.md"_s, path); }},
        {"invalid UTF-8", [&] { write(path, "---\nquorvantel_one: bundled\n---\n\xff\xfe\n"); }},
        {"2 MiB", [&] { write(path, (kStamped + QString(2 * 1024 * 1024, u'x')).toUtf8()); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // Clears what the previous case left. A link is removed as a link, so the file in
        // `outside` survives for the check after the loop.
        QDir(folder).removeRecursively();
        make();
        struct stat before {};
        // lstat() looks at the link itself. stat() would follow it, and would fail on the dangling
        // one.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(stateAfterScan(), SkillState::foreign);
        library.install(skill());
        library.uninstall(skill());
        // Opening a FIFO for reading normally blocks until a writer appears, and none ever does
        // here.
        EXPECT_LT(timer.elapsed(), 2000) << "never waits on a pipe";
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &after), 0);
        // A new inode would reveal a file replaced by another, even one of the same size. Mode and
        // size reveal a changed kind of file or an edit in place.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::foreign);
    }
    EXPECT_EQ(readAll(outside.path() + u"/x.md"_s), kStamped.toUtf8()) << "a link's target is never written";
}

TEST_F(SkillLibraryTest, ACandidateThatIsAPlainFileIsATargetWhereNothingCanBeWritten)
{
    QDir().mkpath(home.path() + u"/.claude"_s);
    write(claude(), "not a folder");
    library.scan();
    // The path counts as a target because it exists, although it is a file. No skill folder can be
    // made below it, so install leaves the state at notInstalled and the file as it was.
    EXPECT_EQ(library.targets(), QStringList{claude()});
    library.install(skill());
    EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::notInstalled);
    EXPECT_EQ(readAll(claude()), QByteArray("not a folder"));
}

TEST_F(SkillLibraryTest, FailedWritesAndRemovalsEndInAClearStateAndTheRemovalIsLogged)
{
    // QTemporaryDir creates its folder for the owner alone. With 0755 on the whole path another
    // user can reach and read the skills but not change them, so the failures below come from
    // writing and removing, not from reading.
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    QDir().mkpath(claude());
    QDir().mkpath(codex());
    ASSERT_EQ(::chmod(QFile::encodeName(home.path() + u"/.claude"_s).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home.path() + u"/.codex"_s).constData(), 0755), 0);
    library.scan();
    library.install(skill());
    ASSERT_EQ(library.stateOf(u"root-cause"_s), SkillState::installed);
    // These folders and files exist only after the install, so their modes are set now. Write
    // access to a folder decides whether a file in it can be replaced or removed, which is why the
    // folders matter as much as the files.
    for (const QString& folder : {claude(), codex(), claude() + u"/root-cause"_s, codex() + u"/root-cause"_s})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file(claude())).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file(codex())).constData(), 0644), 0);
    {
        // The checks in this block run without root rights, since root would ignore the modes set
        // above. Where the rights cannot be dropped, the rest of the test is skipped.
        test::Unprivileged nobody;
        if (!nobody.ok())
            GTEST_SKIP() << "cannot drop root rights here";
        test::StoreLogCapture log;
        // A changed starter cannot be written over a file this user may not replace.
        texts.insert(u"root-cause"_s, kStarter + u"newer\n"_s);
        library.install(skill());
        // The old stamped copy is still there and still ours, but no longer matches the starter.
        EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::outdated);
        library.uninstall(skill());
        // The capture began before the install, so these two lines, one for each folder, also show
        // that the failed install logged nothing.
        EXPECT_EQ(log.lines(), QStringList({u"skill uninstall could not remove SKILL.md"_s, u"skill uninstall could not remove SKILL.md"_s}));
        EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::outdated);
    }
    EXPECT_EQ(readAll(file(claude())), kStamped.toUtf8());
    EXPECT_EQ(readAll(file(codex())), kStamped.toUtf8());
}

TEST_F(SkillLibraryTest, ASecondRequestWhileOneRunsIsIgnored)
{
    QDir().mkpath(claude());
    library.scan();
    int nested = 0;
    onRead = [&] {
        onRead = nullptr;
        ++nested;
        EXPECT_TRUE(library.isBusy(u"root-cause"_s));
        library.install(skill());
        library.uninstall(skill());
    };
    // install() reads the starter text through the hook from SetUp, so the nested calls arrive
    // while this one is still at work.
    library.install(skill());
    EXPECT_EQ(nested, 1);
    // A nested uninstall that had been carried out or queued could have left the skill removed.
    // The busy flag must also be cleared once the outer call returns.
    EXPECT_EQ(library.stateOf(u"root-cause"_s), SkillState::installed);
    EXPECT_FALSE(library.isBusy(u"root-cause"_s));
}

TEST(SkillStamping, TheMarkerGoesRightAboveTheClosingLine)
{
    // The marker goes above the first closing line only: in the third case the later "---" belongs
    // to the body and stays as it is.
    const struct {
        QString text;
        QString stamped;
    } cases[] = {
        {u"---\nname: x\n---\nbody"_s, u"---\nname: x\nquorvantel_one: bundled\n---\nbody"_s},
        {u"---\n---\n"_s, u"---\nquorvantel_one: bundled\n---\n"_s},
        {u"---\nname: x\n---\nbody\n---\n"_s, u"---\nname: x\nquorvantel_one: bundled\n---\nbody\n---\n"_s},
        // Unchanged: no leading block, no closing line, a first line with a carriage return.
        {u"name: x\n---\n"_s, u"name: x\n---\n"_s},
        {u"---\nname: x\n"_s, u"---\nname: x\n"_s},
        {u"---"_s, u"---"_s},
        {u"---\r\nname: x\r\n---\r\n"_s, u"---\r\nname: x\r\n---\r\n"_s},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkillLibrary::stampMarker(c.text), c.stamped) << c.text.toStdString();
        // None of the inputs contains the marker, so it may be found afterwards exactly when
        // stamping changed the text.
        EXPECT_EQ(SkillLibrary::carriesMarker(SkillLibrary::stampMarker(c.text)), c.text != c.stamped);
    }
}

TEST(SkillStamping, TheFiveStartersShipWithStampableFrontMatter)
{
    ASSERT_EQ(AgentSkill::starters().size(), 5);
    for (const AgentSkill& starter : AgentSkill::starters()) {
        SCOPED_TRACE(starter.id.toStdString());
        const std::optional<QString> text = SkillLibrary::bundledMarkdown(starter.id);
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->startsWith(u"---\nname: "_s + starter.id + u'\n'));
        // A shipped text must not bring the marker along, because stamping is what adds it. The
        // next check shows that each text has front matter that can take it; otherwise its
        // installed copy would read as the user's own.
        EXPECT_FALSE(SkillLibrary::carriesMarker(*text));
        EXPECT_TRUE(SkillLibrary::carriesMarker(SkillLibrary::stampMarker(*text)));
        EXPECT_EQ(BundledStarterSkillTexts().bundledMarkdown(starter.id), text);
    }
    // An id containing path parts must find nothing rather than lead to another resource.
    EXPECT_FALSE(SkillLibrary::bundledMarkdown(u"../skill-root-cause"_s));
    EXPECT_FALSE(SkillLibrary::bundledMarkdown(u"missing"_s));
}

TEST_F(SkillLibraryTest, RowsShowEachStatesControlTooltipAndMenu)
{
    SkillRowsModel rows(&library);
    // Checks the model's signals and indexes through each change below and aborts on the first
    // inconsistency.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy note(&rows, &SkillRowsModel::noteChanged);
    library.scan();
    EXPECT_EQ(rows.note(), u"No agent on this computer keeps user-scope skills yet \u2014 install Claude Code or Codex and these become installable."_s);
    const int row = 4; // root-cause
    // Reads the model anew on each call, so the checks see the row as it is after the latest
    // change.
    const auto value = [&](SkillRowsModel::Role role) { return rows.data(rows.index(row), role); };
    EXPECT_EQ(value(SkillRowsModel::ControlRole).toString(), u"install"_s);
    EXPECT_FALSE(value(SkillRowsModel::ControlEnabledRole).toBool()) << "nowhere to install";
    EXPECT_FALSE(value(SkillRowsModel::HasMenuRole).toBool());

    QDir().mkpath(claude());
    library.scan();
    // Counts both scans: the first found no folder and left the note as it was, and the second
    // replaced it with the text that names the target.
    EXPECT_EQ(note.count(), 1);
    EXPECT_EQ(rows.note(), u"Starters, shared by every agent. Installs to ~/.claude/skills as <name>/SKILL.md; a skill you wrote under the same name is never overwritten. Uninstall from a row's \u22EF menu \u2014 it removes only the file this app wrote. The skills an agent writes for itself live on its own page."_s);

    // The cases build on each other and must stay in this order. The install gives a matching
    // copy, "old" appended to the stamped text makes it outdated, and "mine" without a marker
    // makes it foreign.
    const struct {
        std::function<void()> arrange;
        const char* state;
        const char* control;
        const char* title;
        const char* tooltip;
        bool enabled;
        bool menu;
    } cases[] = {
        {[] {}, "notInstalled", "install", "Install", "", true, false},
        {[&] { library.install(skill()); }, "installed", "installed", "Installed", "Show SKILL.md in Files", true, true},
        {[&] { write(file(claude()), kStamped.toUtf8() + "old"); library.scan(); }, "outdated", "update", "Update",
         "This build ships a newer version of the skill's instructions.", true, true},
        {[&] { write(file(claude()), "mine"); library.scan(); }, "foreign", "yours", "Yours",
         "A skill with this name already exists and was not written by Quorvantel One \u2014 left untouched.", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        c.arrange();
        EXPECT_EQ(value(SkillRowsModel::StateRole).toString(), QString::fromUtf8(c.state));
        EXPECT_EQ(value(SkillRowsModel::ControlRole).toString(), QString::fromUtf8(c.control));
        EXPECT_EQ(value(SkillRowsModel::ControlTitleRole).toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(value(SkillRowsModel::ControlTooltipRole).toString(), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(value(SkillRowsModel::ControlEnabledRole).toBool(), c.enabled);
        EXPECT_EQ(value(SkillRowsModel::HasMenuRole).toBool(), c.menu);
        // A foreign file has a path as well, since something is there to point at. Only
        // notInstalled gives an empty one.
        EXPECT_EQ(value(SkillRowsModel::InstalledPathRole).toString(),
                  QString::fromUtf8(c.state) == u"notInstalled"_s ? QString() : claude() + u"/root-cause"_s);
    }
    EXPECT_EQ(rows.data(rows.index(0), SkillRowsModel::AccessibleLabelRole).toString(),
              u"Keep a memory. What's worth remembering between chats."_s);
}

} // namespace
} // namespace qv
