/*
 * Drives the skills model against a real store in a temporary folder, checking both what the model
 * reports and what ends up on disk. Tests write SKILL.md files, the store reads them, and the
 * model turns the result into rows, starters on offer and a face: empty, list or detail. An agent
 * has to be set first, then a skill opened, before editing or deleting has a target. Files changed
 * behind the model's back reach it through a reload of the store or through a refused save.
 */
#include "agents/skills/AgentSkillsModel.h"
#include "app/Unprivileged.h"
#include "support/FileFixtures.h"
#include "ui/kit/KeyedRowsModel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::readAll;
using qv::test::writeFile;

namespace {

const QUuid kAgent = QUuid::fromString(QStringLiteral("0b0a3f5e-5c1e-4f0e-9e55-6a7d0c2b1a01"));
const QUuid kOther = QUuid::fromString(QStringLiteral("0b0a3f5e-5c1e-4f0e-9e55-6a7d0c2b1a02"));

// A role missing from a row reads as an empty string, so a misspelt role looks the same as a blank
// column.
QStringList column(const KeyedRowsModel& rows, const char* role)
{
    QStringList out;
    for (const QVariantMap& row : rows.rows())
        out << row.value(QString::fromLatin1(role)).toString();
    return out;
}

QStringList starterIDs(const AgentSkillsModel& model)
{
    QStringList ids;
    for (const AgentSkill& s : model.starters())
        ids << s.id;
    return ids;
}

class AgentSkillsModelTest : public ::testing::Test {
protected:
    // Declaration order is construction order here: the store needs the directory's path, the
    // model takes the store's address and the tester takes the model's rows. Destruction runs the
    // other way, so nothing outlives what it points to.
    QTemporaryDir dir;
    AgentMindStore store{dir.filePath(QStringLiteral("Agents")), std::make_shared<BundledStarterSkillTexts>()};
    // The model reads this through the lambda on each call, so a test can move time by assigning
    // to it.
    QDateTime clock = QDateTime::currentDateTimeUtc();
    AgentSkillsModel model{{&store, [this] { return clock; }}};
    // Watches the rows in every test without being mentioned again: in Fatal mode a breach of the
    // item model contract, such as a wrong insert or remove notice, aborts the run.
    QAbstractItemModelTester tester{model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal};

