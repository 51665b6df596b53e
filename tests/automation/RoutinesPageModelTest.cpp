// The Routines page's model over a real routine store in a temporary folder: the rows' order,
// texts and keyed updates, the new-routine form's rules and the routine it builds, refusals
// that keep the form open, the delete confirmation, opening a last run and the store's
// persistence warning.
#include "automation/RoutineStore.h"
#include "automation/page/RoutinesPageModel.h"
#include "ui/kit/ChatSelectPanelSpec.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

// The three ids stand for agents with different engines: SetUp gives Ada claude and Bob codex,
// which host() reports as having a chat engine, and gives kTerm gemini, which it does not.
const QUuid kAda = QUuid::fromString(u"11111111-1111-1111-1111-111111111111"_s);
const QUuid kBob = QUuid::fromString(u"22222222-2222-2222-2222-222222222222"_s);
const QUuid kTerm = QUuid::fromString(u"33333333-3333-3333-3333-333333333333"_s);

// The trailing Z in the strings passed here makes the result UTC, so comparisons do not depend on
// the machine's time zone. Text that does not parse gives an invalid QDateTime without any failure
// here.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Builds a routine in memory only; a test passes it to add() to store it. The next run is taken as
// given and not worked out from the hourly cadence, so a test can place a row anywhere in the
// order.
Routine routine(const QUuid& agent, const QString& name, const QDateTime& next, bool enabled = true)
{
    Routine r;
    r.id = QUuid::createUuid();
    r.agentID = agent;
    r.name = name;
    r.prompt = u"Do the thing"_s;
    r.cadence = RoutineCadence::interval(3600);
    r.enabled = enabled;
    r.createdAt = at("2026-12-01T08:00:00Z");
    r.nextRunAt = next;
    return r;
}

// Members are destroyed in reverse order of declaration: the tester goes before the page whose
// rows it watches, the page before the store its host points to, and the folder last. Keep that
// order when adding members.
class RoutinesPageModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<RoutineStore>(dir.filePath(u"routines.json"_s));
        agents = {{kAda, u"Ada"_s, CodingAgent::claude}, {kBob, u"Bob"_s, CodingAgent::codex},
                  {kTerm, u"Gem"_s, CodingAgent::gemini}};
        page = std::make_unique<RoutinesPageModel>();
        // Attached before setHost(), so the first filling of the rows is checked too. In Fatal
        // mode an inconsistent model signal ends the whole test program instead of failing one
        // expectation.
        tester = std::make_unique<QAbstractItemModelTester>(page->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        page->setHost(host());
    }
    // The callbacks capture the fixture and read its members on each call, so a test steers the
    // page by changing agents, threads or now. The store is passed as a plain pointer instead, so
    // a test that replaces the store has to call setHost() again.
    RoutinesPageModel::Host host()
    {
        RoutinesPageModel::Host h;
        h.routines = store.get();
        h.agents = [this] { return agents; };
        h.hasChatEngine = [](CodingAgent a) { return a == CodingAgent::claude || a == CodingAgent::codex; };
        h.threadExists = [this](const QUuid& id) { return threads.contains(id); };
        h.openThread = [this](const QUuid& agent, const QUuid& thread) { opened.append({agent, thread}); };
        h.runNow = [this](const QUuid& id) { ranNow.append(id); };
        h.now = [this] { return now; };
        // A zone other than UTC shows that clock cadences are worked out in local time: nine
        // o'clock in Berlin is 08:00 UTC in December.
        h.zone = [] { return QTimeZone("Europe/Berlin"); };
        return h;
    }
    QStringList names() const
    {
        QStringList out;
        for (const QVariantMap& row : page->rows()->rows())
            out.append(row.value(u"name"_s).toString());
        return out;
    }
    // Rows are looked up by the id without braces, the same form key() gives and the page's
    // toggle, delete, menu and run calls take.
    QVariantMap rowOf(const Routine& r) const { return page->rows()->row(r.id.toString(QUuid::WithoutBraces)); }
    QString key(const Routine& r) const { return r.id.toString(QUuid::WithoutBraces); }
    // Returns the store's copy of the routine. A refused create is recorded as a failure but does
    // not stop the test, since ASSERT macros cannot be used in a function that returns a value;
    // the caller then gets its own routine back.
    Routine add(const Routine& r)
    {
        const auto created = store->create(r);
        EXPECT_TRUE(created.has_value());
        return created ? *created : r;
    }

    QTemporaryDir dir;
    std::unique_ptr<RoutineStore> store;
    QList<RoutineAgentChoice> agents;
    std::unique_ptr<RoutinesPageModel> page;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QSet<QUuid> threads;
    QList<QPair<QUuid, QUuid>> opened;
    QList<QUuid> ranNow;
    QDateTime now = at("2026-12-17T10:17:30Z");
};

