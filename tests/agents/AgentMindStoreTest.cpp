/*
 * Runs a real AgentMindStore in a temporary folder and checks what it publishes against the exact
 * bytes, file modes and links on disk. A load reads an agent's memory file, user file and skills
 * into a mind, and the text it read becomes the baseline for later writes. A write that finds
 * other text on disk is refused, and the mind then shows what is there. The tests play the other
 * program by changing files directly between a load and a write. A refusal shows up as a false or
 * error result, with its wording held in lastWriteFailure across loads until a write succeeds.
 */
#include "agents/mind/AgentMindStore.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;
using qv::test::modeOf;
using qv::test::readAll;
using qv::test::writeFile;

namespace {

// Written in lower case on purpose: the home folder's name is expected in upper case.
const QUuid kAgent = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
const QString kChanged = QStringLiteral("Not saving MEMORY.md because it changed on disk. Re-open it and apply the edit again.");

// Knows a single starter id and answers nothing for others, so a test can ask for a starter that
// does not exist.
class Starters final : public StarterSkillTexts {
public:
    std::optional<QString> bundledMarkdown(const QString& id) const override
    {
        if (id == QLatin1String("keep-a-memory"))
            return QStringLiteral("---\nname: keep-a-memory\n---\nRemember.");
        return std::nullopt;
    }
};

class AgentMindStoreTest : public ::testing::Test {
protected:
    // The order of these members matters, since each is built from the one before: the folder
    // gives the base path, the base path the store, and the store the home's paths.
    QTemporaryDir dir;
    QString base = dir.filePath(QStringLiteral("Agents"));
    AgentMindStore store{base, std::make_shared<Starters>()};
    AgentHome home = store.home(kAgent);

