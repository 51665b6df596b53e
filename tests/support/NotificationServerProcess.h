#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <memory>

namespace qv::test {

// Runs the stand-in notification server (FakeNotificationServer.cpp) as a process of its own
// on the test's private session bus, and gives it orders. Tests using it run with DBUS.
class NotificationServerProcess {
public:
    static constexpr const char* kControlService = "ai.quorvantel.one.test.NotificationServer";

    ~NotificationServerProcess() { stop(); }

    // Starts the server and waits until it owns its names.
    bool start()
    {
        stop();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QStringLiteral(QV_FAKE_NOTIFICATION_SERVER), {});
        return m_process->waitForStarted(5000)
               && QTest::qWaitFor([] { return owner(QString::fromLatin1(kControlService)).size() > 0; }, 10000);
    }

    // Ends the server and waits until its names are free.
    void stop()
    {
        if (!m_process)
            return;
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
        QTest::qWaitFor([] { return owner(QStringLiteral("org.freedesktop.Notifications")).isEmpty(); }, 10000);
    }

    // Every call the server received, oldest first, as {"method": ..., arguments by name}.
    QList<QJsonObject> calls() const
    {
        QList<QJsonObject> out;
        const QDBusMessage reply = control("Calls", {});
        for (const QJsonValue& v : QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array())
            out.append(v.toObject());
        return out;
    }
    QList<QJsonObject> calls(const QString& method) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& c : calls())
            if (c.value(QStringLiteral("method")).toString() == method)
                out.append(c);
        return out;
    }

    // "answer" at once, "delay" by `delayMs`, "fail" with an error, or stay "silent".
    void setNotifyMode(const QString& mode, int delayMs = 0) const { control("SetNotifyMode", {mode, delayMs}); }
    // The user clicks the banner's body: an activation token when given, then the action and
    // the close that follows it.
    void click(uint id, const QString& activationToken = {}) const { control("Click", {id, activationToken}); }
    void close(uint id, uint reason) const { control("Close", {id, reason}); }

    static QString owner(const QString& name)
    {
        const auto reply = QDBusConnection::sessionBus().interface()->serviceOwner(name);
        return reply.isValid() ? reply.value() : QString();
    }

private:
    static QDBusMessage control(const char* method, const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kControlService), QStringLiteral("/control"),
                                                           QStringLiteral("ai.quorvantel.one.test.NotificationServerControl"),
                                                           QString::fromLatin1(method));
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    }

    std::unique_ptr<QProcess> m_process;
};

} // namespace qv::test
