#include "SingleInstance.h"

#include "telemetry/log/PerfCategory.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace qv {

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), m_path(std::move(socketPath)) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

QString SingleInstance::socketPathFor(const QString& runtimeFolder, const QString& flavorRawValue)
{
    return runtimeFolder + QStringLiteral("/instance-") + flavorRawValue + QStringLiteral(".sock");
}

bool SingleInstance::sendToRunningInstance(const QString& event, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray line = event.toUtf8().left(kMaxEventBytes - 1);
    line.replace('\n', ' ');
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::answers(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    // With access options set, QLocalServer binds in a temporary folder and renames the socket
    // into place, which would silently take the path from a running instance. So look first:
    // a live socket answers, a file left by a crashed run does not.
    {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(1000)) {
            m_error = QStringLiteral("another instance is running");
            return false;
        }
    }
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        m_error = m_server->errorString();
        qCWarning(Perf::logger(PerfCategory::app), "single instance: cannot listen: %s", qUtf8Printable(m_error));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never finishes its line is let go.
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() >= kMaxEventBytes)
                    socket->abort();
                return;
            }
            const QString event = QString::fromUtf8(socket->readLine(kMaxEventBytes)).trimmed();
            socket->disconnectFromServer();
            if (!event.isEmpty())
                emit externalEventReceived(event);
        });
    }
}

namespace {

// An argument the desktop hands us from a link: anything with a scheme and "://".
bool looksLikeAddress(const QString& argument)
{
    const qsizetype separator = argument.indexOf(QLatin1String("://"));
    return separator > 0 && QUrl(argument).isValid() && !QUrl(argument).scheme().isEmpty();
}

} // namespace

bool matchesFocusEvent(const QString& event, AppFlavor flavor)
{
    if (event == QLatin1String("focus"))
        return true;
    const QUrl url(event, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(flavor.urlScheme(), Qt::CaseInsensitive) == 0 &&
        url.host() == QLatin1String("focus") && url.userInfo().isEmpty() && url.port() == -1 &&
        (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery() && !url.hasFragment();
}

std::optional<QString> startupEvent(const QStringList& arguments, AppFlavor flavor)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!looksLikeAddress(argument))
            continue;
        if (matchesFocusEvent(argument, flavor))
            return argument;
        return std::nullopt;
    }
    return QStringLiteral("focus");
}

} // namespace qv