    QString skillFile(const QString& id) const { return home.skillsFolder() + QLatin1Char('/') + id + QStringLiteral("/SKILL.md"); }
    // Writes straight to disk, so the store learns of the skill only when it next reads the
    // folder. The text is not part of any baseline until then.
    void seedSkill(const QString& id, const QByteArray& text)
    {
        QDir().mkpath(home.skillsFolder() + QLatin1Char('/') + id);
        writeFile(skillFile(id), text);
    }
    // The names looked for start with a dot, so without the Hidden filter the list would be empty
    // whatever was left behind. An empty result means a failed write cleaned up its temporary
    // file.
    QStringList leftovers(const QString& folder) const
    {
        return QDir(folder).entryList({QStringLiteral(".*.tmp-*")}, QDir::Files | QDir::Hidden);
    }
};

TEST_F(AgentMindStoreTest, TheFirstLoadMakesAPrivateHomeWithTwoEmptyFiles)
{
    // With no mask, a folder or file made with default permissions would be open to everybody, so
    // the private modes checked below can only come from the store. The mask belongs to the whole
    // process and is put back right after the load.
    const mode_t oldMask = ::umask(0);
    // Neither Open nor Agents exists yet, so the load has to create the whole path.
    AgentMindStore permissive{dir.filePath(QStringLiteral("Open/Agents"))};
    const AgentHome h = permissive.home(kAgent);
    const AgentMind mind = permissive.loadMind(kAgent);
    ::umask(oldMask);

    EXPECT_EQ(h.root, permissive.base() + QStringLiteral("/E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    for (const QString& folder : {permissive.base(), h.root, h.skillsFolder(), h.workFolder()})
        EXPECT_EQ(modeOf(folder), 0700u) << qPrintable(folder);
    for (const QString& file : {h.memoryFile(), h.userFile()}) {
        EXPECT_EQ(modeOf(file), 0600u) << qPrintable(file);
        EXPECT_EQ(QFileInfo(file).size(), 0);
    }
    EXPECT_EQ(mind.memory, QString());
    EXPECT_EQ(mind.user, QString());
    EXPECT_TRUE(mind.skills.isEmpty());
    // Both files carry an update time although they are empty, since they exist on disk.
    EXPECT_TRUE(mind.memoryUpdatedAt && mind.userUpdatedAt);
    // The mind returned by a load is the same one that is published.
    EXPECT_EQ(permissive.mind(kAgent), mind);
    EXPECT_EQ(permissive.lastWriteFailure(), std::nullopt);
}

TEST_F(AgentMindStoreTest, MemoryEntriesAreStoredAsExactBytes)
{
    ASSERT_EQ(store.addMemory(QStringLiteral("uses pnpm"), std::nullopt, MemoryTarget::memory, std::nullopt, kAgent).value_or(QString()), QStringLiteral("uses pnpm"));
    EXPECT_EQ(readAll(home.memoryFile()), QByteArray("uses pnpm"));
    ASSERT_TRUE(store.addMemory(QStringLiteral("prefers tabs"), std::nullopt, MemoryTarget::memory, std::nullopt, kAgent));
    // Entries are joined by a line holding only the section sign, which is C2 A7 in UTF-8. There
    // is no separator or newline after the last entry.
    EXPECT_EQ(readAll(home.memoryFile()), QByteArray("uses pnpm\n\xC2\xA7\nprefers tabs"));
    EXPECT_EQ(store.mind(kAgent)->memory, QString::fromUtf8("uses pnpm\n\xC2\xA7\nprefers tabs"));

    // The leading dash and trailing space are stripped and the evidence is joined on with a dash,
    // so the returned text is the entry as stored, not as passed in.
    EXPECT_EQ(store.addMemory(QStringLiteral("- likes short answers "), QStringLiteral("said so twice"), MemoryTarget::user, std::nullopt, kAgent).value_or(QString()),
              QStringLiteral("likes short answers — said so twice"));
    EXPECT_EQ(readAll(home.userFile()), QStringLiteral("likes short answers — said so twice").toUtf8());
    // A capital S matches "uses", "tabs" and "likes", so case is ignored. With no target given
    // both files are searched, memory entries first.
    EXPECT_EQ(store.searchMemory(QStringLiteral("S"), std::nullopt, kAgent),
              (QStringList{"uses pnpm", "prefers tabs", "likes short answers — said so twice"}));

    // Part of an entry is enough to find it, and the whole entry is returned. Forgetting the last
    // one leaves an empty file with its private mode rather than removing it.
    EXPECT_EQ(store.forgetMemory(QStringLiteral("short"), MemoryTarget::user, kAgent).value_or(QString()), QStringLiteral("likes short answers — said so twice"));
    EXPECT_EQ(readAll(home.userFile()), QByteArray());
    EXPECT_EQ(modeOf(home.userFile()), 0600u);

    // Thirty characters cannot fit a budget of 20 whatever is already stored. The refused entry
    // must leave the file's earlier bytes alone.
    const auto over = store.addMemory(QStringLiteral("x").repeated(30), std::nullopt, MemoryTarget::memory, 20, kAgent);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind(), MemoryLedgerError::Kind::overBudget);
    EXPECT_EQ(readAll(home.memoryFile()), QByteArray("uses pnpm\n\xC2\xA7\nprefers tabs"));
}

TEST_F(AgentMindStoreTest, AMemoryFileChangedOnDiskIsNotOverwritten)
{
    store.loadMind(kAgent);
    writeFile(home.memoryFile(), "edited by hand");
    // No expected text is passed, so the write is compared with what the load read, which was
    // empty. The disk now holds other text, and the refused write also reloads it into the mind.
    EXPECT_FALSE(store.writeMemoryFile(QStringLiteral("mine"), MemoryTarget::memory, kAgent));
    EXPECT_EQ(store.lastWriteFailure(), kChanged);
    EXPECT_EQ(store.mind(kAgent)->memory, QStringLiteral("edited by hand"));
    EXPECT_EQ(readAll(home.memoryFile()), QByteArray("edited by hand"));

    // The failure outlives loads; writing what is on disk succeeds whatever the baseline, and
    // clears it.
    store.loadMind(kAgent);
    EXPECT_EQ(store.lastWriteFailure(), kChanged);
    // The expected text given here matches nothing, yet the call succeeds because the new text
    // equals what the file already holds.
    EXPECT_TRUE(store.writeMemoryFile(QStringLiteral("edited by hand"), MemoryTarget::memory, kAgent, QStringLiteral("something else")));
    EXPECT_EQ(store.lastWriteFailure(), std::nullopt);

    // An agent tool's commit carries the failure text.
    writeFile(home.memoryFile(), "again");
    // The baseline is "edited by hand" and the disk says "again", so the commit is refused. The
    // caller gets the same sentence as its error detail that lastWriteFailure gives elsewhere.
    const auto committed = store.commitMemoryFile(QStringLiteral("mine"), MemoryTarget::memory, kAgent);
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().kind(), MemoryLedgerError::Kind::writeFailed);
    EXPECT_EQ(committed.error().detail(), kChanged);
}

TEST_F(AgentMindStoreTest, ADeletedMemoryFileIsRecreatedEmptyBeforeTheCheck)
{
    store.addMemory(QStringLiteral("uses pnpm"), std::nullopt, MemoryTarget::memory, std::nullopt, kAgent);
    QFile::remove(home.memoryFile());
    // The missing file is first made again as an empty one. Empty differs from the baseline "uses
    // pnpm", so the write is refused and the empty file stays.
    EXPECT_FALSE(store.writeMemoryFile(QStringLiteral("uses pnpm\n\u00A7\nmore"), MemoryTarget::memory, kAgent));
    EXPECT_EQ(store.lastWriteFailure(), kChanged);
    EXPECT_EQ(readAll(home.memoryFile()), QByteArray());

    QFile::remove(home.memoryFile());
    store.loadMind(kAgent);
    QFile::remove(home.memoryFile());
    // The recreated file is empty and so is the text to write, so nothing differs and the
    // unrelated expected text does not matter.
    EXPECT_TRUE(store.writeMemoryFile(QString(), MemoryTarget::memory, kAgent, QStringLiteral("anything")));
}

TEST_F(AgentMindStoreTest, AWriterBetweenTheCheckAndTheReplaceKeepsItsBytes)
{
    store.loadMind(kAgent);
    seedSkill(QStringLiteral("deploy"), "---\nname: Deploy\n---\nSteps");
    // The skill was put on disk after the first load, so a second one is needed to make its text
    // known to the store.
    store.loadMind(kAgent);
    // Recording a use rewrites the skill's file, so it has to respect another writer just as a
    // plain memory save does. Both go through the same interruptions below.
    struct Case {
        QString path;
        std::function<bool()> write;
        QString refusal;
    } cases[] = {
        {home.memoryFile(), [&] { return store.writeMemoryFile(QStringLiteral("mine"), MemoryTarget::memory, kAgent); }, kChanged},
        {skillFile(QStringLiteral("deploy")),
         [&] { return store.recordSkillUse(QStringLiteral("deploy"), QStringLiteral("ok"), QDateTime::currentDateTimeUtc(), kAgent); },
         QStringLiteral("Not saving deploy/SKILL.md because it changed on disk. Re-open it and apply the edit again.")},
    };
    for (const Case& c : cases) {
        // Writing in place keeps the same file and changes its bytes, while a rename puts a
        // different file under the same name. The store has to notice either one.
        for (const bool replace : {false, true}) {
            const QByteArray theirs = replace ? "replaced by another program" : "written in place";
            // The probe runs once the store has prepared its write but before the file is
            // replaced, so the first comparison has already passed. Its lambda refers to this
            // round's variables and is therefore cleared before the round ends.
            store.setBeforeReplaceProbe([&](const QString& path) {
                if (replace) {
                    // The text is written beside the target and then renamed over it, as many
                    // editors save, so the target is never seen half written.
                    writeFile(path + ".other", theirs);
                    ::rename(QFile::encodeName(path + ".other").constData(), QFile::encodeName(path).constData());
                } else {
                    writeFile(path, theirs);
                }
            });
            EXPECT_FALSE(c.write()) << qPrintable(c.path);
            EXPECT_EQ(readAll(c.path), theirs);
            EXPECT_EQ(store.lastWriteFailure(), c.refusal);
            EXPECT_EQ(leftovers(QFileInfo(c.path).absolutePath()), QStringList());
            store.setBeforeReplaceProbe({});
            // Makes the other program's text the new baseline. The next round's refusal then comes
            // from its own probe and not from text left over from this one.
            store.loadMind(kAgent);
        }
    }
    EXPECT_EQ(store.mind(kAgent)->memory, QStringLiteral("replaced by another program"));

    // A file that appears at a path that had none is as much a change.
    QDir().mkpath(home.skillsFolder() + "/fresh");
    // The folder exists but holds no SKILL.md, so the store begins with no file to compare and
    // must still notice the one that appears.
    store.setBeforeReplaceProbe([&](const QString& path) { writeFile(path, "theirs"); });
    EXPECT_FALSE(store.writeSkill(QStringLiteral("mine"), QStringLiteral("fresh"), kAgent));
    EXPECT_EQ(readAll(skillFile(QStringLiteral("fresh"))), QByteArray("theirs"));
}

TEST_F(AgentMindStoreTest, ReadAndWriteFailuresAreWorded)
{
    store.loadMind(kAgent);
    // The byte FF cannot occur in UTF-8, so this file cannot be decoded as text.
    writeFile(home.userFile(), "bad \xff bytes");
    store.writeMemoryFile(QStringLiteral("kept"), MemoryTarget::memory, kAgent);
    // One unreadable file does not stop the load: the user text stays as it was, empty, and the
    // memory text is still read.
    const AgentMind loaded = store.loadMind(kAgent);
    EXPECT_EQ(store.lastWriteFailure(), QStringLiteral("Couldn't read USER.md — The file is not UTF-8 text."));
    EXPECT_EQ(loaded.user, QString());
    EXPECT_EQ(loaded.memory, QStringLiteral("kept"));

    // A file that cannot be read cannot be compared either, so the write is refused and the odd
    // bytes are kept. The wording differs from the one a failed load gives.
    EXPECT_FALSE(store.writeMemoryFile(QStringLiteral("new"), MemoryTarget::user, kAgent));
    EXPECT_EQ(store.lastWriteFailure(), QStringLiteral("Couldn't read USER.md — not overwriting it. The file is not UTF-8 text."));
    EXPECT_EQ(readAll(home.userFile()), QByteArray("bad \xff bytes"));

    // A save that fails part way: files may grow no larger than a few bytes.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // Only the soft limit is lowered, so the process may raise it again afterwards. The text has
    // 15 characters and so cannot be written under a limit of 4 bytes.
    tiny.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    // The result is kept and checked later, because the limit covers every file this process
    // writes and has to be lifted first.
    const bool written = store.writeMemoryFile(QStringLiteral("too long to fit"), MemoryTarget::memory, kAgent);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    ASSERT_TRUE(store.lastWriteFailure());
    // Only the start is compared, since the rest is the system's own error text.
    EXPECT_TRUE(store.lastWriteFailure()->startsWith(QStringLiteral("Couldn't save MEMORY.md — write "))) << qPrintable(*store.lastWriteFailure());
    EXPECT_EQ(store.mind(kAgent)->memory, QStringLiteral("kept"));
    // The old bytes survive because the new text goes to a temporary file first and that file
    // never took the old one's place.
    EXPECT_EQ(readAll(home.memoryFile()), QByteArray("kept"));
    EXPECT_EQ(leftovers(home.root), QStringList());

    // A pipe in a memory file's place is refused at once rather than waited on.
    writeFile(home.userFile(), "");
    QFile::remove(home.memoryFile());
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.memoryFile()).constData(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and there is none here. The load
    // returns and keeps the last text it could read.
    EXPECT_EQ(store.loadMind(kAgent).memory, QStringLiteral("kept"));
    EXPECT_EQ(store.lastWriteFailure(), QStringLiteral("Couldn't read MEMORY.md — It is not a regular file."));
}

TEST_F(AgentMindStoreTest, SkillWritesAreGuardedLikeMemoryWrites)
{
    auto refusal = [](const QString& name) {
        return QStringLiteral("Not saving %1/SKILL.md because it changed on disk. Re-open it and apply the edit again.").arg(name);
    };
    store.loadMind(kAgent);

    // A new skill never replaces a file already there, unless with the same text.
    seedSkill(QStringLiteral("found"), "on disk");
    // The skill was put on disk after the load, so the store takes this for a new one until it
    // finds the file.
    EXPECT_FALSE(store.writeSkill(QStringLiteral("mine"), QStringLiteral("found"), kAgent));
    EXPECT_EQ(store.lastWriteFailure(), refusal(QStringLiteral("found")));
    EXPECT_EQ(store.mind(kAgent)->skills.size(), 1); // reloaded
    EXPECT_TRUE(store.writeSkill(QStringLiteral("on disk"), QStringLiteral("found"), kAgent));
    EXPECT_EQ(store.lastWriteFailure(), std::nullopt);

    // Saving over the published source works; blank over text does not; over blank it does.
    EXPECT_TRUE(store.writeSkill(QStringLiteral("edited"), QStringLiteral("found"), kAgent));
    // The expected text is correct here, so the refusal comes only from the new text being blank.
    // Spaces and newlines count as blank.
    EXPECT_FALSE(store.writeSkill(QStringLiteral("  \n"), QStringLiteral("found"), kAgent, QStringLiteral("edited")));
    EXPECT_EQ(store.lastWriteFailure(), QStringLiteral("Not saving an empty found/SKILL.md over the one on disk. Re-open the skill and edit it again."));
    seedSkill(QStringLiteral("blank"), " \n");
    // This skill was seeded after the last reload, so its text is passed as the expected one
    // instead of being taken from the mind.
    EXPECT_TRUE(store.writeSkill(QString(), QStringLiteral("blank"), kAgent, QStringLiteral(" \n")));
    EXPECT_TRUE(store.writeSkill(QString(), QStringLiteral("nothing-yet"), kAgent));
    EXPECT_EQ(modeOf(skillFile(QStringLiteral("nothing-yet"))), 0600u);
    EXPECT_EQ(modeOf(home.skillsFolder() + "/nothing-yet"), 0700u);

    // A name with spaces around it is the folder without them; messages keep them.
    EXPECT_TRUE(store.writeSkill(QStringLiteral("notes"), QStringLiteral(" notes "), kAgent));
    EXPECT_EQ(readAll(skillFile(QStringLiteral("notes"))), QByteArray("notes"));
    writeFile(skillFile(QStringLiteral("notes")), "changed");
    EXPECT_FALSE(store.writeSkill(QStringLiteral("other"), QStringLiteral(" notes "), kAgent, QStringLiteral("notes")));
    EXPECT_EQ(store.lastWriteFailure(), refusal(QStringLiteral(" notes ")));

    seedSkill(QStringLiteral("garbled"), "\xff");
    EXPECT_FALSE(store.writeSkill(QStringLiteral("fix"), QStringLiteral("garbled"), kAgent));
    EXPECT_EQ(store.lastWriteFailure(), QStringLiteral("Couldn't read garbled/SKILL.md — not overwriting it. The file is not UTF-8 text."));

    // A plain file where the skill's folder should be makes the save itself fail, after the name
    // has passed its check.
    writeFile(home.skillsFolder() + "/plainfile", "not a folder");
    EXPECT_FALSE(store.writeSkill(QStringLiteral("x"), QStringLiteral("plainfile"), kAgent));
    EXPECT_TRUE(store.lastWriteFailure()->startsWith(QStringLiteral("Couldn't save plainfile/SKILL.md — "))) << qPrintable(*store.lastWriteFailure());
}

TEST_F(AgentMindStoreTest, ASkillNameMustBeOneFolderInsideTheHome)
{
    QTemporaryDir outside;
    writeFile(outside.filePath("SKILL.md"), "theirs");
    store.loadMind(kAgent);
    ASSERT_TRUE(QFile::link(outside.path(), home.skillsFolder() + "/x"));

    // The names try a step upwards, both kinds of slash, the two dot names, and blank or empty
    // text. The last one, x, looks harmless but is a link out of the home, so the check has to
    // look at the disk as well as at the spelling.
    for (const QString& name : {QString("../x"), QString("a/b"), QString("a\\b"), QString("."), QString(".."), QString("   "), QString(), QString("x")}) {
        EXPECT_FALSE(store.writeSkill(QStringLiteral("mine"), name, kAgent)) << qPrintable(name);
        EXPECT_EQ(store.lastWriteFailure(), QStringLiteral("Not writing a skill named %1 — the name has to be a single folder.").arg(name));
    }
    store.deleteSkill(QStringLiteral("x"), kAgent);
    EXPECT_EQ(readAll(outside.filePath("SKILL.md")), QByteArray("theirs"));

    // A skills folder that is itself a link out of the home.
    QDir(home.skillsFolder()).removeRecursively();
    ASSERT_TRUE(QFile::link(outside.path(), home.skillsFolder()));
    // With the skills folder itself leading elsewhere, even an ordinary name has no valid folder.
    EXPECT_EQ(store.skillFolder(QStringLiteral("y"), home), std::nullopt);
    // The name is chosen because the outside folder has an entry called SKILL.md. A delete that
    // followed the link would take that file.
    EXPECT_FALSE(store.deleteSkill(QStringLiteral("SKILL.md"), kAgent));
    EXPECT_EQ(readAll(outside.filePath("SKILL.md")), QByteArray("theirs"));
    EXPECT_EQ(store.lastWriteFailure(),
              QStringLiteral("Couldn't delete SKILL.md — the skills folder leads out of the agent's home."));
    // Nor does a starter skill land out there.
    EXPECT_FALSE(store.addStarterSkill(QStringLiteral("keep-a-memory"), kAgent));
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("keep-a-memory")));
    EXPECT_EQ(store.lastWriteFailure(),
              QStringLiteral("Not adding keep-a-memory — the skills folder leads out of the agent's home."));
    // Removes the link itself and not the folder it points to, so a real skills folder can be made
    // again in its place.
    QFile::remove(home.skillsFolder());

    // Removing the home takes the links, never what they lead to.
    QDir().mkpath(home.skillsFolder());
    ASSERT_TRUE(QFile::link(outside.path(), home.skillsFolder() + "/x"));
    store.removeHome(kAgent);
    EXPECT_FALSE(QFileInfo::exists(home.root));
    EXPECT_EQ(readAll(outside.filePath("SKILL.md")), QByteArray("theirs"));
    // The published mind goes together with the home.
    EXPECT_EQ(store.mind(kAgent), std::nullopt);
}

