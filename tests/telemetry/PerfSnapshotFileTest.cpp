// "snapshot.json" at level 1: what it holds, what it leaves out, and how it is replaced.
#include "support/TestEnvironment.h"
#include "telemetry/Perf.h"
#include "telemetry/PerfFrameProbe.h"
#include "telemetry/PerfSampler.h"
#include "telemetry/PerfSink.h"
#include "telemetry/PerfSnapshot.h"
#include "base/BundleSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <sys/stat.h>

using namespace qv;

namespace {

// Points the process at an empty snapshot folder by way of QVONE_PERF_DIR. The folder is only
// removed here, not created, so the writer has to make it and its mode can be checked. The
// variable stays set until the next call, which is why each test that writes calls this first
// under its own name.
QString useFolder(const QString& name)
{
    const QString folder = qv::test::sandboxRoot() + QStringLiteral("/snapshot-") + name;
    QDir(folder).removeRecursively();
    qputenv("QVONE_PERF_DIR", folder.toUtf8());
    return folder;
}

// A file that can't be opened reads as empty bytes, which the JSON parser rejects, so a missing
// file shows up as a parse error.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names of the document's own members, in the order the text has them.
QStringList topLevelKeys(const QByteArray& text)
{
    // Works on the raw text because a parsed QJsonObject sorts its keys and would hide the written
    // order. The quote must follow exactly four spaces, so members nested deeper don't match, and
    // MultilineOption lets ^ match at every line start.
    static const QRegularExpression member(QStringLiteral("^    \"([^\"]+)\":"), QRegularExpression::MultilineOption);
    QStringList keys;
    for (auto it = member.globalMatch(QString::fromUtf8(text)); it.hasNext();)
        keys << it.next().captured(1);
    return keys;
}

// Keeps only the permission bits. The struct starts zeroed, so a path that can't be examined gives
// 0, which equals neither mode expected below.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

// First in the file: nothing else here has given the process a sample, probe or sink yet.
TEST(PerfSnapshotFile, MembersInKeyOrderWithoutTheAbsentOnes)
{
    ASSERT_EQ(Perf::level(), 1);
    ::umask(022);
    const QString folder = useFolder(QStringLiteral("order"));
    qunsetenv("QVONE_GIT_SHA");
    const auto path = PerfSink::writeSnapshot();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, folder + QStringLiteral("/snapshot.json"));
    const QByteArray text = readAll(*path);
    // The sample and frames members are missing from this list because no source has supplied them
    // yet.
    QStringList expected{"build", "capturedAt", "flavor", "hangs", "intervals", "level", "marks", "rates", "sinkBytes", "uptimeMs"};
    // The variable is unset above, so gitSHA can only come from the bundle. Index 4 puts it after
    // hangs and before intervals, where key order wants it.
    if (BundleSettings::main().text(QStringLiteral("QVOneGitSHA")))
        expected.insert(4, QStringLiteral("gitSHA"));
    EXPECT_EQ(topLevelKeys(text), expected);
    // Under the umask of 022 set above, default creation would give 0644 for the file and 0755 for
    // the folder, so these modes hold only if the writer asks for them.
    EXPECT_EQ(modeOf(*path), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);

    // Every nested object is in key order too.
    const auto decoded = PerfSnapshot::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(decoded) << qPrintable(decoded.error());
    EXPECT_EQ(decoded->level, 1);
    EXPECT_EQ(decoded->build, QStringLiteral("release"));
    EXPECT_FALSE(decoded->sample);
    EXPECT_FALSE(decoded->frames);
    EXPECT_EQ(decoded->sinkBytes, 0);
}

TEST(PerfSnapshotFile, GitIdentifierComesFromTheEnvironmentThenTheBundle)
{
    const BundleSettings bundle = BundleSettings::fromJson(R"({"QVOneGitSHA":"abc123"})");
    const BundleSettings none = BundleSettings::fromJson("{}");
    qunsetenv("QVONE_GIT_SHA");
    EXPECT_EQ(PerfSink::gitSHA(bundle), QStringLiteral("abc123"));
    // With neither source the result is nullopt, which is not equal to an empty QString; the next
    // case relies on that difference.
    EXPECT_EQ(PerfSink::gitSHA(none), std::nullopt);
    qputenv("QVONE_GIT_SHA", "");
    EXPECT_EQ(PerfSink::gitSHA(bundle), QString());
    qputenv("QVONE_GIT_SHA", "f00d");
    EXPECT_EQ(PerfSink::gitSHA(bundle), QStringLiteral("f00d"));

    // Set but empty: written as an empty text, not left out.
    qputenv("QVONE_GIT_SHA", "");
    useFolder(QStringLiteral("git"));
    const auto path = PerfSink::writeSnapshot();
    ASSERT_TRUE(path);
    const QJsonObject object = QJsonDocument::fromJson(readAll(*path)).object();
    ASSERT_TRUE(object.contains(QStringLiteral("gitSHA")));
    // The "?" default comes back for any value that is not a JSON string, so a null member would
    // fail here.
    EXPECT_EQ(object.value(QStringLiteral("gitSHA")).toString(QStringLiteral("?")), QString());
    qunsetenv("QVONE_GIT_SHA");
}

