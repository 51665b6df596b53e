// The agent editor over the window's navigation state and a real agent profile store: what a
// save makes, selects and closes, and what a refused one leaves open.
#include "ContentRig.h"
#include "agents/ProbedAvailability.h"
#include "agents/editor/AgentProfileEditor.h"
#include "agents/profiles/AgentProfileStore.h"
#include "agents/settings/AgentSettingsDraft.h"
#include "support/FileFixtures.h"
#include "ui/window/content/AgentPaneWiring.h"
#include "ui/window/content/AgentProfileStoreSummaries.h"
#include "ui/window/content/ContentView.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Wraps a UTF-8 literal, so the tests can pass plain string literals where a QString is needed.
QString q(const char* text) { return QString::fromUtf8(text); }

// Members are built top to bottom, and each uses the ones above: the rig and the agents path need
// the temp folder, and the summaries hold a reference to the store. The view comes last, so it is
// destroyed first, while what its environment points at still exists.
class AgentEditorSaveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::ContentRig rig{dir.path()};
    QString agentsFile = dir.filePath(q("agents.json"));
    // Held by pointer, like the summaries, so that a test can put a store over another path in its
    // place.
    std::unique_ptr<AgentProfileStore> store = std::make_unique<AgentProfileStore>(agentsFile);
    std::unique_ptr<AgentProfileStoreSummaries> profiles = std::make_unique<AgentProfileStoreSummaries>(*store);
    std::unique_ptr<ContentView> view;

    // Builds the view on demand rather than in the fixture, because the environment takes the raw
    // summaries pointer at this moment. A test that creates agents first or swaps the store has to
    // do so before calling this.
    ContentView& make()
    {
        ContentView::Environment env = rig.environment();
        env.profiles = profiles.get();
        env.availability = &test::probedAvailability();
        view = std::make_unique<ContentView>(env);
        return *view;
    }
    // Reads the file through a second, short-lived store, so assertions see what was written to
    // disk and not what the first store holds in memory.
    QList<AgentProfile> onDisk() const { return AgentProfileStore(agentsFile).profiles(); }
};

TEST_F(AgentEditorSaveTest, ANewAgentIsMadeSelectedAndTheSheetCloses)
{
    ContentView& content = make();
    content.openAgentEditor(AgentEditorTarget::newProfile());
    AgentProfileEditor* editor = content.agentEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(content.agentEditorObject(), editor);
    EXPECT_EQ(editor->engine(), CodingAgent::codex) << "the first installed engine";
    // The padding checks both treatments of text: the name comes back as "Release notes writer",
    // trimmed at both ends, while the brief keeps its final newline.
    editor->setName(q("  Release notes writer \n"));
    editor->setBrief(q("You write the notes.\n"));
    editor->save();

    const QList<AgentProfile> stored = onDisk();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].name, q("Release notes writer"));
    EXPECT_EQ(stored[0].engine, CodingAgent::codex);
    EXPECT_EQ(stored[0].brief, q("You write the notes.\n"));
    // Selection IDs are compared as text without braces in upper case. QUuid::toString gives lower
    // case, hence the toUpper().
    EXPECT_EQ(content.selectedAgentID(), stored[0].id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(content.routeName(), q("agent"));
    EXPECT_EQ(content.overlay(), std::nullopt);
    EXPECT_EQ(content.agentEditor(), nullptr);
}

TEST_F(AgentEditorSaveTest, AnEditIsStoredWithoutMovingTheSelection)
{
    const AgentProfile scout = *store->createProfile(q("Scout"), CodingAgent::claude, q("Look."));
    const AgentProfile other = *store->createProfile(q("Other"), CodingAgent::claude, {});
    ContentView& content = make();
    // The selection is put on the agent that is not edited, so a save that selected what it stored
    // would show up below.
    content.setSelectedAgentID(other.id.toString(QUuid::WithoutBraces).toUpper());
    content.openAgentEditor(AgentEditorTarget::edit(scout.id));
    AgentProfileEditor* editor = content.agentEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isEditing());
    EXPECT_EQ(editor->name(), q("Scout"));
    editor->setName(q("Scout 2"));
    editor->setEngine(CodingAgent::gemini);
    editor->save();
    EXPECT_EQ(store->lookUpProfile(scout.id)->name, q("Scout 2"));
    // Scout was created first, so index 0 also shows that an edit keeps the agent's place in the
    // list.
    EXPECT_EQ(onDisk().at(0).engine, CodingAgent::gemini);
    EXPECT_EQ(content.selectedAgentID(), other.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(content.overlay(), std::nullopt);

    // An agent that is gone gets no editor.
    content.openAgentEditor(AgentEditorTarget::edit(QUuid::createUuid()));
    // The ID is freshly made and matches neither stored agent, so the request ends without an
    // editor.
    EXPECT_EQ(content.agentEditor(), nullptr);
}

