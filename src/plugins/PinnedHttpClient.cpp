/*
 * Sends HTTP requests that must stay within a pinning policy, using a network thread of its own.
 * The client hands out an ID and queues each send or cancel to a worker, which owns the network
 * manager and the table of running calls. The worker checks the URL before sending and again at
 * each redirect, watches two timeouts and, if asked, passes the body on in pieces. A started call
 * ends through its finished signal, a cancel or the worker's destruction, and only the first of
 * these reports a result. Pieces and results are queued to the caller's context and dropped once
 * it is gone.
 */
#include "plugins/PinnedHttpClient.h"

#include "mcp/MCPHTTPClient.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <utility>

namespace qv {

namespace {

// A jar that keeps nothing and offers nothing: a plugin request never carries a cookie,
// whatever an earlier answer set.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

const QString kBadPolicyText = QStringLiteral("Quorvantel refused a plugin request without a valid pinning policy.");

// Leaves the body out, because reading it drains the reply. Without a status line the status is 0.
PinnedHttpResponse responseOf(QNetworkReply* reply)
{
    PinnedHttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.url = reply->url().toString(QUrl::FullyEncoded);
    for (const QNetworkReply::RawHeaderPair& pair : reply->rawHeaderPairs())
        response.headers.append({pair.first, pair.second});
    return response;
}

// A redirect's target as text the pinned check can read. An absolute location is taken as
// the server wrote it; a relative one is joined to the current URL's text without
// resolving it, so that dot segments stay visible to the check rather than being resolved
// away first.
QString redirectTarget(const QString& current, const QString& location)
{
    if (!QUrl(location).isRelative())
        return location;
    const qsizetype schemeEnd = current.indexOf(QLatin1String("://"));
    // A location that names a host but no scheme keeps the current scheme.
    if (location.startsWith(QLatin1String("//")))
        return current.left(qMax<qsizetype>(schemeEnd, 0)) + u':' + location;
    // The origin runs from the start through "://" up to the first slash, question mark or hash.
    // Text without "://" counts as origin as a whole.
    qsizetype originEnd = schemeEnd < 0 ? current.size() : schemeEnd + 3;
    while (originEnd < current.size() && current[originEnd] != u'/' && current[originEnd] != u'?' && current[originEnd] != u'#')
        ++originEnd;
    const QString origin = current.left(originEnd);
    if (location.startsWith(u'/'))
        return origin + location;
    // The path stops before the query or fragment, so a slash in there is not taken for a
    // directory: "/a/b?x=/y" has the directory "/a/".
    qsizetype pathEnd = originEnd;
    while (pathEnd < current.size() && current[pathEnd] != u'?' && current[pathEnd] != u'#')
        ++pathEnd;
    const QString path = current.mid(originEnd, pathEnd - originEnd);
    const QString directory = path.left(path.lastIndexOf(u'/') + 1);
    // From the path "/a/b", the location "../c" gives "/a/../c" with its dots intact. A URL
    // without a path gets the missing slash.
    return origin + (directory.isEmpty() ? QStringLiteral("/") : directory) + location;
}

} // namespace

QByteArray PinnedHttpResponse::header(const QByteArray& name) const { return findMCPHTTPHeader(headers, name); }

PluginGatewayError PinnedHttpFailure::gatewayError() const
{
    // Only a denial keeps its kind; a timeout and a failed transfer both become "unavailable",
    // told apart by their message.
    return kind == Kind::denied ? PluginGatewayError::denied(message) : PluginGatewayError::unavailable(message);
}

// Lives on the client's network thread; every member is touched there only.
class PinnedHttpWorker : public QObject {
public:
    explicit PinnedHttpWorker(PinnedHttpConfiguration configuration)
        : m_configuration(std::move(configuration))
    {
    }

    ~PinnedHttpWorker() override
    {
        // Nothing is reported once the client is gone.
        for (Call* call : std::as_const(m_calls)) {
            // abort() emits finished at once. Were it still connected, onFinished() would remove
            // the call from the table under this loop and delete it a first time.
            call->reply->disconnect(this);
            call->reply->abort();
            // No timer is emitting here, and this thread's loop is about to end.
            delete std::exchange(call->transferTimer, nullptr);
            delete std::exchange(call->overallTimer, nullptr);
            // Both timers are null by now, so the call's destructor has nothing left to release.
            delete call;
        }
    }