// The agents alternate on purpose: the expected order runs Bob, Ada, Bob, Ada, so grouping by
// agent would break it. The paused routine has the earliest time of all, 08:00, yet comes last,
// and the two routines due at 12:00 keep the order they were created in.
TEST_F(RoutinesPageModelTest, RowsAreEnabledFirstByNextRunStableAndNeverGroupedByAgent)
{
    add(routine(kAda, u"ten"_s, at("2026-12-17T10:00:00Z").addDays(1)));
    add(routine(kBob, u"nine"_s, at("2026-12-17T09:00:00Z").addDays(1)));
    add(routine(kAda, u"paused eight"_s, at("2026-12-17T08:00:00Z").addDays(1), false));
    add(routine(kBob, u"tie one"_s, at("2026-12-18T12:00:00Z")));
    add(routine(kAda, u"tie two"_s, at("2026-12-18T12:00:00Z")));
    EXPECT_EQ(names(), (QStringList{u"nine"_s, u"ten"_s, u"tie one"_s, u"tie two"_s, u"paused eight"_s}));
}

TEST_F(RoutinesPageModelTest, RowTextsOnTheInjectedClock)
{
    // Each case gives the next run as seconds from now, negative for one already overdue. The name
    // doubles as the routine's name, so it also appears in the expected labels.
    struct Case {
        const char* name;
        qint64 secondsAhead;
        bool enabled;
        std::optional<QString> error;
        QString status;
        bool warning;
    };
    // Times are cut down to whole units: 90 seconds is 1m, 59 seconds or an overdue run is "now",
    // and 49 hours is 2d. A last error replaces both the time and "Paused", and it alone turns the
    // warning flag on.
    const Case cases[] = {
        {"ninety", 90, true, {}, u"Next 1m"_s, false},
        {"fifty-nine", 59, true, {}, u"Next now"_s, false},
        {"overdue", -3600, true, {}, u"Next now"_s, false},
        {"two hours", 7200, true, {}, u"Next 2h"_s, false},
        {"two days", 49 * 3600, true, {}, u"Next 2d"_s, false},
        {"paused", 600, false, {}, u"Paused"_s, false},
        {"paused failing", 600, false, u"No runner."_s, u"No runner."_s, true},
        {"failing", 600, true, u"The agent is gone."_s, u"The agent is gone."_s, true},
    };
    QList<Routine> made;
    for (const Case& c : cases) {
        Routine r = routine(kAda, QString::fromLatin1(c.name), now.addSecs(c.secondsAhead), c.enabled);
        r.lastError = c.error;
        made.append(r);
    }
    // Written whole, as a damaged or older file could hold them (errors are the scheduler's).
    QList<Routine> all = made;
    QFile file(dir.filePath(u"routines.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QJsonArray array;
    for (const Routine& r : all)
        array.append(r.toJSON());
    file.write(QJsonDocument(array).toJson());
    // The file has to be closed before the new store is built on the next line, so that the
    // buffered bytes are on disk when the store reads them.
    file.close();
    store = std::make_unique<RoutineStore>(dir.filePath(u"routines.json"_s));
    // The host given in SetUp refers to the store that was just replaced, so the page needs a new
    // one before its rows are read.
    page->setHost(host());

    // Rows are found by id and not by position, because the page sorts them: the overdue routine
    // moves up and the paused ones move to the end, away from their places in the case table.
    for (qsizetype i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QVariantMap row = rowOf(made[i]);
        EXPECT_EQ(row.value(u"status"_s).toString(), cases[i].status);
        EXPECT_EQ(row.value(u"accessibleValue"_s).toString(), cases[i].status);
        EXPECT_EQ(row.value(u"statusIsWarning"_s).toBool(), cases[i].warning);
        // The label names what the switch would do, not the present state: an enabled routine
        // reads "Pause ninety", a paused one "Resume paused".
        EXPECT_EQ(row.value(u"switchLabel"_s).toString(),
                  (cases[i].enabled ? u"Pause "_s : u"Resume "_s) + QString::fromLatin1(cases[i].name));
        EXPECT_EQ(row.value(u"detail"_s).toString(), u"Ada \u00B7 every hour"_s);
        EXPECT_EQ(row.value(u"accessibleLabel"_s).toString(), QString::fromLatin1(cases[i].name) + u", Ada, every hour"_s);
        EXPECT_FALSE(row.value(u"hasLastRun"_s).toBool());
    }
}

TEST_F(RoutinesPageModelTest, AgentMadeRoutinesAreMarkedAndGoneAgentsNamedDeleted)
{
    Routine mine = add(routine(kAda, u"Mine"_s, now.addSecs(600)));
    Routine theirs = routine(kAda, u"Theirs"_s, now.addSecs(700));
    theirs.author = RoutineAuthor::agent;
    theirs = add(theirs);
    // A random agent id matches nothing in the agent list, which is how a routine looks once its
    // agent has been deleted.
    Routine orphan = add(routine(QUuid::createUuid(), u"Orphan"_s, now.addSecs(800)));

    EXPECT_FALSE(rowOf(mine).value(u"detail"_s).toString().contains(u"made by the agent"_s));
    EXPECT_EQ(rowOf(theirs).value(u"detail"_s).toString(), u"Ada \u00B7 every hour \u00B7 made by the agent"_s);
    EXPECT_EQ(rowOf(theirs).value(u"accessibleLabel"_s).toString(), u"Theirs, Ada, every hour \u00B7 made by the agent"_s);
    EXPECT_EQ(rowOf(orphan).value(u"agentName"_s).toString(), u"Deleted agent"_s);

    // Routines while no agent exists: listed, every agent "Deleted agent", no new routine.
    agents.clear();
    // The list is a plain member read through a callback, so nothing announces that it was
    // cleared; refresh() makes the page read it again.
    page->refresh();
    // The two answers are independent: hasAgents() follows the agent list, while isEmpty() follows
    // the routines, which are still stored.
    EXPECT_FALSE(page->hasAgents());
    EXPECT_FALSE(page->isEmpty());
    for (const QVariantMap& row : page->rows()->rows())
        EXPECT_EQ(row.value(u"agentName"_s).toString(), u"Deleted agent"_s);
}

TEST_F(RoutinesPageModelTest, EmptyStateTextFollowsWhetherAnyAgentExists)
{
    EXPECT_TRUE(page->isEmpty());
    EXPECT_TRUE(page->hasAgents());
    EXPECT_TRUE(page->emptyText().contains(u"with the schedule tool"_s));
    agents.clear();
    page->refresh();
    EXPECT_EQ(page->emptyText(),
              u"Create an agent first, then add a job here \u2014 or let the agent schedule one itself while you work."_s);
}

TEST_F(RoutinesPageModelTest, PauseResumeCreateAndDeleteArriveAsMovesAndChangesNeverResets)
{
    Routine a = add(routine(kAda, u"A"_s, now.addSecs(600)));
    Routine b = add(routine(kAda, u"B"_s, now.addSecs(1200)));
    // The spies start after both routines were added, so those two insertions are not counted.
    QSignalSpy resets(page->rows(), &QAbstractItemModel::modelReset);
    QSignalSpy moves(page->rows(), &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(page->rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(page->rows(), &QAbstractItemModel::rowsRemoved);

    page->toggle(key(a), false);
    EXPECT_EQ(names(), (QStringList{u"B"_s, u"A"_s}));
    EXPECT_EQ(rowOf(a).value(u"status"_s).toString(), u"Paused"_s);
    page->toggle(key(a), true);
    EXPECT_EQ(names(), (QStringList{u"A"_s, u"B"_s}));
    // Name and prompt are enough here, because the opened form already has the first offered agent
    // and a preset selected.
    page->beginComposing();
    page->form()->setName(u"C"_s);
    page->form()->setPrompt(u"Sweep"_s);
    page->form()->create();
    page->askDelete(key(b));
    page->confirmDelete();

    // Pausing and resuming must show up as moves, creating C as one insertion and deleting B as
    // one removal, which leaves A and C. A reset would also give the right rows, but attached
    // views would lose their state, such as the current item.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(moves.count(), 1);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(removals.count(), 1);
    EXPECT_EQ(page->rows()->count(), 2);
}

TEST_F(RoutinesPageModelTest, TheFormOffersChatAgentsAndBuildsTheRoutineOfItsPreset)
{
    page->beginComposing();
    NewRoutineFormModel* form = page->form();
    ASSERT_EQ(form->profiles().size(), 2) << "the terminal-only agent is not offered";
    EXPECT_EQ(form->agentID(), kAda) << "the first offered agent once the form shows";
    EXPECT_EQ(form->agentTitle(), u"Ada"_s);
    // The menu arrives as a QVariant for QML and is unpacked here. Its row ids are in upper case,
    // unlike the keys of the page's rows, so the two cannot be swapped freely.
    const auto menu = form->agentMenu().value<ChatSelectMenuSpec>();
    ASSERT_EQ(menu.rows.size(), 2);
    EXPECT_EQ(menu.rows[0].id, kAda.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(menu.rows[1].detail, u"Powered by Codex"_s);
    EXPECT_TRUE(menu.rows[0].isSelected);
    EXPECT_EQ(menu.help, u"Which agent runs this job"_s);
    EXPECT_EQ(form->preset(), RoutineCadencePreset::dailyNine);

    struct Case {
        const char* name;
        const char* prompt;
        bool can;
    };
    // Blank text counts as missing, for the name as for the prompt, but surrounding spaces do no
    // harm. The last case leaves " Sweep " and "work" in the form, and the preset checks below
    // build from those values.
    for (const Case& c : {Case{"   ", "work", false}, Case{"Sweep", "\n\n", false}, Case{" Sweep ", "work", true}}) {
        form->setName(QString::fromUtf8(c.name));
        form->setPrompt(QString::fromUtf8(c.prompt));
        EXPECT_EQ(form->canCreate(), c.can) << c.name << "/" << c.prompt;
    }

    struct PresetCase {
        RoutineCadencePreset preset;
        const char* pressed;
        const char* next;
        RoutineCadence cadence;
    };
    // An interval counts from the moment of pressing: 10:17:30 plus 3600 seconds is 11:17:30, not
    // the next full hour. A clock cadence looks for the next matching time strictly after it. The
    // set 2 to 6 means Monday to Friday.
    const PresetCase presets[] = {
        {RoutineCadencePreset::everyHour, "2026-12-17T10:17:30Z", "2026-12-17T11:17:30Z", RoutineCadence::interval(3600)},
        {RoutineCadencePreset::everyFifteen, "2026-12-17T10:17:30Z", "2026-12-17T10:32:30Z", RoutineCadence::interval(900)},
        // 09:00 in Berlin is 08:00 UTC in December; pressed exactly then, the next day.
        {RoutineCadencePreset::dailyNine, "2026-12-17T08:00:00Z", "2026-12-18T08:00:00Z", RoutineCadence::clock(9, 0)},
        // A Friday after nine: the next weekday is Monday.
        {RoutineCadencePreset::weekdaysNine, "2026-12-18T10:00:00Z", "2026-12-21T08:00:00Z",
         RoutineCadence::clock(9, 0, RoutineWeekdays{2, 3, 4, 5, 6})},
    };
    QSet<QUuid> ids;
    for (const PresetCase& c : presets) {
        SCOPED_TRACE(c.pressed);
        // The clock has to be moved before build(), which takes both the creation time and the
        // next run from it.
        now = at(c.pressed);
        form->selectPreset(rawValue(c.preset));
        const auto built = form->build();
        ASSERT_TRUE(built.has_value());
        EXPECT_EQ(built->cadence, c.cadence);
        EXPECT_EQ(built->nextRunAt, at(c.next));
        EXPECT_EQ(built->createdAt, now);
        EXPECT_EQ(built->name, u" Sweep "_s) << "kept as typed";
        EXPECT_TRUE(built->enabled);
        EXPECT_EQ(built->author, RoutineAuthor::builder);
        EXPECT_FALSE(built->workspaceID || built->lastRunAt || built->lastRunThreadID || built->lastError);
        ids.insert(built->id);
    }
    EXPECT_EQ(ids.size(), 4) << "a fresh id every press";
    const QVariantList chips = form->presets();
    int selected = 0;
    // Each flag adds 0 or 1, so a sum of 1 means that exactly one chip is selected.
    for (const QVariant& chip : chips)
        selected += chip.toMap().value(u"selected"_s).toBool();
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(chips[2].toMap().value(u"title"_s).toString(), u"Weekdays at 9:00"_s);

    // A chosen agent that left the list still counts; the menu falls back to its prompt.
    agents.removeFirst();
    page->refresh();
    EXPECT_EQ(form->agentTitle(), u"Choose an agent"_s);
    EXPECT_TRUE(form->canCreate());
    EXPECT_EQ(form->build()->agentID, kAda);

    // Cancel closes without building anything.
    QSignalSpy created(form, &NewRoutineFormModel::createRequested);
    form->cancel();
    EXPECT_FALSE(page->composing());
    EXPECT_EQ(created.count(), 0);
    // The build() calls above only returned routines; storing one takes create(), which this test
    // never calls.
    EXPECT_TRUE(store->routines().isEmpty());
}

// An agent without a chat engine counts for hasAgents() but is not offered in the form. So the
// form opens with nobody to choose, and a valid name and prompt do not make it creatable.
TEST_F(RoutinesPageModelTest, WithNoOfferedAgentTheFormStaysDisabled)
{
    agents = {{kTerm, u"Gem"_s, CodingAgent::gemini}};
    page->refresh();
    EXPECT_TRUE(page->hasAgents()) << "the button still opens the form";
    page->beginComposing();
    EXPECT_TRUE(page->form()->profiles().isEmpty());
    EXPECT_EQ(page->form()->agentTitle(), u"Choose an agent"_s);
    page->form()->setName(u"Name"_s);
    page->form()->setPrompt(u"Prompt"_s);
    EXPECT_FALSE(page->form()->canCreate());
}

TEST_F(RoutinesPageModelTest, ARefusedRoutineKeepsTheFormOpenWithTheSentenceAndWhatWasTyped)
{
    // Twenty routines fill Ada's allowance, while Bob gets only one. The limit is counted per
    // agent, so Bob's cases below get past it and reach the name rules.
    for (int i = 0; i < 20; ++i)
        add(routine(kAda, u"Job %1"_s.arg(i), now.addSecs(600 + i)));
    add(routine(kBob, u"Inbox"_s, now.addSecs(600)));
    struct Case {
        QUuid agent;
        QString name;
        QString sentence;
    };
    // Names are compared without regard to case, so "inbox" clashes with the stored "Inbox", and
    // the sentence repeats the spelling that was typed. The 129-character name is one over the
    // limit.
    const Case cases[] = {
        {kAda, u"Twenty-first"_s, u"This agent already has 20 routines. Pause or remove one first."_s},
        {kBob, u"inbox"_s, u"This agent already has a routine named inbox."_s},
        {kBob, QString(129, u'x'), u"A routine name can be at most 128 characters."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence.toStdString());
        page->beginComposing();
        page->form()->selectAgent(c.agent);
        page->form()->setName(c.name);
        page->form()->setPrompt(u"Read the inbox"_s);
        page->form()->create();
        EXPECT_TRUE(page->composing());
        EXPECT_EQ(page->form()->refusal(), c.sentence);
        EXPECT_EQ(page->form()->prompt(), u"Read the inbox"_s);
        EXPECT_EQ(page->form()->name(), c.name);
        page->cancelComposing();
    }
    // Twenty for Ada and one for Bob: none of the three refused routines was stored.
    EXPECT_EQ(page->rows()->count(), 21);

    page->beginComposing();
    EXPECT_TRUE(page->form()->refusal().isEmpty()) << "a new opening starts afresh";
    page->form()->selectAgent(kBob);
    page->form()->setName(u"Weekly recap"_s);
    page->form()->setPrompt(u"Sum up the week"_s);
    page->form()->create();
    EXPECT_FALSE(page->composing());
    EXPECT_EQ(page->rows()->count(), 22);
}

TEST_F(RoutinesPageModelTest, DeletingAsksWithTheNameAndTakesTheCopyChosen)
{
    Routine quoted = add(routine(kAda, u"Say \"hi\""_s, now.addSecs(600)));
    EXPECT_EQ(page->confirmTitle(), u"Delete routine?"_s);
    page->askDelete(key(quoted));
    EXPECT_TRUE(page->confirming());
    // The name goes between the title's quotes as it is, without escaping the quotes it contains.
    EXPECT_EQ(page->confirmTitle(), u"Delete \"Say \"hi\"\"?"_s);
    page->cancelDelete();
    EXPECT_FALSE(page->confirming());
    EXPECT_EQ(store->routines().size(), 1);

    page->askDelete(key(quoted));
    // Changes the stored routine while the question is open. The question keeps its earlier copy,
    // and confirming still removes the stored routine although the two now differ.
    store->setEnabled(false, quoted.id, now, QTimeZone::utc());
    EXPECT_EQ(page->confirmingRoutine()->enabled, true) << "the copy taken when delete was chosen";
    page->confirmDelete();
    EXPECT_FALSE(page->confirming());
    EXPECT_TRUE(store->routines().isEmpty());
    EXPECT_TRUE(page->isEmpty());
}

TEST_F(RoutinesPageModelTest, OpeningTheLastRunNeedsTheAgentAndTheThread)
{
    const QUuid thread = QUuid::createUuid();
    Routine ran = add(routine(kAda, u"Ran"_s, now.addSecs(600)));
    // Records a finished run with its thread and no error, which is what gives a routine a last
    // run to open.
    ASSERT_TRUE(store->recordResult(ran.id, thread, std::nullopt));
    Routine never = add(routine(kAda, u"Never"_s, now.addSecs(600)));
    Routine orphan = add(routine(QUuid::createUuid(), u"Orphan"_s, now.addSecs(600)));
    ASSERT_TRUE(store->recordResult(orphan.id, thread, std::nullopt));

    // The flag follows the recorded run alone: it is true here although the set of existing
    // threads is still empty. Whether the thread still exists is checked only on opening.
    EXPECT_TRUE(rowOf(ran).value(u"hasLastRun"_s).toBool());
    EXPECT_EQ(page->menuSpec(key(ran)).flatItems().size(), 3);
    const auto neverMenu = page->menuSpec(key(never)).flatItems();
    ASSERT_EQ(neverMenu.size(), 2);
    EXPECT_EQ(neverMenu[0].title, u"Run now"_s);
    EXPECT_EQ(neverMenu[1].role, ContextMenuItem::Role::destructive);

    page->openLastRun(key(ran));
    EXPECT_TRUE(opened.isEmpty()) << "the thread was deleted from the chat store";
    // From here the thread exists, so each remaining refusal has one cause: "Never" has no
    // recorded run, and the orphan has the thread but no agent.
    threads.insert(thread);
    page->openLastRun(key(never));
    page->openLastRun(key(orphan));
    EXPECT_TRUE(opened.isEmpty());
    page->openLastRun(key(ran));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], qMakePair(kAda, thread));

    page->runNow(key(never));
    EXPECT_EQ(ranNow, QList<QUuid>{never.id});
}

TEST_F(RoutinesPageModelTest, AFailedSaveShowsTheStoresSentenceUntilTheNextGoodSave)
{
    Routine r = add(routine(kAda, u"A"_s, now.addSecs(600)));
    EXPECT_TRUE(page->warning().isEmpty());
    // A folder where the file goes: every write fails.
    const QString path = dir.filePath(u"routines.json"_s);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path + u"/held"_s));
    // The store cannot write and so keeps the routine enabled. The row shows the store's state and
    // not the one asked for.
    page->toggle(key(r), false);
    EXPECT_TRUE(page->warning().startsWith(QString::fromLatin1(RoutineStore::saveFailedPrefix))) << page->warning().toStdString();
    EXPECT_TRUE(rowOf(r).value(u"enabled"_s).toBool()) << "the switch follows the store";
    ASSERT_TRUE(QDir(path).removeRecursively());
    // The same toggle again, now that the path is free: the save succeeds, which clears the
    // warning and lets the row change.
    page->toggle(key(r), false);
    EXPECT_TRUE(page->warning().isEmpty());
    EXPECT_FALSE(rowOf(r).value(u"enabled"_s).toBool());
}

} // namespace
} // namespace qv