// A folder where agents.json goes: nothing can be saved, so nothing is made or changed, and
// the sheet stays with the store's sentence and the user's text until a save succeeds.
TEST_F(AgentEditorSaveTest, ARefusedSaveKeepsTheSheetOpenWithItsText)
{
    const AgentProfile scout = *store->createProfile(q("Scout"), CodingAgent::claude, q("Look."));
    ContentView& content = make();
    // Done while the file can still be written, so the refusal can come only from the name check:
    // a space and a newline count as blank.
    EXPECT_EQ(content.saveAgentEditor(AgentEditorTarget::newProfile(), q(" \n"), CodingAgent::claude, {}).error().message(),
              q("Give the agent a name."));

    // The store has already loaded Scout and keeps it in memory. Removing the file first is needed
    // because a folder cannot be made at a path where a file stands.
    ASSERT_TRUE(QFile::remove(agentsFile));
    ASSERT_TRUE(QDir().mkpath(agentsFile));
    // Both ways into the editor run against the same blocked path: a new agent could leak into
    // memory, and an edit could leak its new name.
    for (const AgentEditorTarget& target : {AgentEditorTarget::newProfile(), AgentEditorTarget::edit(scout.id)}) {
        SCOPED_TRACE(target.isNew() ? "new" : "edit");
        content.openAgentEditor(target);
        AgentProfileEditor* editor = content.agentEditor();
        ASSERT_TRUE(editor);
        editor->setName(q("Writer"));
        editor->setBrief(q("A brief worth keeping."));
        editor->save();
        EXPECT_TRUE(editor->saveError().startsWith(q("Couldn't save your agents: "))) << qPrintable(editor->saveError());
        // The same pointer means the editor was kept, not closed and rebuilt with the text copied
        // over.
        EXPECT_EQ(content.agentEditor(), editor) << "still open";
        EXPECT_EQ(content.overlayName(), q("agentEditor"));
        EXPECT_EQ(editor->brief(), q("A brief worth keeping."));
        // The count stays at 1, Scout alone, in both passes.
        EXPECT_EQ(store->profiles().size(), 1) << "no agent made in memory only";
        // This matters in the edit pass, where "Writer" was typed over "Scout": the store must
        // still answer with the old name.
        EXPECT_EQ(store->lookUpProfile(scout.id)->name, q("Scout"));
        EXPECT_EQ(content.selectedAgentID(), QString()) << "nothing selected";
        EXPECT_EQ(content.routeName(), q("workspace"));
        // Closes the refused sheet so that the next pass, and the save after the loop, start from
        // a newly opened editor.
        content.closeOverlay();
    }

    // With the folder gone the path is free, but there is no agents.json at all until the next
    // save writes one.
    ASSERT_TRUE(QDir(agentsFile).removeRecursively());
    content.openAgentEditor(AgentEditorTarget::newProfile());
    AgentProfileEditor* editor = content.agentEditor();
    editor->setName(q("Writer"));
    editor->save();
    // Two agents: Scout, which had survived only in the store's memory, and the new Writer. The
    // save writes the whole list, not just the agent it adds.
    EXPECT_EQ(onDisk().size(), 2);
    EXPECT_EQ(content.overlay(), std::nullopt);
}

// The settings section wired to the window as the app wires it, over a store whose folder
// turns into a file: nothing can be written, and every field the user typed must survive.
TEST_F(AgentEditorSaveTest, AFailedSettingsSaveKeepsTheDraftAndSaysWhy)
{
    const QString folder = dir.filePath(q("agents"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Both objects are replaced before make(), so the view and the settings wiring get the
    // summaries over this store and not the fixture's first ones.
    store = std::make_unique<AgentProfileStore>(folder + q("/agents.json"));
    profiles = std::make_unique<AgentProfileStoreSummaries>(*store);
    const AgentProfile scout = *store->createProfile(q("Scout"), CodingAgent::claude, q("Look."));
    ContentView& content = make();
    content.setSelectedAgentID(scout.id.toString(QUuid::WithoutBraces));
    AgentSettingsDraft settings(AgentSettingsDraft::Environment{&test::probedAvailability(), nullptr, {}});
    // The draft starts with no agent. Wiring it to the content view loads the selected one, which
    // the next assertion relies on, and the selection was given in lower case here.
    wireAgentSettings(settings, content, profiles.get(), nullptr);
    ASSERT_EQ(settings.draft(), scout);

    settings.setName(q(" Scout Two "));
    settings.setBrief(q("Look harder.\n"));
    settings.setMemoryBudget(6000);
    settings.setAllowAgentMessaging(false);
    // A snapshot of the draft as typed, with the spaces around the name still there. A failed save
    // that trimmed or reset a field would no longer equal it.
    const AgentProfile typed = settings.draft();

    ASSERT_TRUE(QDir(folder).removeRecursively());
    // A plain file now has the folder's name, so agents.json cannot be created beneath it.
    test::writeFile(folder, "in the way");
    settings.save();
    EXPECT_EQ(settings.draft(), typed) << "every typed field stays";
    EXPECT_TRUE(settings.hasUnsavedChanges()) << "the save bar stays";
    // The profile is the saved state the draft is measured against. It must stay at Scout, or the
    // edits would no longer count as unsaved.
    EXPECT_EQ(settings.profile(), scout);
    EXPECT_EQ(store->profiles().first(), scout) << "nothing unsaved was published";
    EXPECT_TRUE(settings.saveFailure().startsWith(q("Couldn't save your agents: "))) << settings.saveFailure().toStdString();
    // Anything longer than the fixed prefix proves that a reason was appended to it.
    EXPECT_GT(settings.saveFailure().size(), q("Couldn't save your agents: ").size()) << "the file system's reason";

    // Once the folder is back the same edits save, and the sentence goes.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    // No field is set again before this second try, so the values read back below come from the
    // draft that outlived the failure.
    settings.save();
    EXPECT_EQ(settings.saveFailure(), QString());
    EXPECT_FALSE(settings.hasUnsavedChanges());
    const QList<AgentProfile> stored = AgentProfileStore(folder + q("/agents.json")).profiles();
    ASSERT_EQ(stored.size(), 1);
    // Trimming happens on the way to the store: " Scout Two " was typed, "Scout Two" is stored,
    // and the brief keeps its newline.
    EXPECT_EQ(stored[0].name, q("Scout Two"));
    EXPECT_EQ(stored[0].brief, q("Look harder.\n"));
    EXPECT_EQ(stored[0].memoryBudget, 6000);
    EXPECT_FALSE(stored[0].allowAgentMessaging);
}

} // namespace
