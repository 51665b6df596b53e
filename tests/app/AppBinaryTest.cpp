/*
 * Starts the built app as a separate process, without a display, and judges it from outside by its
 * exit, its standard error and the files it leaves. The environment helpers choose the flavour and
 * the logging. waitForStandardError() is the meeting point: tests wait for the startup line with
 * the data folder before they send a signal, open a link or start a second instance. A running dev
 * instance takes over later starts, so the tests end the app they started and wait for it to be
 * gone.
 */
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

// Builds on the test's own environment, so variables such as XDG_DATA_HOME reach the app
// unchanged. The offscreen platform lets it run where there is no display.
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
    // The whole output is compared, so one extra line from the app fails the test as well.
    EXPECT_EQ(QString::fromUtf8(app.readAllStandardError()),
              QStringLiteral("Performance flavor requires the non-distributable harness build\n"));
    // The missing folder shows that the refusal comes before the flavour's data folder is made.
    EXPECT_FALSE(QDir(qEnvironmentVariable("XDG_DATA_HOME")).exists(QStringLiteral("QuorvantelOne-Performance")));
}

TEST(AppBinary, DevFlavourStartsAndKeepsRunning)
{
    QProcess app;
    app.setProcessEnvironment(appEnvironment(QStringLiteral("dev")));
    app.start(appPath(), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    // Here false is the good result: after 2.5 seconds the app is still running. If it did end,
    // its error output explains why.
    EXPECT_FALSE(app.waitForFinished(2500)) << app.readAllStandardError().toStdString();
    // This test isn't about an orderly exit, so the process is killed; the wait then makes sure it
    // is gone before another test starts one.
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
        // Waits in slices of at most 200 ms, so the clock and the state of the process are looked
        // at again even when nothing is written.
        app.waitForReadyRead(200);
        seen += app.readAllStandardError();
    }
    // Picks up what the app wrote between the last read and its end.
    seen += app.readAllStandardError();
    return seen.contains(needle);
}

// Adds the debug messages of the app's logging category. The startup line doesn't depend on them,
// as the telemetry test waits for it without this rule.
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
    // The needle includes the closing line break, so the whole line has arrived before it is
    // compared below.
    ASSERT_TRUE(waitForStandardError(app, err, (QStringLiteral(" \u00B7 data ") + dataFolder + QLatin1Char('\n')).toUtf8()))
        << err.toStdString();

    // The service part is worked out in this process, so the test and the app must see the same
    // account settings.
    const QString expected = QStringLiteral("Quorvantel One Dev \u00B7 ") + qv::AuthEnvironment::fromBundle().displaySummary()
                             + QStringLiteral(" \u00B7 data ") + dataFolder + QLatin1Char('\n');
    const QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'));
    // Splitting removed the line breaks, so the expected line loses its own too. Matching a full
    // list entry allows other lines around it but no extra text within the line.
    EXPECT_TRUE(lines.contains(expected.chopped(1))) << err.toStdString();

    app.terminate(); // SIGTERM
    ASSERT_TRUE(app.waitForFinished(20000));
    err += app.readAllStandardError();
    // A process that SIGTERM simply killed would report CrashExit, so a normal exit with code 0
    // shows that the app handled the signal and left its event loop.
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
    // Without the last line break, splitting leaves no empty row at the end: "a\nb\n" becomes
    // exactly "a" and "b".
    const QList<QByteArray> rows = text.chopped(1).split('\n');
    ASSERT_GE(rows.size(), 2);
    EXPECT_TRUE(rows.first().startsWith(R"({"k":"h")")) << rows.first().toStdString();
    const QJsonObject last = QJsonDocument::fromJson(rows.last()).object();
    EXPECT_EQ(last.value(QStringLiteral("k")).toString(), QStringLiteral("e"));
    EXPECT_EQ(last.value(QStringLiteral("n")).toString(), QStringLiteral("app.terminate"));
    // A missing or non-numeric ms reads as -1 and fails, while a shutdown of 0 ms still passes.
    EXPECT_GE(last.value(QStringLiteral("a")).toObject().value(QStringLiteral("ms")).toInteger(-1), 0) << rows.last().toStdString();
}