    void run(quint64 id, Expected<PluginPinnedHTTP::Policy, QString> policy, PinnedHttpRequest request,
             QPointer<QObject> context, PinnedHttpClient::Completion done);
    void cancel(quint64 id);

private:
    // One request from run() until its end. The table holds it until onFinished(), cancel() or the
    // worker's destructor deletes it, and the signal handlers keep plain pointers to it.
    struct Call {
        quint64 id = 0;
        PluginPinnedHTTP::Policy policy;
        QString currentURL; // the text of the URL the latest hop went to
        QNetworkReply* reply = nullptr;
        // Heap timers, released later: a timeout aborts the reply, and the abort finishes
        // the call while the timer is still emitting.
        QTimer* transferTimer = new QTimer;
        QTimer* overallTimer = new QTimer;
        // Set when a hop is refused. The call then ends with this redirect answer as its result,
        // not with a failure.
        std::optional<PinnedHttpResponse> refusedRedirect;
        ~Call()
        {
            for (QTimer* timer : {transferTimer, overallTimer}) {
                if (timer) {
                    // Stopped at once, because the timeout handler would otherwise run with a call
                    // that no longer exists.
                    timer->stop();
                    timer->deleteLater();
                }
            }
        }
        bool timedOut = false;
        // Lets an empty piece through once, to bring the status and headers, and holds back later
        // empty ones.
        bool headSent = false;
        std::function<void(const PinnedHttpResponse&)> onBodyPiece;
        QPointer<QObject> context;
        PinnedHttpClient::Completion done;
    };

    QNetworkAccessManager& manager();
    void onRedirected(Call* call);
    void onFinished(Call* call);
    void passPiece(Call* call);
    static void deliver(const QPointer<QObject>& context, const PinnedHttpClient::Completion& done,
                        PinnedHttpResult result);

    PinnedHttpConfiguration m_configuration;
    QNetworkAccessManager* m_manager = nullptr;
    QHash<quint64, Call*> m_calls;
};

// Created on first use and not in the constructor: run() is the caller, so the manager is born on
// the network thread, where it has to live.
QNetworkAccessManager& PinnedHttpWorker::manager()
{
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        m_manager->setCookieJar(new NoCookieJar(m_manager));
        // Makes each redirect wait until redirectAllowed() is emitted, which gives onRedirected()
        // the chance to check the hop first.
        m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
        if (m_configuration.proxy)
            m_manager->setProxy(*m_configuration.proxy);
    }
    return *m_manager;
}

void PinnedHttpWorker::deliver(const QPointer<QObject>& context, const PinnedHttpClient::Completion& done,
                               PinnedHttpResult result)
{
    if (!context)
        return;
    // Qt discards the queued call if the context is destroyed before it runs. The lambda is
    // mutable so that the result can be moved out.
    QMetaObject::invokeMethod(
        context.data(), [done, result = std::move(result)]() mutable { done(std::move(result)); },
        Qt::QueuedConnection);
}

