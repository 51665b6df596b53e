// The agent profile editor: the form's rules, the engine chips, and drafting with AI through
// the stub account service or a stand-in local engine, with what becomes of the service's
// records.
#include "agents/editor/AgentProfileEditor.h"
#include "account/AuthStore.h"
#include "terminal/agents/AgentAvailability.h"
#include "terminal/agents/AgentLaunchCache.h"

#include "DraftStandIn.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"
#include "support/MemoryCredentialStore.h"
#include "support/StubAccountServer.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace std::chrono_literals;
using Phase = AgentProfileEditor::StagePhase;

namespace {

// Decodes as UTF-8, so the dashes and curly quotes in the expected texts compare as real
// characters.
QString q(const char* text) { return QString::fromUtf8(text); }

struct Saved {
    QString name;
    CodingAgent engine = CodingAgent::shell;
    QString brief;
};

// Availability records probed against stand-in login shells, and the calls the editor makes.
class EditorTest : public testing::Test {
protected:
    QTemporaryDir dir;
    // A cache of its own keeps these probes out of the shared one that the local draft tests fill.
    // It is declared before records because each record holds a pointer to it.
    AgentLaunchCache probeCache;
    // availability() hands out references to these records and editors keep pointers to them.
    // Holding each through a unique_ptr keeps its address fixed when a later call makes the vector
    // grow.
    std::vector<std::unique_ptr<AgentAvailability>> records;
    QList<Saved> saves;
    int cancels = 0;
    // The save callback returns this: empty means the save was accepted, and a text means it was
    // refused for that reason.
    std::optional<QString> refuseWith;

    // Found `agents` (raw values); `probed` false leaves the probe still running.
    AgentAvailability& availability(const QStringList& agents, bool probed = true)
    {
        const QString shell = dir.filePath(QStringLiteral("sh%1").arg(records.size()));
        QByteArray paths;
        // The doubled backslashes leave the escapes for the script's printf to expand. For codex
        // the script contains codex\t/x/codex\0, which prints as the name, a tab, the path and a
        // NUL.
        for (const QString& agent : agents)
            paths += agent.toUtf8() + "\\t/x/" + agent.toUtf8() + "\\0";
        // The output is NUL-separated: a marker, the environment, a second marker, then the tool
        // paths. The half-second sleep keeps an unprobed record undecided long enough to be
        // examined, and is well inside the 5000 ms limit.
        test::writeFile(shell, "#!/bin/sh\n" + QByteArray(probed ? "" : "sleep 0.5\n")
                                   + "printf '__QVONE_ENV__\\0PATH=/x\\0__QVONE_PATHS__\\0" + paths + "'\n");
        QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto record = std::make_unique<AgentAvailability>(AgentAvailability::Options{shell, 5000ms, &probeCache});
        // No probe is started here when probed is false. The end of the first test still sees one
        // finish after an editor is made over such a record, without asking for it.
        if (probed) {
            record->probe(true);
            EXPECT_TRUE(test::waitFor([&] { return record->hasProbed(); }));
        }
        records.push_back(std::move(record));
        return *records.back();
    }

    // A null auth leaves the editor without an account, so drafting can use only a local engine.
    // Both arguments are kept as pointers and must outlive the editor.
    static AgentProfileEditor::Environment envOf(AuthStore* auth, AgentAvailability& found)
    {
        AgentProfileEditor::Environment env;
        env.auth = auth;
        env.availability = &found;
        return env;
    }

