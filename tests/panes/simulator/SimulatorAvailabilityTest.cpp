// The availability probe through real login shells whose start-up files print noise, against
// the stand-in xcrun and npx.
#include "panes/simulator/SimulatorAvailability.h"

#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;
using namespace std::chrono_literals;
using Verdict = SimulatorAvailability::Verdict;

namespace {

// The folder is set by the build as a compile definition; the tests use bin/xcrun and bin/npx from
// it.
const QString kStandins = QStringLiteral(QV_SIMULATOR_STANDINS);

// The mode is set with chmod after writing, so the umask has no say in it. A failed open records a
// fatal failure but returns only from this helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& text, mode_t mode = 0644)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// True when one process has both values as whole arguments; /proc separates arguments with NUL
// bytes. Entries without a readable cmdline, such as folders that are no process or a process that
// has just ended, are passed over.
bool anyProcessWith(const QByteArray& a, const QByteArray& b)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> argv = f.readAll().split('\0');
        if (argv.contains(a) && argv.contains(b))
            return true;
    }
    return false;
}

class SimulatorAvailabilityTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        m_shell = QString::fromLatin1(GetParam());
        if (!QFile::exists(m_shell))
            GTEST_SKIP() << "no " << GetParam();
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("HOME");
        // A login shell looks for its start-up files under HOME, so pointing it at the temporary
        // folder makes the shell read the files written by startupFiles() instead of the user's
        // own.
        qputenv("HOME", m_home.path().toUtf8());
        // Stays empty, to serve as a PATH on which no npx can be found.
        QDir().mkpath(m_home.path() + QStringLiteral("/nonpx"));
    }
    void TearDown() override { qputenv("HOME", m_oldHome); }

    // Start-up files that print noise (a line that looks like a probe line among it) around
    // `setup`, in the files this shell reads as a login shell.
    void startupFiles(const QByteArray& setup)
    {
        // The planted lines carry the tag qvone-0000, which the probe must not take for its own.
        // The final printf ends without a line break, so whatever the shell prints next continues
        // on the same line.
        const QByteArray noise = "echo 'Welcome back!'\nprintf 'qvone-0000:npx:/tmp/planted\\nqvone-0000:simctl:/bin/true\\n'\n"
                                 "printf 'no newline here'\n";
        const QByteArray body = noise + setup + "\n" + noise;
        // A zsh login shell reads .zshenv and then .zprofile, while bash takes .bash_profile.
        // Noise also follows the setup, so output can come between the PATH change and the probe's
        // own lines.
        if (m_shell.endsWith(QLatin1String("zsh"))) {
            writeFile(m_home.path() + QStringLiteral("/.zshenv"), noise);
            writeFile(m_home.path() + QStringLiteral("/.zprofile"), body);
        } else {
            writeFile(m_home.path() + QStringLiteral("/.bash_profile"), body);
        }
    }

    // Also joins a probe that is already running, since a second probe() call then starts nothing.
    // The wait is longer than the 20 s bound from options(), so the probe's own limit runs out
    // first.
    Verdict probe(SimulatorAvailability& availability)
    {
        availability.probe();
        EXPECT_TRUE(test::waitFor([&] { return !availability.isProbing(); }, 40000));
        return availability.verdict();
    }

    SimulatorAvailability::Options options(std::chrono::milliseconds bound = 20s)
    {
        return {m_shell, kStandins + QStringLiteral("/bin/xcrun"), bound};
    }

    QString m_shell;
    QTemporaryDir m_home;
    QByteArray m_oldHome;
};

} // namespace

TEST_P(SimulatorAvailabilityTest, TheLoginShellsPathsDecideTheVerdict)
{
    startupFiles("PATH=" + kStandins.toUtf8() + "/bin:/usr/bin:/bin; export PATH");
    SimulatorAvailability ready(options());
    ready.probe();
    ready.probe();
    EXPECT_EQ(ready.probeRequests(), 1) << "a second call while one runs starts no shell";
    EXPECT_EQ(probe(ready), Verdict::ready);
    EXPECT_EQ(ready.npxPath(), kStandins + QStringLiteral("/bin/npx"));
    EXPECT_EQ(ready.loginPATH(), kStandins + QStringLiteral("/bin:/usr/bin:/bin"));
    ready.probe();
    EXPECT_EQ(ready.probeRequests(), 1) << "a known verdict stays for the run";

    // A new object is needed for each scenario because a known verdict is kept. xcrun is given by
    // its full path and does not depend on this PATH, so only npx goes missing.
    startupFiles("PATH=" + m_home.path().toUtf8() + "/nonpx; export PATH");
    SimulatorAvailability noNode(options());
    EXPECT_EQ(probe(noNode), Verdict::missingNode);
    EXPECT_FALSE(noNode.npxPath());

    // A function of that name prints a relative name: not a path that could be run.
    startupFiles("PATH=" + m_home.path().toUtf8() + "/nonpx; export PATH\nnpx() { :; }");
    SimulatorAvailability function(options());
    EXPECT_EQ(probe(function), Verdict::missingNode);
}

