/*
 * Launches sessions through the wizard and a real store, with small shell scripts in place of the
 * agent tools, and checks what reaches each process. The fixture writes the scripts, probes them
 * and builds the store from the result; each script saves its arguments to a file that recorded()
 * reads back. The tests compare those files with the planned prompts, and the tabs, signals and
 * analytics events with the slots. Processes start in the background, so a test must wait for the
 * files before it reads them.
 */
#include "panes/launch/LaunchWizardModel.h"
#include "panes/launch/ProbedToolsStore.h"
#include "panes/store/LiveTerminalSession.h"
#include "panes/store/SessionStore.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::workspaceAt;
using qv::test::ProbedTools;
using qv::test::waitFor;

namespace {

// What a hostile or merely unusual task can hold: quotes of both kinds, a command
// substitution, backticks, line breaks, a leading "-", the em dash and other non-ASCII text.
const QString kTask = QStringLiteral("-n \"double\" 'single' $(touch pwned) `touch pwned2` $HOME \\ ;|&\n"
                                     "second line \u2014 na\u00efve \u65e5\u672c\u8a9e \U0001F680\n\nlast");

// Stand-in agent tools found by the probe: each records its arguments, NUL-separated, in a
// file of its own and then waits like an agent tool would.
class WizardLaunches : public testing::Test {
protected:
    void SetUp() override
    {
        // One directory holds the scripts, one their records, and one serves as both workspace and
        // home.
        ASSERT_TRUE(bin.isValid() && out.isValid() && work.isValid());
        for (const char* name : {"claude", "codex"}) {
            const QString path = bin.filePath(QString::fromLatin1(name));
            QFile script(path);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            // The process id in the name keeps sessions of the same tool apart. Arguments are
            // written to a ".part" file and renamed only when complete, so a reader looking for
            // ".argv" never sees half a list. The exec lets the sleep take over the script's own
            // process.
            script.write("#!/bin/sh\nout='" + out.path().toUtf8() + "'/" + name
                         + ".$$\nprintf '%s\\0' \"$@\" > \"$out.part\"\nmv \"$out.part\" \"$out.argv\"\nexec sleep 600\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The system directories stay on the path because the scripts themselves need mv and
        // sleep.
        tools = std::make_unique<ProbedTools>(
            QList<std::pair<CodingAgent, QString>>{{CodingAgent::claude, bin.filePath("claude")},
                                                   {CodingAgent::codex, bin.filePath("codex")}},
            QStringList{"PATH=" + bin.path() + ":/usr/bin:/bin", "HOME=" + work.path()});
        // The store below starts the tools that this probe found, so the probe has to come first.
        ASSERT_TRUE(tools->probe());
        store = test::storeStartingProbedTools(*tools);
    }

    void TearDown() override
    {
        // The store is missing if SetUp stopped early, and TearDown runs even then. Otherwise the
        // sleeping scripts have to be ended here.
        if (store)
            store->closeAll(true);
    }

    // Every recorded argument list, by tool name.
    QList<std::pair<QString, QStringList>> recorded() const
    {
        QList<std::pair<QString, QStringList>> lists;
        for (const QFileInfo& file : QDir(out.path()).entryInfoList({"*.argv"}, QDir::Files)) {
            QFile f(file.filePath());
            f.open(QIODevice::ReadOnly);
            QByteArray bytes = f.readAll();
            // Every argument ends with a zero byte, so splitting "a\0b\0" as it stands would add
            // an empty third argument. A tool started with no arguments reads back as one empty
            // argument, since printf still prints its format once.
            if (bytes.endsWith('\0'))
                bytes.chop(1);
            QStringList args;
            for (const QByteArray& arg : bytes.split('\0'))
                args << QString::fromUtf8(arg);
            // baseName() stops at the first dot, so "claude.123.argv" gives "claude".
            lists.append({file.baseName(), args});
        }
        return lists;
    }

    // The tab's rows: the number of panes in each, top to bottom.
    static QList<int> rows(const PaneNode& root)
    {
        if (root.isLeaf())
            return {1};
        // A vertical axis at the root means panes side by side, which is a single row. Otherwise
        // each child of the root is a row of its own: five sessions give {3, 2}.
        if (root.axis() == SplitAxis::vertical)
            return {int(root.children().size())};
        QList<int> out;
        for (const PaneNode& row : root.children())
            out << (row.isLeaf() ? 1 : int(row.children().size()));
        return out;
    }

    // Declared first and so destroyed last: the directories outlast the store and the tools that
    // use them.
    QTemporaryDir bin, out, work;
    std::unique_ptr<ProbedTools> tools;
    std::unique_ptr<SessionStore> store;
    std::shared_ptr<RecordingAnalyticsBackend> backend = std::make_shared<RecordingAnalyticsBackend>();
    // Sends analytics to the recording backend for as long as the fixture lives. It must follow
    // the backend, which it is built from.
    Analytics::OverrideScope scope{backend};
};

} // namespace

TEST_F(WizardLaunches, EveryPromptArrivesAsOneExactArgumentInOneGridTab)
{
    // Indexed by the session count less one, so three sessions expect two panes above one.
    const QList<QList<int>> shapes{{1}, {2}, {2, 1}, {2, 2}, {3, 2}, {3, 3}};
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        // All six rounds share one store and one output directory, so each round is measured by
        // what it adds.
        const int filesBefore = int(recorded().size());
        const int eventsBefore = int(backend->captures().size());
        const int tabsBefore = int(store->ledger().tabs().size());
        LaunchWizardModel wizard(workspaceAt(work.path()), store.get(), tools->availability.get());
        wizard.appear();
        // Odd rounds start claude and even rounds codex, so both tools are tried with one and with
        // several sessions.
        wizard.selectAgent(n % 2 ? "claude" : "codex");
        wizard.selectCount(n);
        wizard.setTask(kTask);
        QSignalSpy launched(&wizard, &LaunchWizardModel::launched);
        ASSERT_TRUE(wizard.launch());
        ASSERT_EQ(launched.count(), 1);
        // The signal has already arrived when launch() returns, and it carries the sessions as
        // plain QObjects, hence the reads by property name.
        const auto sessions = launched.at(0).at(0).value<QList<QObject*>>();
        ASSERT_EQ(sessions.size(), n);

        ASSERT_EQ(store->ledger().tabs().size(), tabsBefore + 1) << "one new tab";
        const PaneTab tab = store->ledger().tabs().constLast();
        EXPECT_EQ(store->ledger().activeTab(work.path())->id(), tab.id());
        EXPECT_EQ(rows(tab.root()), shapes[n - 1]);
        const QList<QUuid> ids = tab.root().sessionIDs();
        ASSERT_EQ(ids.size(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(sessions[i]->property("id").toUuid(), ids[i]) << "onLaunched in slot order";
        EXPECT_EQ(tab.focusedSessionID(), ids.first());

        const auto& captures = backend->captures();
        ASSERT_EQ(captures.size(), eventsBefore + n);
        for (int i = eventsBefore; i < captures.size(); ++i)
            EXPECT_EQ(captures[i].event, "pane_opened");

        ASSERT_TRUE(waitFor([&] { return recorded().size() == filesBefore + n; }, 20000));
        const QString prompt = AgentPaneTitle::trimmedWhitespaceAndNewlines(kTask);
        // This goes over the records of earlier rounds too, which is fine because every round uses
        // the same task.
        for (const auto& [tool, args] : recorded()) {
            SCOPED_TRACE(tool.toStdString());
            // Exactly one match means that the text was neither split at blanks or quotes nor
            // passed twice. Other arguments may come before it, but the prompt must be last.
            EXPECT_EQ(args.count(prompt), 1) << args.join('|').toStdString();
            EXPECT_EQ(args.constLast(), prompt);
        }
    }
    // The task contains two touch commands. Had a shell expanded the text in the workspace, these
    // files would exist.
    EXPECT_FALSE(QFile::exists(work.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(work.filePath("pwned2")));
}

TEST_F(WizardLaunches, WorkbenchStartsTheAgentWithTheTaskAndAShellWithout)
{
    LaunchWizardModel wizard(workspaceAt(work.path()), store.get(), tools->availability.get());
    wizard.applyPreset("workbench");
    wizard.setTask("run the tests");
    QSignalSpy launched(&wizard, &LaunchWizardModel::launched);
    ASSERT_TRUE(wizard.launch());
    const auto sessions = launched.at(0).at(0).value<QList<QObject*>>();
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[0]->property("agent").toString(), "claude");
    EXPECT_EQ(sessions[1]->property("agent").toString(), "shell");
    // Only the agent pane runs a recording script, so two sessions leave one record.
    ASSERT_TRUE(waitFor([&] { return recorded().size() == 1; }, 20000));
    EXPECT_EQ(recorded()[0].second.constLast(), "run the tests");
}

TEST_F(WizardLaunches, APromptTooLongForOneArgumentStartsNothing)
{
    LaunchWizardModel wizard(workspaceAt(work.path()), store.get(), tools->availability.get());
    wizard.applyPreset("pair");
    // With its instruction (the em dash is three bytes) the reviewer's prompt is 128 KiB + 1 bytes;
    // the builder's would fit.
    const QString task(128 * 1024 + 1 - 132, QLatin1Char('x'));
    wizard.setTask(task);
    // The reviewer's instruction is 125 bytes and " Task: " is 7, which makes the 132 taken off
    // above: 130,941 + 132 = 131,073. The builder's 58 + 7 bytes bring its prompt to 131,006,
    // below the limit.
    ASSERT_EQ(wizard.plannedSlots()[1].prompt->toUtf8().size(), 128 * 1024 + 1);
    EXPECT_TRUE(wizard.plannedSlots()[0].promptFitsOneArgument());
    QSignalSpy launched(&wizard, &LaunchWizardModel::launched);
    // One slot that does not fit refuses the whole launch, before a session, a tab or an event is
    // made, so the builder is not left running alone.
    EXPECT_FALSE(wizard.launch());
    EXPECT_EQ(launched.count(), 0);
    EXPECT_TRUE(store->sessions().isEmpty());
    EXPECT_TRUE(store->ledger().tabs().isEmpty());
    EXPECT_TRUE(backend->captures().isEmpty());
    EXPECT_TRUE(wizard.launchError().contains("too long")) << wizard.launchError().toStdString();
    EXPECT_EQ(wizard.task(), task) << "the typed task stays";
    wizard.setTask(task.left(1000));
    EXPECT_TRUE(wizard.launchError().isEmpty()) << "editing the task clears the message";
    // The same wizard can launch after a refusal, once the task is short enough.
    EXPECT_TRUE(wizard.launch());
}
