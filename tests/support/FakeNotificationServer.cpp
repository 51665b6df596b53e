// A stand-in for the desktop's notification server, run as its own process on a private
// session bus. It owns org.freedesktop.Notifications, numbers banners from 1, and takes
// orders on a control name: how to answer Notify (at once, late, with an error, never),
// which banner to click or close, and the list of every call it received.
#include "support/NotificationServerProcess.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

class Server : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QJsonArray calls;
    QString notifyMode = QStringLiteral("answer");
    int delayMs = 0;
    uint nextID = 1;

public slots:
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesID, const QString& appIcon, const QString& summary,
                             const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        const uint id = nextID++;
        calls.append(QJsonObject{
            {"method", "Notify"},
            {"appName", appName},
            {"replacesID", qint64(replacesID)},
            {"appIcon", appIcon},
            {"summary", summary},
            {"body", body},
            {"actions", QJsonArray::fromStringList(actions)},
            {"hints", QJsonObject::fromVariantMap(hints)},
            {"expireTimeout", expireTimeout},
            {"id", qint64(id)},
        });
        if (notifyMode == u"fail") {
            sendErrorReply(QStringLiteral("org.freedesktop.Notifications.Error.Refused"), QStringLiteral("refused by the test"));
            return 0;
        }
        if (notifyMode == u"silent") {
            setDelayedReply(true);
            return 0;
        }
        if (notifyMode == u"delay") {
            setDelayedReply(true);
            const QDBusMessage reply = message().createReply(QVariant::fromValue(id));
            QDBusConnection bus = connection();
            QTimer::singleShot(delayMs, this, [bus, reply]() mutable { bus.send(reply); });
            return 0;
        }
        return id;
    }
    Q_SCRIPTABLE void CloseNotification(uint id)
    {
        calls.append(QJsonObject{{"method", "CloseNotification"}, {"id", qint64(id)}});
        emit NotificationClosed(id, 3);
    }
    Q_SCRIPTABLE QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("stand-in");
    }

signals:
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString& actionKey);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
    Q_SCRIPTABLE void ActivationToken(uint id, const QString& token);
};

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.quorvantel.one.test.NotificationServerControl")
public:
    explicit Control(Server* server) : m_server(server) {}

public slots:
    Q_SCRIPTABLE QString Calls() { return QString::fromUtf8(QJsonDocument(m_server->calls).toJson(QJsonDocument::Compact)); }
    Q_SCRIPTABLE void SetNotifyMode(const QString& mode, int delayMs)
    {
        m_server->notifyMode = mode;
        m_server->delayMs = delayMs;
    }
    Q_SCRIPTABLE void Click(uint id, const QString& activationToken)
    {
        if (!activationToken.isEmpty())
            emit m_server->ActivationToken(id, activationToken);
        emit m_server->ActionInvoked(id, QStringLiteral("default"));
        emit m_server->NotificationClosed(id, 2);
    }
    Q_SCRIPTABLE void Close(uint id, uint reason) { emit m_server->NotificationClosed(id, reason); }

private:
    Server* m_server;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    Server server;
    Control control(&server);
    const auto exports = QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, exports)
        || !bus.registerObject(QStringLiteral("/control"), &control, exports)
        || !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))
        || !bus.registerService(QString::fromLatin1(qv::test::NotificationServerProcess::kControlService))) {
        std::fprintf(stderr, "could not take the notification service's names\n");
        return 1;
    }
    return app.exec();
}

#include "FakeNotificationServer.moc"