    std::unique_ptr<AgentProfileEditor> editor(AgentProfileEditor::Environment env,
                                               std::optional<AgentProfileEditor::Profile> editing = std::nullopt)
    {
        // Set to zero for every editor made here, whatever the caller's environment held.
        env.handOff = 0ms;
        return std::make_unique<AgentProfileEditor>(
            editing,
            [this](const QString& name, CodingAgent engine, const QString& brief) {
                // The call is recorded before the answer is given, so a refused save counts in
                // saves too. Both callbacks capture the fixture, so an editor must not outlive it.
                saves.append({name, engine, brief});
                return refuseWith;
            },
            [this] { ++cancels; }, std::move(env));
    }
};

TEST_F(EditorTest, PreselectsTheFirstInstalledEngineAndNeverOffersTheShell)
{
    struct Row {
        const char* label;
        QStringList found;
        bool probed;
        CodingAgent preselected;
        QString firstChip;
    };
    // Codex is in the first row's list, but no probe has finished, so the default, Claude Code,
    // stands. In the second row the finished probe puts Codex first, and in the third, with
    // nothing found, the choice falls back to Claude Code.
    const Row rows[] = {
        {"before any probe", {q("codex")}, false, CodingAgent::claude, q("claude")},
        {"only Codex found", {q("codex")}, true, CodingAgent::codex, q("codex")},
        {"nothing found", {}, true, CodingAgent::claude, q("claude")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        AgentAvailability& found = availability(row.found, row.probed);
        auto sheet = editor(envOf(nullptr, found));
        // Attached before the selection changes below, so the model's signals and indexes are
        // checked while they happen. In this mode a broken rule is logged as a warning.
        QAbstractItemModelTester tester(sheet->engineChoicesModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
        EXPECT_EQ(sheet->engine(), row.preselected);
        const EngineChoiceModel& chips = sheet->engineChoices();
        EXPECT_EQ(chips.rowCount(), int(CodingAgent::allCases().size()) - 1);
        EXPECT_FALSE(chips.agents().contains(CodingAgent::shell));
        EXPECT_EQ(chips.data(chips.index(0), EngineChoiceModel::AgentRole).toString(), row.firstChip);
        // Chips read installed until a probe says otherwise.
        const int gemini = int(chips.agents().indexOf(CodingAgent::gemini));
        // Gemini is in none of the rows' lists, so its chip reads installed only in the row where
        // no probe has finished.
        EXPECT_EQ(chips.data(chips.index(gemini), EngineChoiceModel::InstalledRole).toBool(), !row.probed);
        const int selected = int(chips.agents().indexOf(row.preselected));
        EXPECT_TRUE(chips.data(chips.index(selected), EngineChoiceModel::SelectedRole).toBool());

        sheet->setEngineRaw(q("gemini"));
        // An unknown name is ignored, so Gemini stays selected from the call before and the choice
        // does not fall back to a default.
        sheet->setEngineRaw(q("no-such-tool"));
        EXPECT_EQ(sheet->engine(), CodingAgent::gemini);
        EXPECT_TRUE(chips.data(chips.index(gemini), EngineChoiceModel::SelectedRole).toBool());
        EXPECT_FALSE(chips.data(chips.index(selected), EngineChoiceModel::SelectedRole).toBool());
    }
    // The probe that was still running reorders the chips of the sheet already open, and
    // leaves its preselection alone.
    auto early = editor(envOf(nullptr, availability({q("codex")}, false)));
    // records.back() is the record created inside the line above, so this waits for the probe
    // behind the sheet that is already open.
    ASSERT_TRUE(test::waitFor([&] { return records.back()->hasProbed(); }));
    // The two checks differ on purpose: Codex moves to the front of the chips, while the engine
    // stays the one chosen before the probe ended. An open form does not change its selection
    // under the user.
    EXPECT_EQ(early->engine(), CodingAgent::claude);
    EXPECT_EQ(early->engineChoices().agents().constFirst(), CodingAgent::codex);
}

TEST_F(EditorTest, SavesATrimmedNameAndTheBriefAsTypedAndStaysOpenWhenRefused)
{
    auto sheet = editor(envOf(nullptr, availability({q("claude")})));
    // A name counts only if something is left after trimming: three spaces or a run of line breaks
    // cannot be saved, while a single letter can.
    const struct {
        const char* name;
        bool canSave;
    } names[] = {{"", false}, {"   ", false}, {" \n\t\r\n", false}, {"\nScout  ", true}, {"a", true}};
    for (const auto& row : names) {
        sheet->setName(q(row.name));
        EXPECT_EQ(sheet->canSave(), row.canSave) << row.name;
    }
    sheet->setName(q("   "));
    sheet->save();
    EXPECT_TRUE(saves.isEmpty()) << "a blank name saves nothing and says nothing";
    EXPECT_EQ(sheet->saveError(), QString());

    // The name loses its outer spaces and line breaks on saving, but the brief must arrive
    // unchanged, with its leading spaces and trailing newlines.
    sheet->setName(q(" \n Release notes writer \n"));
    sheet->setEngine(CodingAgent::codex);
    sheet->setBrief(q("  You write the notes.\n\n"));
    refuseWith = q("Couldn't save your agents: disk full");
    sheet->save();
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].name, q("Release notes writer"));
    EXPECT_EQ(saves[0].engine, CodingAgent::codex);
    EXPECT_EQ(saves[0].brief, q("  You write the notes.\n\n"));
    EXPECT_EQ(sheet->saveError(), *refuseWith);
    EXPECT_EQ(sheet->brief(), q("  You write the notes.\n\n")) << "a refusal keeps the form";

    refuseWith.reset();
    sheet->save();
    // The refused attempt was recorded as well, so the accepted one makes two. Success also clears
    // the error left by the refusal.
    EXPECT_EQ(saves.size(), 2);
    EXPECT_EQ(sheet->saveError(), QString());
    sheet->cancel();
    // The total is still 1 after two saves, so neither the refused save nor the accepted one
    // called the cancel callback.
    EXPECT_EQ(cancels, 1);
}

// Only Codex is installed while the profile uses Gemini, so the test tells apart the profile's
// engine and the one a new form would preselect. The voice stage belongs to creating, and opening
// it while editing has no effect.
TEST_F(EditorTest, EditingSeedsTheFormAndCannotOpenTheStage)
{
    auto sheet = editor(envOf(nullptr, availability({q("codex")})),
                        AgentProfileEditor::Profile{q("Scout"), CodingAgent::gemini, q("Finds things.")});
    EXPECT_TRUE(sheet->isEditing());
    EXPECT_EQ(sheet->name(), q("Scout"));
    EXPECT_EQ(sheet->engine(), CodingAgent::gemini) << "the profile's engine, not the default";
    EXPECT_EQ(sheet->brief(), q("Finds things."));
    sheet->openVoice();
    EXPECT_FALSE(sheet->voiceOpen());
}

TEST_F(EditorTest, DraftsLocallyOnlyWithAChatEngineThatIsInstalled)
{
    // Gemini chosen, Claude Code installed: Claude Code drafts.
    auto sheet = editor(envOf(nullptr, availability({q("claude"), q("gemini")})));
    sheet->setEngine(CodingAgent::gemini);
    // The engine chosen for the agent and the engine that writes the draft are separate. Gemini
    // cannot draft, so an installed chat engine is used while the form keeps Gemini.
    EXPECT_EQ(sheet->localDraftEngine(), CodingAgent::claude);
    EXPECT_EQ(sheet->draftingEngineName(), q("Claude Code"));

    // Neither Claude Code nor Codex: no engine, and the draft fails with the sign-in text.
    auto none = editor(envOf(nullptr, availability({q("gemini")})));
    EXPECT_EQ(none->localDraftEngine(), std::nullopt);
    EXPECT_EQ(none->draftingEngineName(), std::nullopt);
    none->openVoice();
    none->submitTyped(q("Writes our release notes."));
    // Read straight after submitTyped with no wait: with no account and no engine, the failure is
    // set within the call itself.
    EXPECT_EQ(none->stagePhase(), Phase::error);
    EXPECT_EQ(none->stageTitle(), q("Sign in to Quorvantel to create with AI \u2014 or install Claude Code / Codex to "
                                    "draft on this computer."));
    EXPECT_EQ(none->stageSubtitle(), q("Click the orb to try again, or type it below."));
    EXPECT_EQ(none->stageTranscript(), q("Writes our release notes."));
    EXPECT_TRUE(none->typedEnabled()) << "the same sentence can be sent again";
}

// A signed-in sheet over the stub account service.
class ServiceDraftTest : public EditorTest {
protected:
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // The order of these members matters: the API takes its address from the running server, and
    // the auth store's lambda copies the API while it is being built.
    test::StubAccountServer server;
    AuthAPI api{AuthEnvironment{QUrl(server.url(q("/api"))), QUrl(q("https://quorvantel.one"))}};
    AuthStore auth{[this] {
        AuthStoreEnvironment env;
        env.api = api;
        env.store = std::make_shared<test::MemoryCredentialStore>();
        return env;
    }()};