TEST_F(AgentMindStoreTest, DeletingALinkedSkillTakesTheLinkAndLeavesItsTarget)
{
    QTemporaryDir outside;
    writeFile(outside.filePath("SKILL.md"), "---\nname: linked\n---\nTheirs.");
    QDir().mkpath(outside.filePath("notes"));
    writeFile(outside.filePath("notes/keep.txt"), "keep");
    store.loadMind(kAgent);
    ASSERT_TRUE(QFile::link(outside.path(), home.skillsFolder() + "/linked"));
    // A real folder with a link inside leading out of the home.
    seedSkill(QStringLiteral("own"), "---\nname: own\n---\nMine.");
    // Removing the real folder walks through its contents, so this link checks that the walk does
    // not go on into the outside notes.
    ASSERT_TRUE(QFile::link(outside.filePath("notes"), home.skillsFolder() + "/own/notes"));
    store.loadMind(kAgent);
    // A linked skill is read and listed like one kept in the home; the link matters only when it
    // is written or deleted.
    ASSERT_EQ(store.mind(kAgent)->skills.size(), 2);

    store.deleteSkill(QStringLiteral("linked"), kAgent);
    EXPECT_FALSE(QFileInfo(home.skillsFolder() + "/linked").isSymLink());
    EXPECT_EQ(readAll(outside.filePath("SKILL.md")), QByteArray("---\nname: linked\n---\nTheirs."));
    // The mind is already up to date after the delete, without another load.
    ASSERT_EQ(store.mind(kAgent)->skills.size(), 1);
    EXPECT_EQ(store.mind(kAgent)->skills.first().id, QStringLiteral("own"));

    store.deleteSkill(QStringLiteral("own"), kAgent);
    EXPECT_FALSE(QFileInfo::exists(home.skillsFolder() + "/own"));
    EXPECT_EQ(readAll(outside.filePath("notes/keep.txt")), QByteArray("keep"));
    EXPECT_TRUE(store.mind(kAgent)->skills.isEmpty());

    // A dangling link goes too.
    ASSERT_TRUE(QFile::link(outside.filePath("gone"), home.skillsFolder() + "/dangling"));
    // This link was never loaded as a skill, so the delete has to work from the folder entry and
    // not from the published list.
    store.deleteSkill(QStringLiteral("dangling"), kAgent);
    // Asks about the link itself, because exists() follows links and would be false for a dangling
    // one even if it were still there.
    EXPECT_FALSE(QFileInfo(home.skillsFolder() + "/dangling").isSymLink());
}

