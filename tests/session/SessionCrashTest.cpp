#include "session/SessionCrashWindow.h"
#include "session/SessionSnapshotDisk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace qv;

// A writer saving the window and its transcripts in a loop is killed with SIGKILL at random
// moments. After every kill a load brings back the last save that finished or the one it
// was in the middle of, never a read-only session, with every thread's transcript readable,
// and leaves no temporary file behind.
TEST(SessionCrash, AKilledSaveCostsAtMostTheLastSave)
{
    QTemporaryDir tmp;
    const QString writer = qv::test::binDir() + QStringLiteral("/session_crash_writer");
    ASSERT_TRUE(QFileInfo(writer).isExecutable()) << qPrintable(writer);
    SessionSnapshotDisk disk;
    disk.url = tmp.filePath(QStringLiteral("session.json"));

    int fellBack = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.start(writer, {disk.url});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForReadyRead(10000)) << child.readAllStandardError().constData();
        QThread::usleep(QRandomGenerator::global()->bounded(0, 40000));
        child.kill(); // no cleanup of any kind runs in the writer
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "writer ended by itself with code " << child.exitCode();
        const QList<QByteArray> printed = child.readAllStandardOutput().split('\n');
        int finished = -1;
        for (const QByteArray& line : printed) {
            if (!line.isEmpty())
                finished = line.toInt();
        }
        ASSERT_GE(finished, 0);

        const auto load = disk.load();
        ASSERT_FALSE(load.isReadOnly) << qPrintable(load.problem.value_or(QString()));
        ASSERT_TRUE(load.snapshot) << qPrintable(load.problem.value_or(QString()));
        const int generation = qv::test::crashWindowGeneration(*load.snapshot);
        ASSERT_TRUE(generation == finished || generation == finished + 1) << generation << " after " << finished;
        if (load.problem) {
            EXPECT_EQ(*load.problem, QStringLiteral("session.json was missing. The previous session was restored instead."));
            ++fellBack;
        }
        EXPECT_EQ(load.snapshot->tabs, qv::test::crashWindow(generation).tabs);
        for (const auto& record : load.snapshot->panes) {
            if (const auto* thread = std::get_if<ThreadPaneSnapshot>(&record))
                ASSERT_FALSE(thread->thread.items.isEmpty()) << "thread " << qPrintable(thread->id.toString());
        }
        const QStringList leftovers = QDir(tmp.path()).entryList({QStringLiteral(".*tmp-*")}, QDir::Files | QDir::Hidden)
            + QDir(disk.transcriptsFolder()).entryList({QStringLiteral(".*tmp-*")}, QDir::Files | QDir::Hidden);
        ASSERT_TRUE(leftovers.isEmpty()) << qPrintable(leftovers.join(u' '));
        // The next writer starts from what this load found.
        if (load.problem)
            ASSERT_TRUE(disk.save(*load.snapshot));
    }
    std::printf("fell back to the previous file %d times in 200\n", fellBack);
}