void PinnedHttpWorker::run(quint64 id, Expected<PluginPinnedHTTP::Policy, QString> policy,
                           PinnedHttpRequest request, QPointer<QObject> context,
                           PinnedHttpClient::Completion done)
{
    // A refusal travels the same queued way as an answer. The call never enters the table, so a
    // later cancel finds nothing.
    if (!policy)
        return deliver(context, done, unexpected(PinnedHttpFailure{PinnedHttpFailure::Kind::denied, kBadPolicyText}));
    if (const auto refusal = PluginPinnedHTTP::validate(request.url, *policy))
        return deliver(context, done,
                       unexpected(PinnedHttpFailure{PinnedHttpFailure::Kind::denied, refusal->description()}));

    // Strict mode keeps QUrl from repairing the text, so that what is requested is what was
    // checked above.
    QNetworkRequest networkRequest(QUrl(request.url, QUrl::StrictMode));
    for (const auto& [name, value] : std::as_const(request.headers)) {
        // The marker brings the policy to this client and is not sent to the server.
        if (name.compare(PluginPinnedHTTP::kMarkerHeader, Qt::CaseInsensitive) != 0)
            networkRequest.setRawHeader(name, value);
    }
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // The answer must come from the network, and nothing of it is kept in a cache.
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!m_configuration.extraCACertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Added to the default certificates, not put in their place.
        tls.addCaCertificates(m_configuration.extraCACertificates);
        networkRequest.setSslConfiguration(tls);
    }

    auto* call = new Call;
    call->id = id;
    call->policy = std::move(*policy);
    call->currentURL = request.url;
    call->context = context;
    call->done = std::move(done);
    call->onBodyPiece = std::move(request.onBodyPiece);
    call->reply = manager().sendCustomRequest(networkRequest, request.method, request.body);
    m_calls.insert(id, call);

    auto timeOut = [call] {
        // The flag must be set before abort(), which runs onFinished() at once. After abort() the
        // call is deleted and must not be touched.
        call->timedOut = true;
        call->reply->abort();
    };
    call->transferTimer->setSingleShot(true);
    call->transferTimer->setInterval(m_configuration.transferTimeout);
    QObject::connect(call->transferTimer, &QTimer::timeout, this, timeOut);
    call->overallTimer->setSingleShot(true);
    QObject::connect(call->overallTimer, &QTimer::timeout, this, timeOut);
    call->transferTimer->start();
    // Unlike the transfer timer, this one is not restarted by progress, so a server that keeps
    // trickling bytes still runs out of time. Redirects count towards the same total.
    call->overallTimer->start(m_configuration.overallTimeout);

    QNetworkReply* reply = call->reply;
    auto progressed = [call] { call->transferTimer->start(); };
    QObject::connect(reply, &QNetworkReply::downloadProgress, this, progressed);
    QObject::connect(reply, &QNetworkReply::uploadProgress, this, progressed);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, progressed);
    QObject::connect(reply, &QNetworkReply::redirected, this, [this, call] { onRedirected(call); });
    if (call->onBodyPiece) {
        // Passes the head on before the first body bytes arrive, so the receiver can learn the
        // status early.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this, call] { passPiece(call); });
        QObject::connect(reply, &QNetworkReply::readyRead, this, [this, call] { passPiece(call); });
    }
    QObject::connect(reply, &QNetworkReply::finished, this, [this, call] { onFinished(call); });
}

// An allowed hop goes on with the same reply object, so its signals and timers stay in force.
void PinnedHttpWorker::onRedirected(Call* call)
{
    call->transferTimer->start();
    // Read from the raw header and not from the signal's URL, which Qt has already resolved.
    const QString hop = redirectTarget(call->currentURL, QString::fromUtf8(call->reply->rawHeader("Location")));
    if (!PluginPinnedHTTP::validate(hop, call->policy)) {
        // The next relative location is joined to this hop, not to the first URL.
        call->currentURL = hop;
        emit call->reply->redirectAllowed();
        return;
    }
    // Status, headers and body are saved before abort(), because that call runs onFinished(),
    // which hands them out and deletes the call.
    PinnedHttpResponse response = responseOf(call->reply);
    response.body = call->reply->readAll();
    call->refusedRedirect = std::move(response);
    call->reply->abort();
}

// Runs on new headers, on new data and once more at the end. Reading drains the reply, so no byte
// is passed twice.
void PinnedHttpWorker::passPiece(Call* call)
{
    const QVariant status = call->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect's own head and body are not the answer.
    if (!status.isValid() || (status.toInt() >= 300 && status.toInt() < 400))
        return;
    PinnedHttpResponse piece = responseOf(call->reply);
    piece.body = call->reply->readAll();
    // If the head comes first, then 10 bytes, then the end, the receiver gets two pieces: an empty
    // one and one of 10 bytes.
    if (piece.body.isEmpty() && call->headSent)
        return;
    call->headSent = true;
    if (!call->context)
        return;
    QMetaObject::invokeMethod(
        call->context.data(), [pass = call->onBodyPiece, piece = std::move(piece)] { pass(piece); }, Qt::QueuedConnection);
}

