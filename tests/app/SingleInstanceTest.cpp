#include "app/shell/SingleInstance.h"
#include "app/shell/TerminationSignal.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace qv;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(SingleInstance, ASecondStartHandsItsEventToTheFirst)
{
    QTemporaryDir dir;
    const QString path = SingleInstance::socketPathFor(dir.path(), QStringLiteral("dev"));
    EXPECT_EQ(path, dir.path() + QStringLiteral("/instance-dev.sock"));

    SingleInstance second(path);
    EXPECT_FALSE(second.sendToRunningInstance(QStringLiteral("focus"), 500)); // nobody is running

    SingleInstance first(path);
    ASSERT_TRUE(first.listen()) << first.errorString().toStdString();
    EXPECT_EQ(modeOf(path) & 077, 0u) << "socket open to others";
    QSignalSpy events(&first, &SingleInstance::externalEventReceived);

    // The sender blocks while the receiver needs the event loop, so send from a thread.
    std::atomic<bool> handed{false};
    std::thread sender([&] { handed = second.sendToRunningInstance(QStringLiteral("focus")); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.count() == 1; }, 10000));
    sender.join();
    EXPECT_TRUE(handed);
    EXPECT_EQ(events.at(0).at(0).toString(), QStringLiteral("focus"));

    // A start that lost the race to listen leaves the running instance's socket alone.
    SingleInstance late(path);
    EXPECT_FALSE(late.listen());
    std::thread again([&] { handed = second.sendToRunningInstance(QStringLiteral("focus")); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.count() == 2; }, 10000));
    again.join();
}

TEST(SingleInstance, StaleSocketIsReplacedAndOversizedPeersAreDropped)
{
    QTemporaryDir dir;
    const QString path = SingleInstance::socketPathFor(dir.path(), QStringLiteral("standard"));
    {
        QFile stale(path); // left behind by a crashed run
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance running(path);
    ASSERT_TRUE(running.listen()) << running.errorString().toStdString();
    QSignalSpy events(&running, &SingleInstance::externalEventReceived);

    QLocalSocket flood;
    flood.connectToServer(path);
    ASSERT_TRUE(flood.waitForConnected(2000));
    flood.write(QByteArray(SingleInstance::kMaxEventBytes + 10, 'x')); // no line end
    flood.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return flood.state() == QLocalSocket::UnconnectedState;
    }, 10000));
    EXPECT_EQ(events.count(), 0);

}

TEST(SingleInstance, OnlyThisFlavoursFocusAddressRaisesTheWindow)
{
    const struct {
        const char* event;
        AppFlavor flavor;
        bool raises;
    } cases[] = {
        {"focus", AppFlavor::standard, true},
        {"quorvantel-one://focus", AppFlavor::standard, true},
        {"QUORVANTEL-ONE://focus/", AppFlavor::standard, true},
        {"quorvantel-one-dev://focus", AppFlavor::dev, true},
        {"quorvantel-one-performance://focus", AppFlavor::performance, true},
        {"quorvantel-one://focus", AppFlavor::dev, false},
        {"quorvantel-one-dev://focus", AppFlavor::standard, false},
        {"quorvantel-one://auth?code=1", AppFlavor::standard, false},
        {"quorvantel-one://focus?x=1", AppFlavor::standard, false},
        {"quorvantel-one://unfocus", AppFlavor::standard, false},
        {"quorvantel-one://focus/elsewhere", AppFlavor::standard, false},
        {"https://focus", AppFlavor::standard, false},
        {"refocus", AppFlavor::standard, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesFocusEvent(QString::fromLatin1(c.event), c.flavor), c.raises) << c.event;
}

TEST(SingleInstance, AStartHandsOnItsFocusAddressAndIgnoresOthers)
{
    const QString app = QStringLiteral("quorvantel-one");
    EXPECT_EQ(startupEvent({app}, AppFlavor::standard), QStringLiteral("focus"));
    EXPECT_EQ(startupEvent({app, QStringLiteral("--verbose")}, AppFlavor::standard), QStringLiteral("focus"));
    EXPECT_EQ(startupEvent({app, QStringLiteral("quorvantel-one-dev://focus")}, AppFlavor::dev),
              QStringLiteral("quorvantel-one-dev://focus"));
    EXPECT_EQ(startupEvent({app, QStringLiteral("quorvantel-one://auth?code=1")}, AppFlavor::standard), std::nullopt);
    EXPECT_EQ(startupEvent({app, QStringLiteral("quorvantel-one-dev://focus")}, AppFlavor::standard), std::nullopt);
}

TEST(TerminationSignal, SigtermBecomesARequestOnTheMainThread)
{
    TerminationSignal* signal = TerminationSignal::install();
    EXPECT_EQ(TerminationSignal::install(), signal); // installed once
    QSignalSpy requested(signal, &TerminationSignal::terminationRequested);
    ASSERT_EQ(::raise(SIGTERM), 0); // would end the test process without the handler
    EXPECT_TRUE(QTest::qWaitFor([&] { return requested.count() == 1; }, 5000));

    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_NE(current.sa_handler, SIG_IGN); // children must not inherit an ignored SIGTERM
}
