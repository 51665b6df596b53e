#include "WebSurfaceReadiness.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <time.h>

namespace qv {

namespace {

// One manager for every wait on this thread, like a shared URL session.
QNetworkAccessManager& networkAccess()
{
    static thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setProxy(QNetworkProxy::NoProxy);
    }
    return *manager;
}

bool hasHttpStatus(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

} // namespace

WebSurfaceReadiness::Clock WebSurfaceReadiness::Clock::continuous()
{
    return Clock{&WebSurfaceReadiness::continuousNow, continuousSleep()};
}

std::chrono::nanoseconds WebSurfaceReadiness::continuousNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

QUrl WebSurfaceReadiness::localURL(int port)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

WebSurfaceReadiness::WebSurfaceReadiness(const QUrl& url, std::chrono::nanoseconds deadline,
                                         std::chrono::milliseconds interval, std::function<void()> onReady,
                                         std::function<void()> onTimeout, Clock clock, QObject* parent)
    : QObject(parent), m_url(url), m_deadline(deadline), m_interval(interval), m_onReady(std::move(onReady)),
      m_onTimeout(std::move(onTimeout)), m_clock(std::move(clock))
{
}

WebSurfaceReadiness::~WebSurfaceReadiness()
{
    cancel();
}

void WebSurfaceReadiness::start()
{
    if (m_polling)
        return;
    m_polling = true;
    attempt();
}

void WebSurfaceReadiness::cancel()
{
    stop(true);
}

void WebSurfaceReadiness::stop(bool abortRequest)
{
    m_polling = false;
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this);
        // An answered request is left to finish by itself: aborting one whose status is in
        // has Qt report a second error.
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        if (abortRequest && !reply->isFinished())
            reply->abort();
        if (reply->isFinished())
            reply->deleteLater();
    }
    if (auto cancelSleep = std::move(m_cancelSleep)) {
        m_cancelSleep = nullptr;
        cancelSleep();
    }
}

void WebSurfaceReadiness::attempt()
{
    m_cancelSleep = nullptr;
    if (!m_polling)
        return;
    QNetworkRequest request(m_url);
    request.setTransferTimeout(int(kAttemptTimeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply* reply = networkAccess().get(request);
    m_reply = reply;
    // The status line is enough: a server that sends it and then stalls is up.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply == m_reply && hasHttpStatus(reply))
            finish(m_onReady);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply != m_reply)
            return;
        if (hasHttpStatus(reply)) {
            finish(m_onReady);
            return;
        }
        m_reply = nullptr;
        reply->deleteLater();
        attemptFailed();
    });
}

void WebSurfaceReadiness::attemptFailed()
{
    if (!m_polling)
        return;
    if (m_clock.now() >= m_deadline) {
        finish(m_onTimeout);
        return;
    }
    QPointer<WebSurfaceReadiness> self(this);
    m_cancelSleep = m_clock.sleep(m_interval, [self] {
        if (self)
            self->attempt();
    });
}

void WebSurfaceReadiness::finish(const std::function<void()>& callback)
{
    stop(false);
    // Posted, so the owner may drop this object from inside its callback.
    if (callback)
        QMetaObject::invokeMethod(QCoreApplication::instance(), callback, Qt::QueuedConnection);
}

} // namespace qv
