#pragma once

#include "account/AuthEnvironment.h"
#include "base/Expected.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

class QNetworkAccessManager;

namespace qv {

struct RemoteAgentDraft {
    QString name;
    QString description;
    QString systemPrompt;
    bool operator==(const RemoteAgentDraft&) const = default;
};

// An agent the service made for a committed draft.
struct RemoteAgent {
    QString id;
    QString name;
    std::optional<QString> description;
    QString systemPrompt;
    bool operator==(const RemoteAgent&) const = default;
};

struct AgentAICreateData {
    RemoteAgentDraft draft;
    std::optional<RemoteAgent> agent;
    bool operator==(const AgentAICreateData&) const = default;
};

struct AgentAICreateResponse {
    bool success = false;
    AgentAICreateData data;
    bool operator==(const AgentAICreateResponse&) const = default;

    // Keys not listed are ignored; a missing or mistyped required one gives the reason.
    static Expected<AgentAICreateResponse, QString> fromJSON(const QByteArray& body);
};

class AgentAIClientError {
public:
    enum class Kind { http, notSignedIn, rateLimited, busy, unreadable };

    Kind kind = Kind::http;
    int status = 0; // `http` only; 0 when no answer came
    std::optional<QString> detail;

    static AgentAIClientError http(int status, std::optional<QString> detail = std::nullopt)
    {
        return {Kind::http, status, std::move(detail)};
    }
    static AgentAIClientError of(Kind kind) { return {kind, 0, std::nullopt}; }

    QString message() const;
    bool operator==(const AgentAIClientError&) const = default;
};

// The two calls to the service's agent drafting, for a signed-in user. Each sends one
// request on the given session (the account's shared one in the app) and calls `done` once,
// later, on the session's thread; nothing is retried and nothing is kept.
namespace AgentAIClient {

template <class T>
using Completion = std::function<void(Expected<T, AgentAIClientError>)>;

inline constexpr std::chrono::seconds kTimeout{90};

void createAgent(const QString& prompt, const std::optional<QString>& projectId, bool commit,
                 const QString& accessToken, const AuthEnvironment& environment, QNetworkAccessManager* session,
                 Completion<AgentAICreateData> done);
// A 404 counts as done: the agent is gone either way. An id that is not one path segment's
// worth ("", ".", "..") is refused without a request.
void deleteAgent(const QString& agentId, const QString& accessToken, const AuthEnvironment& environment,
                 QNetworkAccessManager* session, Completion<std::monostate> done);

// The service's "message" of an error answer: a text, or a list of texts joined by spaces.
std::optional<QString> errorDetail(const QByteArray& body);
// "agents/" and the id as one percent-encoded segment under the API base; none for an id
// that cannot be one.
std::optional<QUrl> agentURL(const QUrl& apiBaseURL, const QString& agentId);

} // namespace AgentAIClient

} // namespace qv
