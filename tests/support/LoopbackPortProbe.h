#pragma once

#include "support/EventLoopWait.h"

#include <QTcpSocket>

namespace qv::test {

// Whether a loopback port stops taking connections within five seconds.
inline bool refusesConnections(quint16 port)
{
    return waitFor([port] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return !socket.waitForConnected(500);
    }, 5000);
}

// Whether a loopback port takes a connection now.
inline bool acceptsConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(1000);
}

} // namespace qv::test
