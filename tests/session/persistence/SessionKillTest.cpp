#include "KillWindow.h"
#include "session/SessionSnapshotDisk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::KillWindow;

namespace {

QFile::Permissions permissionsOf(const QString& path)
{
    return QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                            | QFile::WriteOther | QFile::ExeOther);
}

} // namespace

// The real store and controller are killed with SIGKILL at random moments while a shell
// changes folder and a divider moves. Every start brings back the newest save or the one
// it was in the middle of, whole (title, folder and divider of one generation), never a
// read-only session; the files are the owner's alone although the probe runs under umask 022.
TEST(SessionKill, EveryStartBringsTheNewestSaveOrTheOneBefore)
{
    QTemporaryDir tmp;
    const QString probe = qv::test::binDir() + QStringLiteral("/session_kill_probe");
    ASSERT_TRUE(QFileInfo(probe).isExecutable()) << qPrintable(probe);
    const QString workspace = tmp.filePath(QStringLiteral("work"));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(QDir().mkpath(KillWindow::folder(workspace, i)));
    SessionSnapshotDisk disk;
    disk.url = tmp.filePath(QStringLiteral("data/session.json"));

    int expected = -1; // the generation the next start must restore: none yet
    int fellBack = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.start(probe, {disk.url, workspace});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForReadyRead(10000)) << child.readAllStandardError().constData();
        QThread::usleep(QRandomGenerator::global()->bounded(0, 120000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "probe ended by itself with code " << child.exitCode();
        const QList<QByteArray> printed = child.readAllStandardOutput().split('\n');
        ASSERT_TRUE(printed.first().startsWith("restored ")) << printed.first().constData();
        EXPECT_EQ(printed.first().mid(9).toInt(), expected);
        int finished = expected;
        for (qsizetype i = 1; i < printed.size(); ++i)
            if (!printed[i].isEmpty())
                finished = printed[i].toInt();

        const auto load = disk.load();
        ASSERT_FALSE(load.isReadOnly) << qPrintable(load.problem.value_or(QString()));
        if (finished < 0 && !load.snapshot)
            continue; // killed before the first save
        ASSERT_TRUE(load.snapshot) << qPrintable(load.problem.value_or(QString()));
        ASSERT_EQ(load.snapshot->tabs.size(), 1);
        const SessionTabSnapshot& tab = load.snapshot->tabs.first();
        const int generation = KillWindow::generation(tab.customTitle.value_or(QString()));
        ASSERT_TRUE(generation == finished || generation == finished + 1) << generation << " after " << finished;
        EXPECT_EQ(tab.root.sizes, KillWindow::sizes(generation));
        bool sawShell = false;
        for (const auto& record : load.snapshot->panes)
            if (const auto* terminal = std::get_if<TerminalPaneSnapshot>(&record);
                terminal && terminal->agent == CodingAgent::shell) {
                EXPECT_EQ(terminal->currentDirectory, KillWindow::folder(workspace, generation));
                sawShell = true;
            }
        EXPECT_TRUE(sawShell);
        fellBack += generation == finished ? 0 : 1;
        expected = generation;

        for (const QString& file : {disk.url, tmp.filePath(QStringLiteral("data/session.previous.json"))})
            if (QFileInfo::exists(file))
                EXPECT_EQ(permissionsOf(file), QFile::ReadOwner | QFile::WriteOwner) << qPrintable(file);
        EXPECT_EQ(permissionsOf(tmp.filePath(QStringLiteral("data"))),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QStringList leftovers = QDir(tmp.filePath(QStringLiteral("data")))
                                          .entryList({QStringLiteral(".*tmp-*")}, QDir::Files | QDir::Hidden);
        ASSERT_TRUE(leftovers.isEmpty()) << qPrintable(leftovers.join(u' '));
    }
    EXPECT_GT(expected, 20) << "the probe saved too rarely to be killed mid-save";
    std::printf("reached generation %d; %d starts brought the save that was under way\n", expected, fellBack);
}