TEST_P(SimulatorAvailabilityTest, AStartUpFileThatNeverReturnsEndsAsMissingXcode)
{
    // The odd duration makes this sleep easy to recognise in /proc. It is a child of the shell, so
    // ending only the shell would leave it running; the whole process group has to go.
    startupFiles("sleep 987.5");
    SimulatorAvailability availability(options(600ms));
    // A probe that was cut off has brought back no simctl path, which reads as Xcode missing.
    EXPECT_EQ(probe(availability), Verdict::missingXcode);
    EXPECT_FALSE(anyProcessWith("sleep", "987.5")) << "the hanging shell's group was left running";
}

INSTANTIATE_TEST_SUITE_P(LoginShells, SimulatorAvailabilityTest, ::testing::Values("/usr/bin/bash", "/usr/bin/zsh"));

TEST(SimulatorAvailabilityParse, OnlyTaggedAbsoluteExecutablePathsCount)
{
    QTemporaryDir dir;
    const QString plain = dir.path() + QStringLiteral("/npx");
    // An absolute path to a file that exists but has no execute permission, so the row using it
    // fails on that check alone.
    writeFile(plain, "#!/bin/sh\n", 0644);
    const QByteArray tag = "qvone-feed";
    struct Row {
        const char* what;
        QByteArray output;
        std::optional<QString> path, npx, simctl;
    };
    // In the first row the simctl tag stands in the middle of a line, after noise without a line
    // break, and still counts; the trailing blank is trimmed from its value. The login PATH is
    // taken as text, so /a and /b need not exist.
    const Row rows[] = {
        {"all three, amid noise", "hello\n\nqvone-feed:path:/a:/b\nqvone-feed:npx:/bin/sh\nnoise qvone-feed:simctl:/bin/true \n",
         QStringLiteral("/a:/b"), QStringLiteral("/bin/sh"), QStringLiteral("/bin/true")},
        {"another tag is noise", "qvone-0000:npx:/bin/sh\nqvone-feed:path:/a\n", QStringLiteral("/a"), std::nullopt, std::nullopt},
        {"relative npx", "qvone-feed:npx:npx\n", std::nullopt, std::nullopt, std::nullopt},
        {"npx that cannot be run", "qvone-feed:npx:" + plain.toUtf8() + "\n", std::nullopt, std::nullopt, std::nullopt},
        {"blank values", "qvone-feed:path: \t\nqvone-feed:npx:\n", std::nullopt, std::nullopt, std::nullopt},
        {"nothing", "", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        const auto result = SimulatorAvailability::parseProbeOutput(row.output, tag);
        EXPECT_EQ(result.loginPATH, row.path) << row.what;
        EXPECT_EQ(result.npxPath, row.npx) << row.what;
        EXPECT_EQ(result.simctlPath, row.simctl) << row.what;
    }
}

TEST(SimulatorAvailabilityParse, MayBeReadyOnlyBeforeAVerdictOrWhenReady)
{
    SimulatorAvailability availability;
    // Before a verdict is known the answer is still yes; only the two missing verdicts rule
    // readiness out.
    for (auto [verdict, may] : {std::pair{Verdict::unknown, true}, {Verdict::ready, true},
                                {Verdict::missingXcode, false}, {Verdict::missingNode, false}}) {
        availability.setVerdict(verdict);
        EXPECT_EQ(availability.mayBeReady(), may) << int(verdict);
    }
    using R = SimulatorAvailability::ProbeResult;
    // The values are the login PATH, npx and simctl, in that order. The last line is ready without
    // a login PATH, so the verdict rests on the two tools alone.
    EXPECT_EQ(SimulatorAvailability::verdictFor(R{QStringLiteral("/p"), QStringLiteral("/n"), std::nullopt}), Verdict::missingXcode);
    EXPECT_EQ(SimulatorAvailability::verdictFor(R{std::nullopt, std::nullopt, QStringLiteral("/s")}), Verdict::missingNode);
    EXPECT_EQ(SimulatorAvailability::verdictFor(R{std::nullopt, QStringLiteral("/n"), QStringLiteral("/s")}), Verdict::ready);
}

TEST(SimulatorAvailabilityHere, WithoutXcodeThisComputerIsMissingXcode)
{
    // No stand-in: the real /usr/bin/xcrun, which a Linux machine does not have.
    SimulatorAvailability availability(SimulatorAvailability::Options{QString(), QStringLiteral("/usr/bin/xcrun"), 20s});
    availability.probe();
    ASSERT_TRUE(test::waitFor([&] { return !availability.isProbing(); }, 40000));
    EXPECT_EQ(availability.verdict(), Verdict::missingXcode);
}