TEST(AppBinary, SecondStartHandsFocusToTheFirstAndExits)
{
    QProcess first;
    first.setProcessEnvironment(verboseDevEnvironment());
    first.start(appPath(), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    QByteArray firstErr;
    // The second start must wait for this line, or the two processes could compete to be the
    // first. The bytes C2 B7 are the middle dot in UTF-8, and the space after them also ends the
    // hex escape.
    ASSERT_TRUE(waitForStandardError(first, firstErr, " \xC2\xB7 data ")) << firstErr.toStdString();

    QProcess second;
    second.setProcessEnvironment(verboseDevEnvironment());
    second.start(appPath(), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardError().contains(" \xC2\xB7 data ")); // left before starting up

    // The second process has already exited, so this message in the first one's output shows that
    // the request was passed on.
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
    // The private folder starts empty, so exactly one file means one sink was opened, with the
    // flavour at the start of its name.
    ASSERT_EQ(files.size(), 1);
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitCode(), 0);

    // The last drain at exit writes what the 2 s timer had not yet: at least the header,
    // and only whole JSON lines.
    QFile file(QDir(perf.path()).filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // A file that ends in a line break splits into its lines plus an empty last piece, so one
    // whole line gives a size of 2.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.last().isEmpty()) << "the file ends with a whole line";
    // Stops before the empty last piece, which is not JSON.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(QJsonDocument::fromJson(lines[i]).isObject()) << lines[i].toStdString();
}

// The launcher entries are valid, and a link to the dev scheme opened the desktop's way, with
// the dev entry as its handler, reaches the dev instance already running; a link of another
// kind leaves it alone.
TEST(AppBinary, ALinkToTheDevSchemeRaisesTheRunningDevInstance)
{
    const QString resources = QStringLiteral(QV_SOURCE_DIR "/src/resources/");
    const QStringList entries{QStringLiteral("quorvantel-one.desktop"), QStringLiteral("quorvantel-one-dev.desktop"),
                              QStringLiteral("quorvantel-one-performance.desktop")};
    for (const QString& entry : entries) {
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {resources + entry});
        // If the tool is not installed the wait fails too, hence the hint in the message.
        ASSERT_TRUE(validate.waitForFinished(20000)) << "desktop-file-validate: run scripts/setup.sh";
        EXPECT_EQ(validate.exitCode(), 0) << entry.toStdString() << validate.readAll().toStdString();
    }

    // The dev entry installed in a private data folder, calling this build's binary.
    QTemporaryDir xdg;
    ASSERT_TRUE(QDir(xdg.path()).mkpath(QStringLiteral("data/applications")));
    ASSERT_TRUE(QDir(xdg.path()).mkpath(QStringLiteral("config")));
    QFile source(resources + QStringLiteral("quorvantel-one-dev.desktop"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray entry = source.readAll();
    // A bare program name would be looked up on the PATH and might start another installed copy.
    // The match includes the spaces and %u, so other mentions of the name in the entry stay as
    // they are.
    entry.replace(" quorvantel-one %u", " " + appPath().toUtf8() + " %u");
    QFile installed(xdg.filePath(QStringLiteral("data/applications/quorvantel-one-dev.desktop")));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.write(entry);
    // Closing writes the buffered text to disk, where the opener, a separate process, can read it.
    installed.close();
    QFile defaults(xdg.filePath(QStringLiteral("config/mimeapps.list")));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    // Names the installed entry as the default handler for links of the dev scheme.
    defaults.write("[Default Applications]\nx-scheme-handler/quorvantel-one-dev=quorvantel-one-dev.desktop\n");
    defaults.close();

    QProcessEnvironment env = verboseDevEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), xdg.filePath(QStringLiteral("data")));
    // The system-wide folders are replaced as well, so that no handler installed on the machine
    // can be chosen.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), xdg.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), xdg.filePath(QStringLiteral("config")));
    // The opener uses such variables to pick a desktop's own tool or a preset browser; without
    // them it takes its generic way, which follows the default set above.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "BROWSER", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));

    QProcess first;
    // The opener gets the same data and config folders as this instance, so the process started
    // for a link can find the one already running.
    first.setProcessEnvironment(env);
    first.start(appPath(), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    QByteArray firstErr;
    ASSERT_TRUE(waitForStandardError(first, firstErr, " \xC2\xB7 data ")) << firstErr.toStdString();

    // The opener only looks for a handler when it believes a display exists; the app itself
    // draws off screen.
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    const auto open = [&](const QString& url) {
        QProcess opener;
        opener.setProcessEnvironment(env);
        opener.start(QStringLiteral("xdg-open"), {url});
        EXPECT_TRUE(opener.waitForFinished(20000));
        return opener.exitCode();
    };
    // The link to be ignored goes first. Once the focus message has arrived, the earlier link has
    // had its turn, and a count of 1 shows that it was left out.
    EXPECT_EQ(open(QStringLiteral("quorvantel-one-dev://elsewhere")), 0);
    EXPECT_EQ(open(QStringLiteral("quorvantel-one-dev://focus")), 0);
    EXPECT_TRUE(waitForStandardError(first, firstErr, "external event: focus")) << firstErr.toStdString();
    EXPECT_EQ(firstErr.count("external event"), 1) << "the other link was not handed on";
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
}
