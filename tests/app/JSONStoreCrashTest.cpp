#include "app/store/JSONStoreFile.h"
#include "app/SampleRecord.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace qv;

// A writer saving a growing store in a loop is killed with SIGKILL at random moments; after
// every kill the file on disk is one whole save, old or new, never a partial one.
TEST(JSONStoreCrash, KilledWriterLeavesAWholeFile)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("crash.json"));
    const QString writer = qv::test::binDir() + QStringLiteral("/store_crash_writer");
    ASSERT_TRUE(QFileInfo(writer).isExecutable()) << qPrintable(writer);
    const JSONStoreFile file{QUrl::fromLocalFile(path), QStringLiteral("crash")};

    int killedMidRun = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.start(writer, {path});
        ASSERT_TRUE(child.waitForStarted());
        // A first save must finish before the kill, so every round checks a real file.
        ASSERT_TRUE(child.waitForReadyRead(10000)) << child.readAllStandardError().constData();
        QThread::msleep(QRandomGenerator::global()->bounded(0, 60));
        child.kill(); // SIGKILL: no cleanup of any kind runs in the writer
        ASSERT_TRUE(child.waitForFinished(10000));
        if (child.exitStatus() == QProcess::CrashExit)
            ++killedMidRun;
        else
            FAIL() << "writer ended by itself with code " << child.exitCode();

        auto load = file.loadArray<qv::test::SampleRecord>();
        ASSERT_EQ(rawValue(load.outcome), QStringLiteral("loaded")) << qPrintable(load.problem.value_or(QString()));
        ASSERT_GE(load.elements.size(), 100);
        // Whole means exactly the series the writer saves: every record, in order, intact.
        for (int i = 0; i < load.elements.size(); ++i)
            ASSERT_EQ(load.elements[i], qv::test::sampleRecord(i, 160)) << "record " << i;
    }
    EXPECT_EQ(killedMidRun, 60);
    const QStringList visible = QDir(tmp.path()).entryList(QDir::Files);
    EXPECT_EQ(visible, QStringList{QStringLiteral("crash.json")}) << "no damaged file was ever set aside";
}