    void SetUp() override
    {
        // The token is valid for an hour from the start of the test, so no refresh comes between
        // the sheet and its requests. The value at-1 is what the tests look for in the
        // authorization header.
        auth.beginSession({{q("u1"), q("a@example.com"), true, {}}, q("at-1"), start.addSecs(3600), q("rt-1"), q("fp-1")});
    }

    // Claude Code is installed as well, so a draft that goes to the service shows that a signed-in
    // account is preferred over a local engine.
    std::unique_ptr<AgentProfileEditor> signedInSheet()
    {
        return editor(envOf(&auth, availability({q("claude")})));
    }
    // Without a record the answer holds only the draft. With one it also carries an agent object,
    // whose id is what the editor keeps as formRecord and may later delete.
    static QByteArray reply(const char* name, const char* description, const char* record = nullptr)
    {
        QJsonObject data{{"draft", QJsonObject{{"name", name}, {"description", description}, {"systemPrompt", "You scout."}}}};
        if (record)
            data.insert("agent", QJsonObject{{"id", record}, {"name", name}, {"systemPrompt", "You scout."}});
        return QJsonDocument(QJsonObject{{"success", true}, {"data", data}}).toJson(QJsonDocument::Compact);
    }
    void answer(const QByteArray& body, int delayMs = 0)
    {
        test::StubAccountServer::Answer a;
        a.status = 200;
        a.body = body;
        a.delayMs = delayMs;
        server.script("/api/agents/ai", a);
    }
    // Types a sentence and waits until the draft has filled the form.
    void draftInto(AgentProfileEditor& sheet, const char* sentence = "Scouts the market.")
    {
        sheet.openVoice();
        sheet.submitTyped(q(sentence));
        ASSERT_TRUE(test::waitFor([&] { return !sheet.voiceOpen() || sheet.stagePhase() == Phase::error; }));
        ASSERT_NE(sheet.stagePhase(), Phase::error) << qPrintable(sheet.stageTitle());
    }
    QStringList deletions() const
    {
        QStringList out;
        for (const auto& request : server.requests()) {
            if (request.method == "DELETE")
                out << QString::fromUtf8(request.path);
        }
        return out;
    }
    // Deletions are fire-and-forget: give the ones that were sent time to land.
    QStringList settledDeletions(qsizetype expected)
    {
        test::waitFor([&] { return deletions().size() >= expected; }, 3000);
        test::waitFor([] { return false; }, 200);
        return deletions();
    }
};

TEST_F(ServiceDraftTest, AsksForADraftOnlyAndFillsTheFormWithoutSaving)
{
    answer(reply("Market scout", "Finds what moves the market."));
    auto sheet = signedInSheet();
    EXPECT_EQ(sheet->draftingEngineName(), q("Quorvantel AI"));
    sheet->setName(q("My scout"));
    QStringList phases;
    // The phases are collected from the signal because the stage has already moved on by the time
    // draftInto returns, so reading the phase then would miss drafting and done.
    QObject::connect(sheet.get(), &AgentProfileEditor::stageChanged, [&] { phases << sheet->stagePhaseName(); });
    draftInto(*sheet, "  Scouts the market.  ");

    const auto& request = server.requests().constLast();
    EXPECT_EQ(request.path, "/api/agents/ai");
    EXPECT_EQ(request.header("authorization"), "Bearer at-1");
    // The sentence was typed with spaces around it and is sent trimmed. commit is false, so the
    // request asks for a draft only.
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
              (QJsonObject{{"prompt", "Scouts the market."}, {"commit", false}}));
    EXPECT_TRUE(phases.contains(q("drafting")) && phases.contains(q("done")));
    EXPECT_EQ(sheet->name(), q("My scout")) << "a typed name stays";
    EXPECT_EQ(sheet->brief(), q("Finds what moves the market."));
    EXPECT_TRUE(saves.isEmpty()) << "nothing is saved until Create Agent";
    EXPECT_EQ(cancels, 0) << "the sheet stays open";