// Fills each live source by hand (a mark, a sample, a hang and a frame probe), writes once, and
// checks that the values survive decoding. The sampler is the shared one, so what is put into it
// outlasts the test.
TEST(PerfSnapshotFile, CarriesTheLiveSources)
{
    const QString folder = useFolder(QStringLiteral("live"));
    PerfSampler& sampler = PerfSampler::shared();
    Perf::setMark(QStringLiteral("app.interactive"), 812.5);
    PerfSample sample;
    sample.cpuPercent = 12.5;
    sample.threads = 9;
    sampler.setLatestSample(sample);
    sampler.addToHangSummary({100.0, 300.0, QStringLiteral("store.load")});
    auto probe = std::make_shared<PerfFrameProbe>();
    // Five ticks a sixtieth of a second apart enclose four intervals, hence the sampled count of 4
    // below.
    for (int i = 0; i < 5; ++i)
        probe->tick(1.0 + i / 60.0);
    sampler.setFrameProbe(probe);

    const auto path = PerfSink::writeSnapshot();
    // The probe is taken out before the first assertion that can return early, so a failure
    // doesn't leave it on the shared sampler.
    sampler.setFrameProbe(nullptr);
    ASSERT_TRUE(path);
    const QByteArray text = readAll(*path);
    EXPECT_TRUE(topLevelKeys(text).contains(QStringLiteral("sample")));
    EXPECT_TRUE(topLevelKeys(text).contains(QStringLiteral("frames")));
    const auto decoded = PerfSnapshot::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(decoded) << qPrintable(decoded.error());
    EXPECT_EQ(decoded->marks.value(QStringLiteral("app.interactive")), 812.5);
    ASSERT_TRUE(decoded->sample);
    EXPECT_EQ(decoded->sample->threads, 9);
    EXPECT_EQ(decoded->hangs.count, 1);
    ASSERT_EQ(decoded->hangs.recent.size(), 1);
    EXPECT_EQ(decoded->hangs.recent[0].during, QStringLiteral("store.load"));
    ASSERT_TRUE(decoded->frames);
    EXPECT_EQ(decoded->frames->sampled, 4);
    EXPECT_GT(decoded->uptimeMs, 0);
}

TEST(PerfSnapshotFile, ANumberJsonCannotHoldKeepsTheOldFile)
{
    useFolder(QStringLiteral("nan"));
    const auto first = PerfSink::writeSnapshot();
    ASSERT_TRUE(first);
    const QByteArray before = readAll(*first);
    // JSON has no form for NaN or the infinities. The write must report failure and leave the
    // earlier file byte for byte as it was.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        Perf::setMark(QStringLiteral("test.bad"), bad);
        EXPECT_FALSE(PerfSink::writeSnapshot());
        EXPECT_EQ(readAll(*first), before);
    }
    // Marks persist between writes, so the bad value has to be overwritten under the same name
    // before this or a later test can write again.
    Perf::setMark(QStringLiteral("test.bad"), 1.0);
    EXPECT_TRUE(PerfSink::writeSnapshot());
    EXPECT_NE(readAll(*first), before);
}

TEST(PerfSnapshotFile, AReaderNeverSeesAPartialDocument)
{
    useFolder(QStringLiteral("rewrites"));
    // Written once before the thread starts, so the file exists from the first read on and an
    // empty read counts as torn.
    const auto path = PerfSink::writeSnapshot();
    ASSERT_TRUE(path);
    std::atomic<bool> done{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            Perf::setMark(QStringLiteral("test.rewrite"), i);
            if (PerfSink::writeSnapshot())
                ++written;
        }
        // Set only after the last of the 200 writes, so the reading loop overlaps the rewriting
        // until it ends.
        done = true;
    });
    int reads = 0;
    int torn = 0;
    while (!done) {
        QJsonParseError error{};
        QJsonDocument::fromJson(readAll(*path), &error);
        ++reads;
        if (error.error != QJsonParseError::NoError)
            ++torn;
    }
    writer.join();
    EXPECT_EQ(written.load(), 200);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(*path).path()).entryList(QDir::Files), QStringList{QStringLiteral("snapshot.json")});
}
