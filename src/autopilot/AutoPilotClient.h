#pragma once

#include "account/AuthEnvironment.h"
#include "autopilot/AutoPilotTypes.h"
#include "base/Expected.h"

#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace qv {

// How the controller reaches the decision service. Each call sends one request and calls
// `done` once, later, on the main thread, unless it was cancelled first through the
// operation it returns; a cancelled call may still answer, with a status-0 error.
class AutoPilotTurnService {
public:
    using Completion = std::function<void(Expected<AutoPilotDecision, AutoPilotClientError>)>;
    using Cancel = std::function<void()>;

    virtual ~AutoPilotTurnService() = default;
    virtual Cancel nextTurn(const AutoPilotTurnRequest& request, const QString& token,
                            const AuthEnvironment& environment, Completion done) = 0;
};

// The decision service's client: one POST to "autopilot/next" per turn, no state, no
// retries. Errors carry the sentence the user sees; the one log line (an answer that did not
// decode) names neither the body nor the token.
class AutoPilotClient final : public AutoPilotTurnService {
public:
    static constexpr std::chrono::seconds kTimeout{90};

    // Over the account's shared session unless given another.
    explicit AutoPilotClient(QNetworkAccessManager* session = nullptr,
                             std::chrono::milliseconds timeout = kTimeout);

    Cancel nextTurn(const AutoPilotTurnRequest& request, const QString& token, const AuthEnvironment& environment,
                    Completion done) override;

    QNetworkRequest buildRequest(const QString& token, const AuthEnvironment& environment) const;
    // What an answer means: the decision, or the error a status, an envelope or a body gives.
    static Expected<AutoPilotDecision, AutoPilotClientError> interpret(int status, const QByteArray& body);

private:
    QNetworkAccessManager* m_session;
    std::chrono::milliseconds m_timeout;
};

} // namespace qv