    // A blank description gives the system prompt; a blank name field takes the draft's.
    answer(reply("Market scout", " \n "));
    sheet->setName(QString());
    draftInto(*sheet);
    EXPECT_EQ(sheet->name(), q("Market scout"));
    EXPECT_EQ(sheet->brief(), q("You scout."));
}

// Relaunched with a session whose token is due: a draft waits on the refresh, and the stage
// says what it waits for until the refresh ends.
TEST_F(ServiceDraftTest, ADraftDuringTheRefreshAfterARelaunchSaysItIsSigningYouBackIn)
{
    auto credentials = std::make_shared<test::MemoryCredentialStore>();
    // The stored token has only 60 seconds left, which is close enough to its end for restore to
    // refresh it before use.
    ASSERT_TRUE(credentials->save({{q("u1"), q("a@example.com"), true, {}}, q("at-old"), start.addSecs(60), q("rt-1"), q("fp-1")}));
    AuthStore relaunched{[&] {
        AuthStoreEnvironment env;
        env.api = api;
        env.store = credentials;
        return env;
    }()};
    const QJsonObject tokens{{"accessToken", "at-2"}, {"expiresIn", 3600}};
    // The 600 ms delay holds the refresh open long enough to submit a draft and read the stage
    // while signing in is still going on.
    server.script("/api/auth/desktop/refresh",
                  {200, QJsonDocument(QJsonObject{{"success", true}, {"tokens", tokens}}).toJson(QJsonDocument::Compact), {}, 600});
    server.script("/api/auth/me", 200, R"({"user":{"id":"u1","email":"a@example.com","emailVerified":true}})");
    answer(reply("Market scout", "Finds what moves the market."));
    relaunched.restore({});
    ASSERT_TRUE(relaunched.signingBackIn());

    auto sheet = editor(envOf(&relaunched, availability({q("claude")})));
    sheet->openVoice();
    sheet->submitTyped(q("Scouts the market."));
    EXPECT_EQ(sheet->stagePhase(), Phase::drafting);
    EXPECT_EQ(sheet->stageSubtitle(), q("Signing you back in"));
    ASSERT_TRUE(test::waitFor([&] { return !relaunched.signingBackIn(); }));
    // The draft has not been answered yet at this point. Only the reason for waiting has changed,
    // so the subtitle must be updated when the refresh ends, without a change of phase.
    EXPECT_EQ(sheet->stageSubtitle(), q("Quorvantel AI is naming it and drafting the charter."));
    ASSERT_TRUE(test::waitFor([&] { return !sheet->voiceOpen() || sheet->stagePhase() == Phase::error; }));
    EXPECT_EQ(sheet->brief(), q("Finds what moves the market."));
    // The request carries the renewed token, so the draft was held back until the refresh was over
    // and not sent with at-old.
    EXPECT_EQ(server.requests().constLast().header("authorization"), "Bearer at-2");
}

