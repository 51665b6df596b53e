#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

namespace qv::test {

// Puts a fake service's object on the session bus under a well-known name, on a connection of
// its own as a separate process would be, and takes it off again when it goes. Meant for
// tests on a private bus (qv_add_test ... DBUS); the object must outlive this value.
class BusService {
public:
    BusService(const QString& connectionName, const QString& service, const QString& path, QObject* object)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)), m_service(service), m_path(path)
    {
        EXPECT_TRUE(m_bus.registerObject(path, object, QDBusConnection::ExportScriptableSlots));
        EXPECT_TRUE(m_bus.registerService(service));
    }
    ~BusService()
    {
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(m_path);
    }
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    QDBusConnection& bus() { return m_bus; }

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
};

} // namespace qv::test
