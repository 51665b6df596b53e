// The memory pane's editor and model over a real mind store in a temporary folder: every
// change re-reads the file, keeps to the cap, and never overwrites what an agent wrote
// meanwhile.
#include "agents/memory/MemoryPaneModel.h"
#include "agents/mind/MindFiles.h"
#include "agents/mind/AgentMindStore.h"

#include "support/FileFixtures.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using Mode = MemoryEditor::Mode;
using test::readAll;
using test::writeFile;

const QUuid kAgent = QUuid::fromString(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"_s);
const QUuid kOther = QUuid::fromString(u"0b6f1f3a-5d1e-4c55-9a35-3c5a0d9e1b22"_s);

QString joined(const QStringList& entries)
{
    return MemoryLedger{entries}.text();
}

class MemoryEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.loadMind(kAgent);
        pane.setAgent(kAgent, u"Ada"_s, std::nullopt);
    }
    void seed(const QStringList& entries, MemoryTarget target = MemoryTarget::memory)
    {
        writeFile(target == MemoryTarget::user ? home.userFile() : home.memoryFile(), joined(entries).toUtf8());
        store.loadMind(kAgent);
    }
    QStringList onDisk(MemoryTarget target = MemoryTarget::memory) const
    {
        return MemoryLedger::parse(QString::fromUtf8(readAll(target == MemoryTarget::user ? home.userFile() : home.memoryFile())));
    }
    // An entry of exactly `size` characters.
    static QString sized(qsizetype size, QChar fill = u'x') { return QString(size, fill); }

    QTemporaryDir dir;
    AgentMindStore store{dir.filePath(u"Agents"_s)};
    AgentHome home = store.home(kAgent);
    MemoryPaneModel pane{&store};
    MemoryEditor& editor = *pane.editor();
};

TEST_F(MemoryEditorTest, EditsDeletesRestoresAndAddsThroughTheFile)
{
    seed({u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s});

    // An unchanged commit writes nothing and ends the edit.
    const QByteArray before = readAll(home.memoryFile());
    editor.beginEditing(1, u"two"_s);
    EXPECT_EQ(editor.mode(), Mode::entry);
    EXPECT_FALSE(editor.commitEdit());
    EXPECT_EQ(editor.mode(), Mode::browsing);
    EXPECT_EQ(readAll(home.memoryFile()), before);

    // A changed one replaces the entry, trimmed.
    editor.beginEditing(1, u"two"_s);
    editor.setDraft(u"  2  "_s);
    EXPECT_TRUE(editor.commitEdit());
    EXPECT_EQ(onDisk(), (QStringList{u"one"_s, u"2"_s, u"three"_s, u"four"_s, u"five"_s}));

    // Entry 3 of 5 deleted and restored at 3.
    ASSERT_TRUE(editor.deleteEntry(2, u"three"_s));
    EXPECT_EQ(editor.lastDeleted(), (MemoryEditor::DeletedItem{2, u"three"_s}));
    ASSERT_TRUE(editor.restoreLastDeleted());
    EXPECT_EQ(onDisk(), (QStringList{u"one"_s, u"2"_s, u"three"_s, u"four"_s, u"five"_s}));
    EXPECT_FALSE(editor.lastDeleted());

    // An empty draft removes the entry without remembering it.
    ASSERT_TRUE(editor.deleteEntry(4, u"five"_s));
    editor.beginEditing(0, u"one"_s);
    editor.setDraft(u"   "_s);
    EXPECT_TRUE(editor.commitEdit());
    EXPECT_EQ(onDisk(), (QStringList{u"2"_s, u"three"_s, u"four"_s}));
    EXPECT_EQ(editor.lastDeleted(), (MemoryEditor::DeletedItem{4, u"five"_s})) << "the earlier delete stays restorable";

    // Two deletes: only the second can come back; two removals meanwhile put it at the end.
    ASSERT_TRUE(editor.deleteEntry(0, u"2"_s));
    ASSERT_TRUE(editor.deleteEntry(0, u"three"_s));
    EXPECT_EQ(editor.lastDeleted(), (MemoryEditor::DeletedItem{0, u"three"_s}));
    seed({u"a"_s, u"b"_s, u"c"_s});
    ASSERT_TRUE(editor.deleteEntry(2, u"c"_s));
    seed({u"a"_s});
    ASSERT_TRUE(editor.restoreLastDeleted());
    EXPECT_EQ(onDisk(), (QStringList{u"a"_s, u"c"_s}));

    // A duplicate add writes the file in its normal form and clears the field.
    writeFile(home.memoryFile(), "a\n\u00A7\n\n\u00A7\nc\n");
    store.loadMind(kAgent);
    editor.setNewNote(u"  c \n"_s);
    EXPECT_TRUE(editor.addNewNote());
    EXPECT_EQ(QString::fromUtf8(readAll(home.memoryFile())), joined({u"a"_s, u"c"_s}));
    EXPECT_EQ(editor.newNote(), QString());

    // Spaces, tabs and line breaks alone add nothing.
    editor.setNewNote(u" \t\n\n"_s);
    EXPECT_FALSE(editor.addNewNote());
    EXPECT_EQ(editor.newNote(), u" \t\n\n"_s);
}