TEST_F(ServiceDraftTest, ShowsTheServicesRefusalOnTheStage)
{
    const struct {
        int status;
        QByteArray body;
        const char* title;
    } rows[] = {
        {401, "{}", "Sign in to Quorvantel to create with AI."},
        {429, "{}", "Quorvantel AI is rate limited \u2014 try again in a moment."},
        {503, "{}", "Quorvantel AI is busy \u2014 try again in a moment."},
        {418, "teapot", "Quorvantel returned 418."},
    };
    auto sheet = signedInSheet();
    sheet->openVoice();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        server.script("/api/agents/ai", row.status, row.body);
        sheet->submitTyped(q("Scouts the market."));
        // One sheet serves all rows, so from the second row on it is already in the error phase.
        // The wait is meaningful only because submitTyped leaves that phase at once; otherwise it
        // would be met by the previous row's error.
        ASSERT_TRUE(test::waitFor([&] { return sheet->stagePhase() == Phase::error; }));
        EXPECT_EQ(sheet->stageTitle(), q(row.title));
        EXPECT_EQ(sheet->stageTranscript(), q("Scouts the market."));
        EXPECT_EQ(sheet->stageTranscriptLine(), q("\u201CScouts the market.\u201D"));
        EXPECT_EQ(sheet->stageFootnote(), q("Nothing is saved until you press Create Agent."));
    }
    EXPECT_TRUE(sheet->voiceOpen());
    EXPECT_EQ(sheet->brief(), QString()) << "a failed draft leaves the form as it was";
}

