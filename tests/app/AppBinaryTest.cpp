#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QString appPath()
{
    return qv::test::binDir() + QStringLiteral("/quorvantel-one");
}

QProcessEnvironment appEnvironment(const QString& flavor)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVONE_FLAVOR"), flavor);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace

TEST(AppBinary, PerformanceFlavourIsRefusedBeforeAnyWindow)
{
    QProcess app;
    app.setProcessEnvironment(appEnvironment(QStringLiteral("performance")));
    app.start(appPath(), {});
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(app.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(app.readAllStandardError()),
              QStringLiteral("Performance flavor requires the non-distributable harness build\n"));
    EXPECT_FALSE(QDir(qEnvironmentVariable("XDG_DATA_HOME")).exists(QStringLiteral("QuorvantelOne-Performance")));
}

TEST(AppBinary, DevFlavourStartsAndKeepsRunning)
{
    QProcess app;
    app.setProcessEnvironment(appEnvironment(QStringLiteral("dev")));
    app.start(appPath(), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    EXPECT_FALSE(app.waitForFinished(2500)) << app.readAllStandardError().toStdString();
    app.kill();
    app.waitForFinished(5000);
}
