#include "PluginLoopbackHTTPServer.h"

#include "LoopbackTCPListener.h"
#include "telemetry/log/PerfCategory.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <optional>

#include <pthread.h>

namespace qv {

namespace {
constexpr int kListenBacklog = 512;
} // namespace

PluginLoopbackHTTPServer::PluginLoopbackHTTPServer(PluginHTTPHandler handler, LoopbackConnectionLimits limits,
                                                   QByteArray label)
    : m_handler(std::move(handler)), m_limits(limits), m_label(std::move(label))
{
    m_thread.setObjectName(QString::fromLatin1(m_label));
}

PluginLoopbackHTTPServer::~PluginLoopbackHTTPServer()
{
    if (!m_thread.isRunning())
        return;
    // The thread deletes the listener, and with it every connection, as it finishes.
    if (m_listener)
        m_listener->deleteLater();
    m_thread.quit();
    m_thread.wait();
}

Expected<quint16, PluginHTTPServerError> PluginLoopbackHTTPServer::start()
{
    std::lock_guard guard(m_startLock);
    if (m_started)
        return unexpected(PluginHTTPServerError{PluginHTTPServerError::Kind::alreadyStarted,
                                                QStringLiteral("The loopback server was already started.")});
    m_started = true;
    // Without it the thread's event loop would not run and nothing would ever be accepted.
    if (!QCoreApplication::instance())
        return unexpected(PluginHTTPServerError{PluginHTTPServerError::Kind::listenFailed,
                                                QStringLiteral("The loopback server needs the application object.")});

    m_thread.start();
    auto* listener = new LoopbackTCPListener(m_handler, m_limits);
    listener->moveToThread(&m_thread);

    std::optional<PluginHTTPServerError> failure;
    QMetaObject::invokeMethod(
        listener,
        [&] {
            // Linux keeps 15 bytes of a thread's name: the label's last part says the most,
            // as it does for the serial queues.
            const QByteArray& label = m_label;
            pthread_setname_np(pthread_self(), label.mid(label.lastIndexOf('.') + 1).left(15).constData());
            // Room for a burst of connections while the thread is busy: a full queue drops
            // new ones, and their clients retry only a second later.
            listener->setListenBacklogSize(kListenBacklog);
            if (!listener->listen(QHostAddress::LocalHost, 0)) {
                failure = PluginHTTPServerError{PluginHTTPServerError::Kind::listenFailed, listener->errorString()};
            } else if (listener->serverPort() == 0) {
                failure = PluginHTTPServerError{PluginHTTPServerError::Kind::noPort,
                                                QStringLiteral("The system gave the loopback server no port.")};
            }
            if (failure)
                listener->deleteLater();
            else
                m_port.store(listener->serverPort());
        },
        Qt::BlockingQueuedConnection);

    if (failure) {
        qCWarning(Perf::logger(PerfCategory::net)) << "loopback server could not listen:" << failure->message;
        return unexpected(std::move(*failure));
    }
    m_listener = listener;
    return m_port.load();
}

} // namespace qv