// Each block's closing brace destroys its sheet, which stands for closing it. All blocks use one
// server, so the deletions add up and the expected totals run 0, 1, 2, 3.
TEST_F(ServiceDraftTest, DeletesEveryRecordTheUserCanNoLongerCreateFrom)
{
    // Create keeps the record of the draft in the form.
    {
        answer(reply("Scout", "Finds.", "ag-kept"));
        auto sheet = signedInSheet();
        draftInto(*sheet);
        EXPECT_EQ(sheet->formRecord(), q("ag-kept"));
        sheet->save();
        ASSERT_EQ(saves.size(), 1);
    }
    EXPECT_EQ(settledDeletions(0), QStringList());

    // Closing without Create deletes it.
    {
        answer(reply("Scout", "Finds.", "ag-closed"));
        auto sheet = signedInSheet();
        draftInto(*sheet);
    }
    // Nothing was saved in that block, so the sheet's destruction sent the deletion. The request
    // outlives the sheet that started it.
    EXPECT_EQ(settledDeletions(1), QStringList({q("/api/agents/ag-closed")}));

    // Two drafts, then Create: only the first is deleted.
    {
        auto sheet = signedInSheet();
        answer(reply("Scout", "Finds.", "ag-first"));
        draftInto(*sheet);
        answer(reply("Scout two", "Finds more.", "ag-second"));
        // The second draft takes over the form, and from then on ag-first can no longer be created
        // from. Saving keeps ag-second, so closing the sheet afterwards deletes nothing more.
        draftInto(*sheet);
        EXPECT_EQ(sheet->brief(), q("Finds more."));
        sheet->save();
    }
    EXPECT_EQ(settledDeletions(2), QStringList({q("/api/agents/ag-closed"), q("/api/agents/ag-first")}));

    // Back while drafting: the reply that lands later is deleted, and fills nothing.
    {
        answer(reply("Late", "Too late.", "ag-late"), 300);
        auto sheet = signedInSheet();
        sheet->openVoice();
        sheet->submitTyped(q("Scouts the market."));
        ASSERT_EQ(sheet->stagePhase(), Phase::drafting);
        // Leaving the stage resets it at once, but the request cannot simply be forgotten: the
        // record's id is known only from the reply, so the reply must still be read for the record
        // to be deleted.
        sheet->closeVoice();
        EXPECT_EQ(sheet->stagePhase(), Phase::idle);
        EXPECT_FALSE(sheet->voiceOpen());
        // The sheet is still alive here, so this deletion follows from the late reply and not from
        // closing the sheet.
        ASSERT_TRUE(test::waitFor([&] { return deletions().size() == 3; }, 5000));
        EXPECT_EQ(deletions().constLast(), q("/api/agents/ag-late"));
        EXPECT_EQ(sheet->brief(), QString());
        EXPECT_EQ(sheet->formRecord(), std::nullopt);
    }
    EXPECT_EQ(settledDeletions(3).size(), 3);
    for (const auto& request : server.requests()) {
        if (request.method == "DELETE")
            EXPECT_EQ(request.header("authorization"), "Bearer at-1");
    }
}

// Local drafts with the stand-in tools the launch cache points at.
class LocalDraftTest : public EditorTest {
protected:
    QTemporaryDir tools;