    // The id is the folder's name and has nothing to do with the name inside the file: skill a may
    // well be called Alpha.
    QString skillFile(const QString& id, const QUuid& agent = kAgent) const
    {
        return store.home(agent).skillsFolder() + QLatin1Char('/') + id + QStringLiteral("/SKILL.md");
    }
    // Writes to disk only and tells neither store nor model, so a test has to follow it with
    // setAgent or loadMind before the skill can show up.
    void seed(const QString& id, const QByteArray& text, const QUuid& agent = kAgent)
    {
        store.prepareHome(store.home(agent));
        QDir().mkpath(QFileInfo(skillFile(id, agent)).path());
        writeFile(skillFile(id, agent), text);
    }
};

TEST_F(AgentSkillsModelTest, StartersOnOfferFollowThePublishedSkills)
{
    model.setAgent(kAgent, QStringLiteral("Ada"));
    EXPECT_EQ(model.face(), QStringLiteral("empty"));
    EXPECT_EQ(model.emptyTitle(), QStringLiteral("Ada hasn't written a skill yet"));
    EXPECT_EQ(starterIDs(model), (QStringList{"keep-a-memory", "write-a-skill", "research-a-question",
                                              "draft-for-a-reader", "root-cause"}));

    // Adding publishes a copy for this agent, which moves the id from the offer into the rows. The
    // other four keep their order.
    model.addStarter(QStringLiteral("root-cause"));
    EXPECT_EQ(model.face(), QStringLiteral("list"));
    EXPECT_EQ(column(*model.rows(), "key"), QStringList{"root-cause"});
    EXPECT_EQ(starterIDs(model), (QStringList{"keep-a-memory", "write-a-skill", "research-a-question",
                                              "draft-for-a-reader"}));
    EXPECT_EQ(model.addStarterTooltip(), QStringLiteral("Give Ada its own copy of a starter skill"));

    // A root-cause the agent wrote itself hides the starter just the same.
    seed(QStringLiteral("root-cause"), "---\nname: My own\n---\nMine.", kOther);
    model.setAgent(kOther, QStringLiteral("Bo"));
    EXPECT_FALSE(starterIDs(model).contains(QStringLiteral("root-cause")));
    model.addStarter(QStringLiteral("root-cause"));
    // Adding a starter whose folder already exists must leave the agent's own text byte for byte
    // as it was.
    EXPECT_EQ(readAll(skillFile(QStringLiteral("root-cause"), kOther)), QByteArray("---\nname: My own\n---\nMine."));

    // The loop includes root-cause, which Bo already has, so repeated adds have to be harmless.
    // Four are new, and then nothing is left to offer.
    for (const AgentSkill& s : AgentSkill::starters())
        model.addStarter(s.id);
    EXPECT_TRUE(model.availableStarters().isEmpty());
}

TEST_F(AgentSkillsModelTest, RowsShowTheStoresOrderUsesAndDescriptions)
{
    // Seeded out of order, so the order checked below cannot come from the order of writing. The
    // use counts 12, 1 and 0 cover the plural, the singular and the empty text.
    seed(QStringLiteral("b"), "---\nname: beta\nuses: 12\ndescription: when b\n---\nB");
    seed(QStringLiteral("a"), "---\nname: Alpha\nuses: 1\n---\nA");
    // A quoted description of two spaces counts as present: it is passed on unchanged and does not
    // get the text for a missing one.
    seed(QStringLiteral("g"), "---\nname: gamma\nuses: 0\ndescription: \"  \"\n---\nG");
    // Counted from the file's own modification time, so the age does not depend on how fast the
    // test runs: 3 * 3600 + 5 is 10805 seconds, which shows as 3h. It is set before setAgent so
    // the rows are built with it.
    clock = QFileInfo(skillFile(QStringLiteral("a"))).lastModified().toUTC().addSecs(3 * 3600 + 5);
    model.setAgent(kAgent, QStringLiteral("Ada"));

    EXPECT_EQ(column(*model.rows(), "name"), (QStringList{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(column(*model.rows(), "usesText"), (QStringList{"Fired once", QStringLiteral("Fired 12\u00D7"), ""}));
    EXPECT_EQ(column(*model.rows(), "description"),
              (QStringList{QStringLiteral("No description \u2014 the agent should add one."), "when b", "  "}));
    EXPECT_EQ(column(*model.rows(), "age").first(), QStringLiteral("3h"));
    EXPECT_EQ(column(*model.rows(), "tooltip").first(), QStringLiteral("Open a/SKILL.md"));
    // A negative count is treated like zero and gives no text.
    EXPECT_EQ(AgentSkillsModel::usesText(-3), QString());

    model.open(QStringLiteral("a"));
    EXPECT_EQ(model.face(), QStringLiteral("detail"));
    EXPECT_EQ(model.openDescription(),
              QStringLiteral("No description \u2014 the agent should add one, it's what retrieval keys on."));
    EXPECT_EQ(model.openUpdatedLabel(), QStringLiteral("updated 3h ago"));
    // Only the body is shown, with the front matter taken off. The editor, in contrast, starts
    // from the whole file.
    EXPECT_EQ(model.openMarkdown(), QStringLiteral("A"));
    EXPECT_EQ(model.deleteTitle(), QStringLiteral("Delete \"Alpha\"?"));
    EXPECT_EQ(model.deleteMessage(), QStringLiteral("Ada stops seeing it on the next turn. The folder is removed from disk."));

    EXPECT_EQ(model.fileOf(QStringLiteral("a")), skillFile(QStringLiteral("a")));
}

TEST_F(AgentSkillsModelTest, TheOpenSkillIsFoundAgainByIDAfterEachReload)
{
    seed(QStringLiteral("a"), "---\nname: Alpha\n---\nOne");
    model.setAgent(kAgent, QStringLiteral("Ada"));
    model.open(QStringLiteral("a"));
    writeFile(skillFile(QStringLiteral("a")), "---\nname: Alpha two\n---\nTwo");
    // The write alone changes nothing in the model. The reload does, and since the folder is still
    // a, the open skill is matched although its name is different.
    store.loadMind(kAgent);
    EXPECT_EQ(model.openName(), QStringLiteral("Alpha two"));

    // Gone from disk: the list shows, and the same folder coming back reopens it.
    QDir(QFileInfo(skillFile(QStringLiteral("a"))).path()).removeRecursively();
    store.loadMind(kAgent);
    // The face is empty and not list because a was the only skill. The model still remembers the
    // open id, which is why the next reload can return to the detail.
    EXPECT_EQ(model.face(), QStringLiteral("empty"));
    seed(QStringLiteral("a"), "---\nname: Alpha three\n---\nThree");
    store.loadMind(kAgent);
    EXPECT_EQ(model.face(), QStringLiteral("detail"));
    EXPECT_EQ(model.openName(), QStringLiteral("Alpha three"));

    // Coming back to the section shows the list again.
    model.beginEdit();
    // Has both an open skill and an open editor to close, and has to drop the two together.
    model.appear();
    EXPECT_EQ(model.face(), QStringLiteral("list"));
    EXPECT_FALSE(model.editing());
}

TEST_F(AgentSkillsModelTest, EditingSavesOrKeepsTheDraftOnARefusal)
{
    const QByteArray original = "---\nname: Alpha\n---\nOne";
    seed(QStringLiteral("a"), original);
    model.setAgent(kAgent, QStringLiteral("Ada"));
    model.open(QStringLiteral("a"));
    model.beginEdit();
    // The draft is the raw file, front matter included, so that saving it back loses nothing.
    EXPECT_EQ(model.draft(), QString::fromUtf8(original));

    // Cancel writes nothing; the next Edit starts from the file again.
    model.setDraft(QStringLiteral("scratch"));
    model.cancelEdit();
    EXPECT_FALSE(model.editing());
    EXPECT_EQ(readAll(skillFile(QStringLiteral("a"))), original);
    model.beginEdit();
    EXPECT_EQ(model.draft(), QString::fromUtf8(original));

    // A blank draft over a file with text is refused: the editor and the draft stay.
    model.setDraft(QStringLiteral("  \n"));
    // A draft of spaces and a newline counts as blank, so whitespace cannot wipe a skill.
    EXPECT_FALSE(model.save());
    EXPECT_TRUE(model.editing());
    EXPECT_EQ(model.draft(), QStringLiteral("  \n"));
    EXPECT_FALSE(model.writeFailure().isEmpty());

    model.setDraft(QStringLiteral("---\nname: Alpha\n---\nOne, better."));
    EXPECT_TRUE(model.save());
    EXPECT_FALSE(model.editing());
    EXPECT_EQ(readAll(skillFile(QStringLiteral("a"))), QByteArray("---\nname: Alpha\n---\nOne, better."));
    // A save that works also clears the message left by the refusal before it.
    EXPECT_TRUE(model.writeFailure().isEmpty());
}

TEST_F(AgentSkillsModelTest, ASecondSaveShowsTheNewerFileAndWritesOnlyOnOverwrite)
{
    seed(QStringLiteral("a"), "---\nname: Alpha\n---\nOne");
    model.setAgent(kAgent, QStringLiteral("Ada"));
    model.open(QStringLiteral("a"));
    model.beginEdit();
    model.setDraft(QStringLiteral("mine"));
    const QByteArray theirs = "---\nname: Alpha\n---\nThe agent's rewrite.";
    // Written after beginEdit, so the draft is now based on text that is no longer on disk.
    writeFile(skillFile(QStringLiteral("a")), theirs);

    EXPECT_FALSE(model.save()); // refused by the store, which reads the newer file
    EXPECT_TRUE(model.editing());
    EXPECT_EQ(model.draft(), QStringLiteral("mine"));
    // The first refusal does not ask yet. It makes the store read the newer file, which gives the
    // next save something to show.
    EXPECT_FALSE(model.confirmingOverwrite());

    EXPECT_FALSE(model.save()); // asks first, showing what is on disk
    EXPECT_TRUE(model.confirmingOverwrite());
    EXPECT_EQ(model.diskText(), QString::fromUtf8(theirs));
    // Asking has written nothing: the file still holds the other text until confirmOverwrite.
    EXPECT_EQ(readAll(skillFile(QStringLiteral("a"))), theirs);

    model.cancelOverwrite();
    EXPECT_FALSE(model.confirmingOverwrite());
    EXPECT_TRUE(model.editing());
    EXPECT_EQ(model.draft(), QStringLiteral("mine"));

    // One save is enough this time, because the store already knows the newer file from the first
    // refusal.
    EXPECT_FALSE(model.save());
    ASSERT_TRUE(model.confirmingOverwrite());
    EXPECT_TRUE(model.confirmOverwrite());
    EXPECT_FALSE(model.editing());
    EXPECT_EQ(readAll(skillFile(QStringLiteral("a"))), QByteArray("mine"));
}

TEST_F(AgentSkillsModelTest, AnOverwriteOfAFileThatMovedOnAgainAsksAgain)
{
    seed(QStringLiteral("a"), "one");
    model.setAgent(kAgent, QStringLiteral("Ada"));
    model.open(QStringLiteral("a"));
    model.beginEdit();
    model.setDraft(QStringLiteral("mine"));
    writeFile(skillFile(QStringLiteral("a")), "two");
    // Two saves, as the first is refused and only the second brings up the question with the text
    // on disk.
    model.save();
    model.save();
    ASSERT_EQ(model.diskText(), QStringLiteral("two"));
    writeFile(skillFile(QStringLiteral("a")), "three");
    // The consent covers only the text that was shown. It was given for "two", the file now says
    // "three", so the overwrite is refused and "three" survives.
    EXPECT_FALSE(model.confirmOverwrite());
    EXPECT_EQ(readAll(skillFile(QStringLiteral("a"))), QByteArray("three"));
    EXPECT_FALSE(model.save());
    EXPECT_EQ(model.diskText(), QStringLiteral("three"));
}

TEST_F(AgentSkillsModelTest, DeletingAndChangingAgentCloseTheDetail)
{
    seed(QStringLiteral("a"), "---\nname: Alpha\n---\nA");
    seed(QStringLiteral("b"), "---\nname: Beta\n---\nB");
    model.setAgent(kAgent, QStringLiteral("Ada"));

    // Without an open skill the confirmation deletes nothing.
    model.requestDelete();
    // With no skill open there is no name to put in the title, so it falls back to a general one.
    EXPECT_EQ(model.deleteTitle(), QStringLiteral("Delete skill?"));
    model.confirmDelete();
    EXPECT_EQ(model.rows()->count(), 2);

    model.open(QStringLiteral("a"));
    model.requestDelete();
    model.cancelDelete();
    EXPECT_EQ(model.face(), QStringLiteral("detail"));
    model.requestDelete();
    model.confirmDelete();
    EXPECT_FALSE(model.confirmingDelete());
    // Beta is still there, so closing the detail leads to the list and not to the empty face.
    EXPECT_EQ(model.face(), QStringLiteral("list"));
    EXPECT_EQ(column(*model.rows(), "key"), QStringList{"b"});

    model.open(QStringLiteral("b"));
    model.beginEdit();
    model.setDraft(QStringLiteral("unsaved"));
    // Changing agent drops the open editor with its unsaved draft. Bo has no skills here, hence
    // the empty face and no rows.
    model.setAgent(kOther, QStringLiteral("Bo"));
    EXPECT_FALSE(model.editing());
    EXPECT_EQ(model.openSkillText(), QString());
    EXPECT_EQ(model.face(), QStringLiteral("empty"));
    EXPECT_EQ(model.rows()->count(), 0);
    // Coming back to the first agent opens nothing by itself.
    model.setAgent(kAgent, QStringLiteral("Ada"));
    // Unlike a reload, a change of agent forgets the open id, so b does not reopen although its
    // folder is still there.
    EXPECT_EQ(model.face(), QStringLiteral("list"));
}

// A skills folder the app may not change (as nobody, on CI's root): the delete fails, the row
// stays and says why, and a later delete that works clears it.
TEST_F(AgentSkillsModelTest, AFailedDeleteKeepsTheRowAndSaysWhy)
{
    seed(QStringLiteral("a"), "---\nname: Alpha\n---\nA");
    seed(QStringLiteral("b"), "---\nname: Beta\n---\nB");
    model.setAgent(kAgent, QStringLiteral("Ada"));
    // Directories need the execute bit for everyone, or another user could not pass through them:
    // this is rwxr-xr-x, and the set for files below is rw-r--r--.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // A temporary directory is private to its owner at first, so without this the unprivileged
    // user could not even reach the skills, and the delete would fail for the wrong reason.
    QFile::setPermissions(dir.path(), open);
    for (QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        QFile::setPermissions(path, it.fileInfo().isDir() ? open : readable);
    }
    const QString skills = store.home(kAgent).skillsFolder();
    // Removing a folder needs write permission on its parent, so clearing that one bit on the
    // skills folder blocks the delete while the skills stay readable.
    QFile::setPermissions(skills, open & ~QFile::WriteOwner);

    model.open(QStringLiteral("a"));
    model.requestDelete();
    {
        // Root ignores permission bits, so the delete has to run without root's rights to fail at
        // all. The inner block limits this to the one call, and the rights are back before the
        // permissions are restored.
        test::Unprivileged guard;
        if (!guard.ok()) {
            // Skipping leaves the test at once, so the write bit is put back here too, to let the
            // temporary directory be removed.
            QFile::setPermissions(skills, open);
            GTEST_SKIP() << "cannot drop root rights here";
        }
        model.confirmDelete();
    }
    // Restored before the checks, because a failed assertion would return early and the later
    // delete needs a writable folder.
    QFile::setPermissions(skills, open);
    // The detail closes even though the delete failed, and the reason is shown on the row in the
    // list.
    EXPECT_EQ(model.face(), QStringLiteral("list"));
    EXPECT_EQ(column(*model.rows(), "key"), (QStringList{"a", "b"})) << "the skill is still there";
    const QStringList failures = column(*model.rows(), "failure");
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Couldn't delete a — "))) << failures[0].toStdString();
    EXPECT_EQ(failures[1], QString());
    // The row repeats the store's own message word for word, and only for a: the row of b stays
    // blank.
    EXPECT_EQ(store.lastWriteFailure(), failures[0]);

    model.open(QStringLiteral("a"));
    model.requestDelete();
    model.confirmDelete();
    EXPECT_EQ(column(*model.rows(), "key"), QStringList{"b"});
    EXPECT_EQ(column(*model.rows(), "failure"), QStringList{""});
    // The delete that works clears the failure in the store as well as in the rows, so no old
    // message can turn up beside b.
    EXPECT_EQ(store.lastWriteFailure(), std::nullopt);
}

} // namespace
