// The fake streaming helper as a program of its own, started by the stand-in npx as
// "fake-serve-sim serve-sim <UDID>". Like the real one it serves on a loopback port, writes
// its state file into $TMPDIR/serve-sim once ready and ends on SIGTERM. The environment steers
// it: QVONE_FAKE_HELPER_DELAY_MS before the state file appears, QVONE_FAKE_HELPER_NO_STATE to
// never write one, QVONE_FAKE_HELPER_STATUS for the HTTP status. It records its pid in
// QVONE_TEST_HELPER_PIDS so that the test can end it, and gives up by itself after two minutes.
#include "FakeSimulatorHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString udid = args.value(2);
    qv::test::FakeSimulatorHelper helper;
    if (udid.isEmpty() || !helper.listen())
        return 2;
    if (qEnvironmentVariableIsSet("QVONE_FAKE_HELPER_STATUS"))
        helper.setStatus(qEnvironmentVariableIntValue("QVONE_FAKE_HELPER_STATUS"));
    const QByteArray pids = qgetenv("QVONE_TEST_HELPER_PIDS");
    if (!pids.isEmpty()) {
        QFile record(QString::fromLocal8Bit(pids));
        if (record.open(QIODevice::Append))
            record.write(QByteArray::number(qint64(::getpid())) + '\n');
    }
    const QString folder = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")) + QStringLiteral("/serve-sim");
    const auto writeState = [&] {
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/server-") + udid + QStringLiteral(".json");
        const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".part"));
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const QByteArray json = helper.stateJSON(udid, ::getpid());
        const bool written = ::write(fd, json.constData(), size_t(json.size())) == json.size();
        ::close(fd);
        if (written)
            ::rename(temporary.constData(), QFile::encodeName(path).constData());
    };
    if (!qEnvironmentVariableIsSet("QVONE_FAKE_HELPER_NO_STATE"))
        QTimer::singleShot(qEnvironmentVariableIntValue("QVONE_FAKE_HELPER_DELAY_MS"), &app, writeState);
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    return app.exec();
}