TEST_F(AgentMindStoreTest, RecordingAUseRewritesTheFrontMatter)
{
    store.loadMind(kAgent);
    seedSkill(QStringLiteral("release-steps"), "---\nname: Release\ndescription: Cut a release\nlast_outcome: good\nversion: 2\n---\nTag it.");
    seedSkill(QStringLiteral("plain"), "Just do it.");
    seedSkill(QStringLiteral("maxed"), "---\nuses: 9223372036854775807\n---\n");
    // The 999 milliseconds show that the stored time is cut to whole seconds, 13:45:10, and not
    // rounded up to 11.
    const QDateTime at(QDate(2026, 12, 17), QTime(13, 45, 10, 999), Qt::UTC);

    // Here the skill is found by its front matter name, and by its folder name in the next call.
    // The empty outcome leaves the earlier "good" in place.
    EXPECT_TRUE(store.recordSkillUse(QStringLiteral("Release"), QString(), at, kAgent));
    // All values come back quoted, and a missing use count starts from zero and becomes 1. The
    // version key, which the store does not update, is kept, and the body is untouched.
    EXPECT_EQ(readAll(skillFile(QStringLiteral("release-steps"))),
              QByteArray("---\nname: \"Release\"\ndescription: \"Cut a release\"\nuses: \"1\"\nlast_used: \"2026-12-17T13:45:10Z\"\n"
                         "last_outcome: \"good\"\nversion: \"2\"\n---\nTag it."));
    EXPECT_TRUE(store.recordSkillUse(QStringLiteral("release-steps"), QStringLiteral("shipped"), at, kAgent));
    const auto skills = store.mind(kAgent)->skills;
    const auto release = std::find_if(skills.begin(), skills.end(), [](const LearnedSkill& s) { return s.id == "release-steps"; });
    ASSERT_NE(release, skills.end());
    EXPECT_EQ(release->uses, 2);
    EXPECT_EQ(release->lastOutcome, QStringLiteral("shipped"));
    EXPECT_EQ(release->lastUsed, QDateTime(QDate(2026, 12, 17), QTime(13, 45, 10), Qt::UTC));

    // Without front matter a new block is put before the body, named after the folder. No outcome
    // was given and none was there, so no line is written for it.
    EXPECT_TRUE(store.recordSkillUse(QStringLiteral("plain"), std::nullopt, at, kAgent));
    EXPECT_EQ(readAll(skillFile(QStringLiteral("plain"))),
              QByteArray("---\nname: \"plain\"\nuses: \"1\"\nlast_used: \"2026-12-17T13:45:10Z\"\n---\nJust do it."));

    // The count is already the largest signed 64-bit value, where adding one would overflow, so it
    // stays as it is.
    EXPECT_TRUE(store.recordSkillUse(QStringLiteral("maxed"), std::nullopt, at, kAgent));
    EXPECT_TRUE(readAll(skillFile(QStringLiteral("maxed"))).contains("uses: \"9223372036854775807\""));

    // Sets up a known failure: x is written, the disk changes to y, and saving z is refused.
    // Recording a use of an unknown skill must then return false without replacing that message.
    store.writeMemoryFile(QStringLiteral("x"), MemoryTarget::memory, kAgent, QString());
    writeFile(home.memoryFile(), "y");
    store.writeMemoryFile(QStringLiteral("z"), MemoryTarget::memory, kAgent);
    const auto failure = store.lastWriteFailure();
    EXPECT_FALSE(store.recordSkillUse(QStringLiteral("nobody"), QStringLiteral("ok"), at, kAgent));
    EXPECT_EQ(store.lastWriteFailure(), failure);
}

