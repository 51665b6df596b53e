#include "ChatWorkerThread.h"

#include <QNetworkAccessManager>
#include <QThread>

namespace qv {

ChatWorkerThread::ChatWorkerThread(const QString& name)
    : m_thread(new QThread)
    , m_worker(new QObject)
{
    m_thread->setObjectName(name);
    m_worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

ChatWorkerThread::~ChatWorkerThread()
{
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void ChatWorkerThread::run(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_worker, std::move(work));
}

QNetworkAccessManager* ChatWorkerThread::network()
{
    Q_ASSERT(QThread::currentThread() == m_thread);
    if (!m_network)
        m_network = new QNetworkAccessManager(m_worker);
    return m_network;
}

} // namespace qv
