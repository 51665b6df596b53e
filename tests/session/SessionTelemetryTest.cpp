// Runs with telemetry on ("QVONE_PERF=1"), which is fixed per process.
#include "session/FakeSessionFiles.h"
#include "session/SessionFixtures.h"
#include "session/SessionSnapshotDisk.h"

#include "support/PerfSinkRows.h"
#include "support/TestEnvironment.h"
#include "telemetry/Perf.h"
#include "telemetry/PerfSink.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QList<QJsonObject> attributesOf(const QString& path, const char* name)
{
    QList<QJsonObject> out;
    for (const QJsonObject& row : perfSinkRows(path, name))
        out << row.value("a").toObject();
    return out;
}

} // namespace

TEST(SessionTelemetry, LoadsAndSavesAreMeasured)
{
    ASSERT_GT(Perf::level(), 0);
    qputenv("QVONE_PERF_DIR", (sandboxRoot() + QStringLiteral("/perf")).toUtf8());
    PerfSink& sink = PerfSink::shared();
    sink.open();
    ASSERT_TRUE(sink.path());

    FakeSessionFiles fs;
    const auto disk = fs.disk();
    disk.load(); // nothing there: no interval
    const AppSessionSnapshot s = sampleSnapshot({chatItem(QStringLiteral("u"), QStringLiteral("user"), QStringLiteral("hi"))});
    const qint64 side = disk.saveTranscript(std::get<ThreadPaneSnapshot>(s.panes[1]).thread.items, sid(11)).value();
    const qint64 bytes = disk.save(s).value();
    fs.failures.insert(QStringLiteral("write session.json"), QStringLiteral("disk full"));
    ASSERT_FALSE(disk.save(s));
    disk.load(); // session.json gone after the failed write: still no interval
    fs.files.insert(QStringLiteral("session.json"), "damaged");
    fs.failures.insert(QStringLiteral("move session.json"), QStringLiteral("EACCES"));
    disk.load();

    sink.requestFlush();
    sink.waitUntilIdle();
    EXPECT_EQ(attributesOf(*sink.path(), "store.save"),
              (QList<QJsonObject>{QJsonObject{{"name", "transcript"}, {"bytes", side}}, QJsonObject{{"name", "session"}, {"bytes", bytes}},
                                  QJsonObject{{"name", "session"}, {"bytes", 0}}}));
    EXPECT_EQ(attributesOf(*sink.path(), "store.load"),
              (QList<QJsonObject>{QJsonObject{{"name", "session"}, {"ok", false}, {"readOnly", true}}}));
    sink.close();
}
