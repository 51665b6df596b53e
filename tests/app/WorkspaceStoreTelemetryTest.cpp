// Runs with telemetry on ("QVONE_PERF=1"), which is fixed per process.
#include "app/workspaces/WorkspaceStore.h"

#include "support/PerfSinkRows.h"
#include "support/TestEnvironment.h"
#include "telemetry/Perf.h"
#include "telemetry/PerfSink.h"

#include "HomeOverride.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace qv;

TEST(WorkspaceStoreTelemetry, LoadsAndSavesAreMeasuredAndCounted)
{
    ASSERT_GT(Perf::level(), 0);
    qputenv("QVONE_PERF_DIR", (qv::test::sandboxRoot() + QStringLiteral("/perf")).toUtf8());
    PerfSink& sink = PerfSink::shared();
    sink.open();
    ASSERT_TRUE(sink.path());

    HomeOverride env;
    const QString data = env.root() + "/data";
    QDir().mkpath(env.home() + "/a");
    const int64_t saves = PerfCounters::shared().total(PerfCounter::storeSaves);
    const int64_t written = PerfCounters::shared().total(PerfCounter::storeBytesWritten);

    {
        WorkspaceStore store(data);
        store.add(env.home() + "/a");
    }
    const qint64 fileSize = QFileInfo(data + "/workspaces.json").size();
    EXPECT_EQ(PerfCounters::shared().total(PerfCounter::storeSaves), saves + 1);
    EXPECT_EQ(PerfCounters::shared().total(PerfCounter::storeBytesWritten), written + fileSize);
    WorkspaceStore reloaded(data);

    sink.requestFlush();
    sink.waitUntilIdle();
    const QList<QJsonObject> loads = qv::test::perfSinkRows(*sink.path(), "store.load");
    ASSERT_EQ(loads.size(), 2);
    EXPECT_EQ(loads[0].value("a").toObject(),
              (QJsonObject{{"name", "workspaces"}, {"bytes", 0}, {"count", 0}, {"outcome", "missing"}}));
    EXPECT_EQ(loads[1].value("a").toObject(),
              (QJsonObject{{"name", "workspaces"}, {"bytes", fileSize}, {"count", 1}, {"outcome", "loaded"}}));
    const QList<QJsonObject> saved = qv::test::perfSinkRows(*sink.path(), "store.save");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].value("a").toObject(), (QJsonObject{{"name", "workspaces"}, {"bytes", fileSize}}));
    sink.close();
}