void PinnedHttpWorker::onFinished(Call* call)
{
    // Whatever is still unread goes out first. Pieces and the completion are queued to the same
    // context, so the completion arrives after the last piece.
    if (call->onBodyPiece && !call->refusedRedirect && !call->timedOut)
        passPiece(call);
    m_calls.remove(call->id);
    QNetworkReply* reply = call->reply;
    PinnedHttpResult result = unexpected(PinnedHttpFailure{});
    // The order matters: an aborted reply may already have a status, so the refused redirect and
    // the timeout are tested before it. Otherwise a timeout in the middle of a body would pass as
    // an answer.
    if (call->refusedRedirect) {
        result = std::move(*call->refusedRedirect);
    } else if (call->timedOut) {
        result = unexpected(PinnedHttpFailure{PinnedHttpFailure::Kind::timedOut,
                                              QStringLiteral("The plugin request timed out.")});
    } else if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        // An answer with a status is a result even if that status is 404 or 500; judging it is
        // left to the caller.
        PinnedHttpResponse response = responseOf(reply);
        response.body = reply->readAll();
        result = std::move(response);
    } else {
        result = unexpected(PinnedHttpFailure{PinnedHttpFailure::Kind::transfer, reply->errorString()});
    }
    deliver(call->context, call->done, std::move(result));
    // Released later because this runs inside the reply's own finished signal.
    reply->deleteLater();
    delete call;
}

void PinnedHttpWorker::cancel(quint64 id)
{
    // An ID that is unknown, refused or already finished changes nothing. For a running call the
    // completion is not invoked, though pieces already queued may still arrive.
    Call* call = m_calls.take(id);
    if (!call)
        return;
    // Must come before abort(), whose finished signal would otherwise let onFinished() delete the
    // call as well.
    call->reply->disconnect(this);
    call->reply->abort();
    call->reply->deleteLater();
    delete call;
}

PinnedHttpClient::PinnedHttpClient(PinnedHttpConfiguration configuration, QObject* parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_worker(new PinnedHttpWorker(std::move(configuration)))
{
    m_thread->setObjectName(QStringLiteral("ai.quorvantel.one.plugin-http"));
    // Possible only because the worker has no parent; Qt refuses to move an object that has one.
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

PinnedHttpClient::~PinnedHttpClient()
{
    // The worker is deleted on its own thread, where its timers and replies live, and this needs
    // the event loop still running, hence before quit(). The blocking wait would deadlock if the
    // client were destroyed on the network thread itself.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

quint64 PinnedHttpClient::send(const PluginPinnedHTTP::Policy& policy, PinnedHttpRequest request, QObject* context,
                               Completion done)
{
    return start(policy, std::move(request), context, std::move(done));
}

quint64 PinnedHttpClient::sendMarked(PinnedHttpRequest request, QObject* context, Completion done)
{
    // Starts out as an error, so a request without a marker reaches run() without a policy and is
    // refused there.
    Expected<PluginPinnedHTTP::Policy, QString> policy = unexpected(QStringLiteral("the request carries no policy"));
    for (const auto& [name, value] : std::as_const(request.headers)) {
        if (name.compare(PluginPinnedHTTP::kMarkerHeader, Qt::CaseInsensitive) == 0) {
            // The first marker decides, and one that cannot be decoded leaves an error in place of
            // the policy.
            policy = PluginPinnedHTTP::decodeMarker(value);
            break;
        }
    }
    return start(std::move(policy), std::move(request), context, std::move(done));
}

quint64 PinnedHttpClient::start(Expected<PluginPinnedHTTP::Policy, QString> policy, PinnedHttpRequest request,
                                QObject* context, Completion done)
{
    // The ID is returned before the worker has looked at the request, so even a refusal comes
    // later through `done`.
    const quint64 id = m_nextID++;
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, id, policy = std::move(policy), request = std::move(request),
         context = QPointer<QObject>(context), done = std::move(done)]() mutable {
            worker->run(id, std::move(policy), std::move(request), context, std::move(done));
        },
        Qt::QueuedConnection);
    return id;
}

void PinnedHttpClient::cancel(quint64 requestID)
{
    // Queued behind an earlier send() from the same thread, so a cancel that follows at once still
    // finds its call.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, requestID] { worker->cancel(requestID); },
                              Qt::QueuedConnection);
}

} // namespace qv