TEST_F(AgentMindStoreTest, SkillsAreListedByNameIgnoringCase)
{
    // Sorting follows the locale's rules, so a fixed one keeps the expected order the same on
    // machines with other settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    store.loadMind(kAgent);
    seedSkill(QStringLiteral("b"), "---\nname: beta\n---\n");
    seedSkill(QStringLiteral("a"), "---\nname: Gamma\n---\n");
    seedSkill(QStringLiteral(".hidden"), "---\nname: Alpha\n---\n");
    // The literal is split because a hex escape takes in all hex digits after it, and the c of
    // "clair" would be read as one.
    seedSkill(QStringLiteral("c"), "---\nname: \xc3\xa9" "clair\n---\n");
    // A folder without SKILL.md and a loose file are both passed over, while the dotted folder
    // above counts as a skill.
    QDir().mkpath(home.skillsFolder() + "/no-skill-file");
    writeFile(home.skillsFolder() + "/stray.md", "not a folder");
    QStringList names;
    for (const LearnedSkill& skill : store.loadMind(kAgent).skills)
        names.append(skill.name);
    // Names decide the order, not folders, as folder a comes last here. The accented name sorts
    // under e, between beta and Gamma, where plain character codes would put it at the end.
    EXPECT_EQ(names, (QStringList{"Alpha", "beta", QString::fromUtf8("\xc3\xa9" "clair"), "Gamma"}));

    // An unlistable skills folder gives no skills.
    QDir(home.skillsFolder()).removeRecursively();
    writeFile(home.skillsFolder(), "in the way");
    EXPECT_TRUE(store.loadMind(kAgent).skills.isEmpty());
}

