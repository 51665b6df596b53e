#pragma once

#include "base/Expected.h"
#include "plugins/PluginGatewayError.h"
#include "plugins/PluginPinnedHTTP.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace qv {

using PinnedHttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct PinnedHttpRequest {
    QByteArray method = "GET";
    // The URL text as the caller built it: the pinned check reads exactly this text.
    QString url;
    PinnedHttpHeaders headers;
    QByteArray body;
    // When set, the answer's body is handed over as it arrives rather than kept: every piece
    // comes here with the status and headers, in order and before the completion, whose
    // response then has an empty body. The first call, as soon as the head is read, may
    // carry no bytes.
    std::function<void(const struct PinnedHttpResponse& piece)> onBodyPiece = {};
};

struct PinnedHttpResponse {
    int status = 0;
    PinnedHttpHeaders headers;
    QByteArray body;
    // The URL the answer came from, after any redirects followed; empty when unknown.
    QString url = {};

    QByteArray header(const QByteArray& name) const;
};

// Why a pinned request produced no response.
struct PinnedHttpFailure {
    enum class Kind {
        denied, // the URL (or the policy's marker) was refused before anything was sent
        transfer, // the connection or TLS failed
        timedOut, // no progress for the transfer timeout, or the whole request took too long
        cancelled, // only seen by callers that cancel and still want to know
    };
    Kind kind = Kind::transfer;
    QString message;

    // What plugin code hands on: a refusal keeps its text, anything else is unavailable.
    PluginGatewayError gatewayError() const;
};

using PinnedHttpResult = Expected<PinnedHttpResponse, PinnedHttpFailure>;

struct PinnedHttpConfiguration {
    // No byte moved for this long ends the request.
    std::chrono::milliseconds transferTimeout{30000};
    // The whole request, redirects included, ends after this long.
    std::chrono::milliseconds overallTimeout{60000};
    // Certificate authorities trusted besides the system's store (tests only add their own).
    QList<QSslCertificate> extraCACertificates;
    // Tests route requests through a local proxy of their own; none: the application's.
    std::optional<QNetworkProxy> proxy = std::nullopt;
};

class PinnedHttpWorker;

// The HTTP client of plugin code. Its requests run on a network thread of their own, store
// and send no cookies, use no cache, and follow a redirect only when the new URL passes the
// same pinned check; a refused redirect comes back as the 3xx response itself. The marker
// header never leaves the machine.
//
// Results come back on the thread of the context object given with the request; a request
// whose context is gone, or that was cancelled, reports nothing.
class PinnedHttpClient : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(PinnedHttpResult)>;

    explicit PinnedHttpClient(PinnedHttpConfiguration configuration = {}, QObject* parent = nullptr);
    ~PinnedHttpClient() override;

    // Sends under `policy`; a marker the request carries is removed unread.
    quint64 send(const PluginPinnedHTTP::Policy& policy, PinnedHttpRequest request, QObject* context, Completion done);
    // Sends under the policy the request's marker header carries. A request without one,
    // with "invalid" or with a marker that does not decode, fails as denied before any I/O.
    quint64 sendMarked(PinnedHttpRequest request, QObject* context, Completion done);
    // Ends a running request; its completion is never called.
    void cancel(quint64 requestID);

private:
    quint64 start(Expected<PluginPinnedHTTP::Policy, QString> policy, PinnedHttpRequest request, QObject* context,
                  Completion done);

    QThread* m_thread = nullptr;
    PinnedHttpWorker* m_worker = nullptr;
    std::atomic<quint64> m_nextID{1};
};

} // namespace qv