TEST_F(MemoryEditorTest, TheCapRefusesChangesAndNamesTheCapAndTheEntryWord)
{
    const struct {
        MemoryTarget target;
        std::optional<qint64> budget;
        const char* refusal;
    } cases[] = {
        {MemoryTarget::memory, std::nullopt, "At the 2.2k cap \u2014 shorten or remove a note first."},
        {MemoryTarget::user, std::nullopt, "At the 1.4k cap \u2014 shorten or remove a fact first."},
        {MemoryTarget::memory, 2000, "At the 2k cap \u2014 shorten or remove a note first."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        pane.setAgent(kAgent, u"Ada"_s, c.budget);
        pane.selectTarget(rawValue(c.target));
        const qsizetype cap = pane.cap();
        EXPECT_EQ(editor.characterLimit(), cap);
        seed({sized(cap)}, c.target);
        EXPECT_FALSE(pane.over()) << "exactly at the cap is not over";
        editor.setNewNote(u"y"_s);
        EXPECT_FALSE(editor.addNewNote());
        EXPECT_EQ(editor.lastCapRefusal(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(pane.statusLine(), QString::fromUtf8(c.refusal));
        EXPECT_TRUE(pane.statusIsWarning());
        EXPECT_EQ(editor.newNote(), u"y"_s) << "the typed text stays";
        EXPECT_EQ(onDisk(c.target), QStringList{sized(cap)});

        // A restore that would pass the cap is refused and stays restorable.
        ASSERT_TRUE(editor.deleteEntry(0, sized(cap)));
        seed({sized(cap, u'z')}, c.target);
        EXPECT_FALSE(editor.restoreLastDeleted());
        EXPECT_TRUE(editor.lastDeleted());
        editor.resetState();
    }
}

TEST_F(MemoryEditorTest, SwitchingFilesOrAgentsForgetsTheUndoAndTheRefusal)
{
    seed({u"one"_s, u"two"_s});
    ASSERT_TRUE(editor.deleteEntry(0, u"one"_s));
    editor.selectTarget(MemoryTarget::memory);
    EXPECT_TRUE(editor.lastDeleted()) << "the file already shown changes nothing";
    editor.selectTarget(MemoryTarget::user);
    EXPECT_FALSE(editor.lastDeleted());
    EXPECT_EQ(pane.cap(), MemoryPaneModel::kUserCap);

    editor.selectTarget(MemoryTarget::memory);
    ASSERT_TRUE(editor.deleteEntry(0, u"two"_s));
    pane.selectTarget(u"user"_s);
    store.loadMind(kOther);
    pane.setAgent(kOther, u"Bea"_s, 500);
    EXPECT_EQ(editor.target(), MemoryTarget::memory);
    EXPECT_FALSE(editor.lastDeleted());
    EXPECT_EQ(editor.profileID(), kOther);
    EXPECT_EQ(editor.characterLimit(), 500);
    // A budget changed in the settings reaches the editor at once.
    pane.setAgent(kOther, u"Bea"_s, 900);
    EXPECT_EQ(editor.characterLimit(), 900);
}

TEST_F(MemoryEditorTest, AnAgentsWriteMeanwhileIsNeverOverwritten)
{
    seed({u"one"_s, u"two"_s});
    editor.beginEditing(1, u"two"_s);
    editor.setDraft(u"mine"_s);
    // The agent rewrites the entry through its tool while the user types.
    writeFile(home.memoryFile(), joined({u"one"_s, u"two, as the agent has it"_s}).toUtf8());
    EXPECT_FALSE(editor.commitEdit());
    EXPECT_FALSE(editor.deleteEntry(1, u"two"_s));
    EXPECT_EQ(onDisk(), (QStringList{u"one"_s, u"two, as the agent has it"_s}));

    // Raw mode: a save after an outside change is refused, keeps raw mode and the text, and
    // is refused again while the file still differs; Cancel returns to the file as stored.
    editor.beginRawEditing();
    EXPECT_EQ(editor.mode(), Mode::raw);
    editor.setDraft(u"typed in raw mode"_s);
    writeFile(home.memoryFile(), joined({u"agent again"_s}).toUtf8());
    EXPECT_FALSE(editor.saveRaw());
    EXPECT_EQ(editor.mode(), Mode::raw);
    EXPECT_EQ(editor.draft(), u"typed in raw mode"_s);
    ASSERT_TRUE(editor.rawSaveFailure());
    EXPECT_EQ(pane.statusLine(), *editor.rawSaveFailure());
    EXPECT_FALSE(editor.saveRaw());
    EXPECT_EQ(onDisk(), QStringList{u"agent again"_s});
    editor.cancelRaw();
    EXPECT_EQ(editor.mode(), Mode::browsing);
    EXPECT_FALSE(editor.rawSaveFailure());
    editor.beginRawEditing();
    EXPECT_EQ(editor.draft(), joined({u"agent again"_s})) << "raw starts again from the file as stored";

    // A raw save over the cap is accepted, verbatim.
    editor.setDraft(sized(3000) + u"\n"_s);
    EXPECT_TRUE(editor.saveRaw());
    EXPECT_EQ(readAll(home.memoryFile()), (sized(3000) + u"\n"_s).toUtf8());
    EXPECT_TRUE(pane.over());
}

TEST_F(MemoryEditorTest, TheStatusLineTooltipsAndBudgetFollowTheFile)
{
    EXPECT_EQ(pane.statusLine(), u"Ada hasn't remembered anything yet. Add a convention, a decision and why."_s);
    EXPECT_EQ(pane.tabAccessibleLabel(MemoryTarget::memory), u"Notes"_s);
    pane.selectTarget(u"user"_s);
    EXPECT_EQ(pane.statusLine(), u"Ada doesn't know anything about you yet. Preferences, names, how you like work."_s);
    EXPECT_EQ(pane.addPlaceholder(), u"How you like work, a name, a constraint\u2026"_s);
    EXPECT_EQ(pane.rawTitle(), u"Editing who you are"_s);
    pane.selectTarget(u"memory"_s);

    seed({u"one"_s, u"two"_s, u"three"_s});
    EXPECT_EQ(pane.statusLine(), u"What Ada carries between chats."_s);
    EXPECT_EQ(pane.tabAccessibleLabel(MemoryTarget::memory), u"Notes, 3"_s);
    EXPECT_FALSE(pane.statusIsWarning());

    // Exactly at 2200 characters, then one more.
    seed({sized(2200)});
    EXPECT_EQ(pane.countText(), u"2.2k of 2.2k"_s);
    EXPECT_FALSE(pane.over());
    EXPECT_EQ(pane.budgetTooltip(), u"Hard size cap for this file. Notes is set in Settings; About you is fixed at 1.4k."_s);
    seed({sized(2201)});
    EXPECT_TRUE(pane.over());
    EXPECT_EQ(pane.statusLine(), u"At the cap \u2014 shorten or remove a note before adding another."_s);
    EXPECT_EQ(pane.budgetTooltip(),
              u"This file is over its 2.2k cap \u2014 new writes are refused until something is shortened or removed."_s);

    // A budget of 0: no fraction, and any text is over.
    pane.setAgent(kAgent, u"Ada"_s, 0);
    EXPECT_EQ(pane.fraction(), 0.0);
    EXPECT_TRUE(pane.over());

    const struct {
        double fraction;
        double fill;
        const char* percent;
    } hairline[] = {{0, 2, "0 percent"}, {0.999, 99.9, "99 percent"}, {1.5, 100, "100 percent"}, {-1, 2, "0 percent"},
                    {std::numeric_limits<double>::quiet_NaN(), 2, "0 percent"}};
    for (const auto& h : hairline) {
        EXPECT_DOUBLE_EQ(MemoryPaneModel::hairlineFill(100, h.fraction), h.fill) << h.fraction;
        EXPECT_EQ(MemoryPaneModel::hairlinePercent(h.fraction), QString::fromUtf8(h.percent)) << h.fraction;
    }

    // The add button: spaces and tabs are nothing, line breaks are content.
    pane.setNewNote(u" \t "_s);
    EXPECT_FALSE(pane.showsAddButton());
    pane.setNewNote(u"\n\n"_s);
    EXPECT_TRUE(pane.showsAddButton());
}

TEST_F(MemoryEditorTest, RowsHoverAndFocusFollowThePointerAndSaveEditsOnTheWayOut)
{
    QAbstractItemModelTester tester(pane.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    seed({u"Build — run make, then test"_s, u"Build — ninja is faster"_s, u"plain note"_s});
    MemoryRowsModel& rows = *pane.rows();
    ASSERT_EQ(rows.rowCount(), 4) << "a heading row, two entries under it, one plain entry";
    EXPECT_EQ(rows.data(rows.index(0), MemoryRowsModel::KindRole).toString(), u"heading"_s);
    EXPECT_EQ(rows.data(rows.index(0), MemoryRowsModel::BodyRole).toString(), u"Build"_s);
    EXPECT_EQ(rows.data(rows.index(1), MemoryRowsModel::TextRole).toString(), u"Build — run make, then test"_s);
    EXPECT_EQ(rows.data(rows.index(1), MemoryRowsModel::BodyRole).toString(), u"run make, then test"_s);

    // The next row's enter before the last row's leave keeps the next row hovered.
    pane.rowEntered(0);
    pane.rowEntered(1);
    pane.rowLeft(0);
    EXPECT_EQ(pane.hoveringRow(), 1);
    EXPECT_TRUE(rows.data(rows.index(2), MemoryRowsModel::HoveredRole).toBool());

    // Editing the whole text, heading included; a click into the add field saves it.
    pane.beginEditing(0);
    EXPECT_EQ(editor.draft(), u"Build — run make, then test"_s);
    EXPECT_TRUE(rows.data(rows.index(1), MemoryRowsModel::EditingRole).toBool());
    EXPECT_EQ(pane.entryText(0), u"Build — run make, then test"_s);
    pane.setDraft(u"Build — run make, test after"_s);
    pane.focusAdd();
    EXPECT_EQ(editor.mode(), Mode::browsing);
    EXPECT_EQ(onDisk().first(), u"Build — run make, test after"_s);

    // Escape writes nothing, and the focus change after it saves nothing either.
    pane.beginEditing(2);
    pane.setDraft(u"changed"_s);
    pane.abandonEdit();
    pane.clearFocus();
    EXPECT_EQ(onDisk().last(), u"plain note"_s);

    // Another row's begin drops the first edit without saving it.
    pane.beginEditing(2);
    pane.setDraft(u"dropped"_s);
    pane.beginEditing(1);
    EXPECT_EQ(onDisk().last(), u"plain note"_s);

    // Raw during an edit starts from the file as stored.
    pane.setDraft(u"not carried over"_s);
    pane.beginRaw();
    EXPECT_EQ(editor.draft(), QString::fromUtf8(readAll(home.memoryFile())));

    // An add keeps the focus in the add field.
    pane.cancelRaw();
    pane.setNewNote(u"another"_s);
    EXPECT_TRUE(pane.add());
    ASSERT_TRUE(pane.focus());
    EXPECT_EQ(pane.focus()->kind, MemoryFocus::Kind::add);
    EXPECT_EQ(onDisk().last(), u"another"_s);
}

// A memory file grown past the read limit by an agent's shell: the pane names it as too
// large, nothing is loaded or written over it, and a file at the limit still loads. The
// big ones are sparse, so no test writes 400 MB.
TEST_F(MemoryEditorTest, AMemoryFileOverTheReadLimitIsNamedAndLeftAlone)
{
    const struct {
        qint64 size;
        bool loads;
    } cases[] = {{qint64(400) * 1000 * 1000, false}, {kMindFileReadLimit + 1, false}, {kMindFileReadLimit, true}};
    for (const auto& c : cases) {
        {
            QFile file(home.memoryFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("note");
            ASSERT_TRUE(file.resize(c.size));
        }
        const AgentMind loaded = store.loadMind(kAgent);
        SCOPED_TRACE(c.size);
        if (c.loads) {
            EXPECT_EQ(loaded.memory.size(), c.size);
            continue;
        }
        EXPECT_TRUE(loaded.memory.isEmpty());
        EXPECT_TRUE(pane.statusIsWarning());
        EXPECT_TRUE(pane.statusLine().startsWith(u"Couldn't read MEMORY.md \u2014 It is too large to load ("_s))
            << pane.statusLine().toStdString();
        EXPECT_TRUE(pane.statusLine().endsWith(u"; the limit is 4 MiB)."_s)) << pane.statusLine().toStdString();
        editor.setNewNote(u"a new note"_s);
        EXPECT_FALSE(editor.addNewNote());
        EXPECT_EQ(QFileInfo(home.memoryFile()).size(), c.size) << "the file is untouched";
    }
}

} // namespace
} // namespace qv