TEST_F(AgentMindStoreTest, StarterSkillsAreCopiedOnce)
{
    int published = 0;
    QObject::connect(&store, &AgentMindStore::mindsChanged, [&] { ++published; });
    EXPECT_TRUE(store.addStarterSkill(QStringLiteral("keep-a-memory"), kAgent));
    EXPECT_EQ(readAll(skillFile(QStringLiteral("keep-a-memory"))), QByteArray("---\nname: keep-a-memory\n---\nRemember."));
    EXPECT_EQ(store.mind(kAgent)->skills.size(), 1);
    // Asks for at least one signal, so the store may publish more than once while adding a skill.
    EXPECT_GE(published, 1);

    writeFile(skillFile(QStringLiteral("keep-a-memory")), "my own version");
    // The file there now differs from the starter's text, and it is kept: adding a starter fills
    // an empty place and does not update an existing skill.
    EXPECT_FALSE(store.addStarterSkill(QStringLiteral("keep-a-memory"), kAgent));
    EXPECT_EQ(readAll(skillFile(QStringLiteral("keep-a-memory"))), QByteArray("my own version"));
    // The fake has no text for this id, so the add fails and must not leave an empty folder
    // behind.
    EXPECT_FALSE(store.addStarterSkill(QStringLiteral("root-cause"), kAgent));
    EXPECT_FALSE(QFileInfo::exists(home.skillsFolder() + "/root-cause"));

    // Spaces around the name are ignored when deleting too, so this finds the same folder.
    store.deleteSkill(QStringLiteral(" keep-a-memory "), kAgent);
    EXPECT_FALSE(QFileInfo::exists(home.skillsFolder() + "/keep-a-memory"));
    EXPECT_TRUE(store.mind(kAgent)->skills.isEmpty());

    // Removing a home that is not there only drops the published mind.
    const QUuid other = QUuid::createUuid();
    // This agent never had a home, and the call has to pass quietly. After the next one removes
    // the real home, no mind is left published.
    store.removeHome(other);
    store.removeHome(kAgent);
    EXPECT_TRUE(store.minds().isEmpty());
}

} // namespace