    void SetUp() override
    {
        QDir().mkpath(tools.filePath(q("bin")));
        const QString program = tools.filePath(q("bin/claude"));
        // One script serves as both tools: codex is a link to claude, so the two differ only in
        // the name they are started by.
        test::writeFile(program, test::kStandIn);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::link(program, tools.filePath(q("bin/codex")));
    }
    // The launch cache is shared by the whole process. Left filled, it would give later tests
    // paths into a temporary directory that no longer exists.
    void TearDown() override { AgentLaunchCache::shared().store({}, {}); }

    // Must run before a draft starts, since the tools' paths and environment are taken from the
    // shared cache. The directory with the tools leads PATH, and STANDIN_DIR tells the script
    // where to leave the files that the tests read.
    void use(const QStringList& extra)
    {
        AgentLaunchCache::shared().store(
            {{CodingAgent::claude, tools.filePath(q("bin/claude"))}, {CodingAgent::codex, tools.filePath(q("bin/codex"))}},
            QStringList{q("PATH=") + tools.filePath(q("bin")) + q(":/usr/bin:/bin"), q("STANDIN_DIR=") + tools.path()} + extra);
    }
    // The null account sends drafts to a local engine. The availability record says what is
    // installed, while the programs themselves come from the cache that use() filled, so a test
    // needs both.
    AgentProfileEditor::Environment local()
    {
        AgentProfileEditor::Environment env = envOf(nullptr, availability({q("claude"), q("codex")}));
        const QString folder = tools.filePath(q("draft"));
        QDir().mkpath(folder);
        env.runner.folder = [folder]() -> Expected<QString, QString> { return folder; };
        return env;
    }
};

TEST_F(LocalDraftTest, ADraftFillsTheFormAndNothingIsStored)
{
    test::writeFile(tools.filePath(q("fixture")),
                    test::codexReply(q(R"({"name":"Release notes writer","brief":"You write the release notes."})")));
    use({q("STANDIN_FIXTURE=") + tools.filePath(q("fixture"))});
    auto sheet = editor(local());
    // Both engines count as installed, so Codex is chosen explicitly. The recorded command line
    // then shows that the form's chat engine does the drafting.
    sheet->setEngine(CodingAgent::codex);
    int focus = 0;
    QObject::connect(sheet.get(), &AgentProfileEditor::focusNameRequested, [&] { ++focus; });
    sheet->openVoice();
    sheet->submitTyped(q("Writes our release notes."));
    EXPECT_EQ(sheet->stageSubtitle(), q("Codex is naming it and drafting the charter."));
    ASSERT_TRUE(test::waitFor([&] { return !sheet->voiceOpen(); }));
    EXPECT_TRUE(test::readAll(tools.filePath(q("cmdline"))).contains("codex"));
    EXPECT_EQ(sheet->name(), q("Release notes writer"));
    EXPECT_EQ(sheet->brief(), q("You write the release notes."));
    EXPECT_EQ(focus, 1) << "the name field takes the focus";
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_EQ(sheet->formRecord(), std::nullopt) << "a local draft has no service record";
}

TEST_F(LocalDraftTest, ClosingTheSheetDuringADraftEndsTheTool)
{
    // In this mode the tool does not finish by itself, so the sheet is certain to be closed in the
    // middle of a draft.
    use({q("STANDIN_MODE=hang")});
    auto sheet = editor(local());
    sheet->openVoice();
    sheet->submitTyped(q("Writes our release notes."));
    // The tool creates the file before it writes its pid into it.
    pid_t pid = 0;
    // Reading an empty file gives 0, so the wait goes on until a real process id is there.
    ASSERT_TRUE(test::waitFor([&] { return (pid = test::readAll(tools.filePath(q("pid"))).toInt()) > 0; }));
    sheet.reset();
    // A process that has ended keeps its /proc entry until its parent collects it, so the entry
    // vanishes only when the tool was both stopped and reaped. Closing the sheet must not leave
    // either a running tool or a zombie.
    EXPECT_TRUE(test::waitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 5000));
}

} // namespace
