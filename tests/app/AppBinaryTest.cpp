#include "account/AuthEnvironment.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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

namespace {

// Reads the app's standard error until `needle` shows up or the app ends.
bool waitForStandardError(QProcess& app, QByteArray& seen, const QByteArray& needle, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!seen.contains(needle) && clock.elapsed() < timeoutMs) {
        if (app.state() == QProcess::NotRunning)
            break;
        app.waitForReadyRead(200);
        seen += app.readAllStandardError();
    }
    seen += app.readAllStandardError();
    return seen.contains(needle);
}

QProcessEnvironment verboseDevEnvironment()
{
    QProcessEnvironment env = appEnvironment(QStringLiteral("dev"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ai.quorvantel.one.app.debug=true"));
    return env;
}

} // namespace

TEST(AppBinary, StartupLineNamesTitleServiceAndDataFolderAndSigtermEndsInOrder)
{
    QTemporaryDir perf;
    QProcess app;
    QProcessEnvironment env = verboseDevEnvironment();
    env.insert(QStringLiteral("QVONE_PERF"), QStringLiteral("1"));
    env.insert(QStringLiteral("QVONE_PERF_DIR"), perf.path());
    app.setProcessEnvironment(env);
    app.start(appPath(), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray err;
    const QString dataFolder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/QuorvantelOne-Dev");
    ASSERT_TRUE(waitForStandardError(app, err, "\n", 20000)) << err.toStdString();
    ASSERT_TRUE(waitForStandardError(app, err, (QStringLiteral(" \u00B7 data ") + dataFolder + QLatin1Char('\n')).toUtf8()))
        << err.toStdString();

    const QString expected = QStringLiteral("Quorvantel One Dev \u00B7 ") + qv::AuthEnvironment::fromBundle().displaySummary()
                             + QStringLiteral(" \u00B7 data ") + dataFolder + QLatin1Char('\n');
    const QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(expected.chopped(1))) << err.toStdString();

    app.terminate(); // SIGTERM
    ASSERT_TRUE(app.waitForFinished(20000));
    err += app.readAllStandardError();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // Telemetry's, the one that ends terminal processes still in their grace and the one that
    // closes every pane of the window.
    EXPECT_TRUE(err.contains("termination: ran 3 hooks")) << err.toStdString();

    // Telemetry's hook drained and closed the file, which ends with the mark.
    const QStringList files = QDir(perf.path()).entryList({QStringLiteral("*.jsonl")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(perf.filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    ASSERT_TRUE(text.endsWith('\n'));
    const QList<QByteArray> rows = text.chopped(1).split('\n');
    ASSERT_GE(rows.size(), 2);
    EXPECT_TRUE(rows.first().startsWith(R"({"k":"h")")) << rows.first().toStdString();
    const QJsonObject last = QJsonDocument::fromJson(rows.last()).object();
    EXPECT_EQ(last.value(QStringLiteral("k")).toString(), QStringLiteral("e"));
    EXPECT_EQ(last.value(QStringLiteral("n")).toString(), QStringLiteral("app.terminate"));
    EXPECT_GE(last.value(QStringLiteral("a")).toObject().value(QStringLiteral("ms")).toInteger(-1), 0) << rows.last().toStdString();
}

TEST(AppBinary, SecondStartHandsFocusToTheFirstAndExits)
{
    QProcess first;
    first.setProcessEnvironment(verboseDevEnvironment());
    first.start(appPath(), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    QByteArray firstErr;
    ASSERT_TRUE(waitForStandardError(first, firstErr, " \xC2\xB7 data ")) << firstErr.toStdString();

    QProcess second;
    second.setProcessEnvironment(verboseDevEnvironment());
    second.start(appPath(), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardError().contains(" \xC2\xB7 data ")); // left before starting up

    EXPECT_TRUE(waitForStandardError(first, firstErr, "external event: focus")) << firstErr.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(AppBinary, TelemetryStartsBeforeTheStartupLineWhenTurnedOn)
{
    QTemporaryDir perf;
    QProcessEnvironment env = appEnvironment(QStringLiteral("dev"));
    env.insert(QStringLiteral("QVONE_PERF"), QStringLiteral("1"));
    env.insert(QStringLiteral("QVONE_PERF_DIR"), perf.path());
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(appPath(), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray err;
    ASSERT_TRUE(waitForStandardError(app, err, " \xC2\xB7 data ")) << err.toStdString();
    // The sink's file is opened by the telemetry start, which comes first.
    const QStringList files = QDir(perf.path()).entryList({QStringLiteral("dev-*.jsonl")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitCode(), 0);

    // The last drain at exit writes what the 2 s timer had not yet: at least the header,
    // and only whole JSON lines.
    QFile file(QDir(perf.path()).filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.last().isEmpty()) << "the file ends with a whole line";
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(QJsonDocument::fromJson(lines[i]).isObject()) << lines[i].toStdString();
}
