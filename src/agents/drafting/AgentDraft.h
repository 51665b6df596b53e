#pragma once

#include "app/workspaces/CodingAgent.h"
#include "chat/ChatEngineError.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// A proposed name and brief for a new standing agent, with the id of the agent the maker's
// service made for it when the service drafted it (never when drafted on this computer).
struct AgentDraft {
    QString name;
    QString brief;
    std::optional<QString> apiAgentId;

    bool operator==(const AgentDraft&) const = default;
};

// Why a draft could not be made; message() is the sentence the agent editor shows.
class AgentDraftError {
public:
    // `engineStart` carries the chat engine's own refusal, `folder` the file system's
    // reason the working folder could not be made; both read as they came.
    enum class Kind { failed, emptySeed, noChatEngine, notSignedIn, unreadable, engineStart, folder };

    static AgentDraftError failed(QString message) { return {Kind::failed, std::move(message), std::nullopt}; }
    static AgentDraftError emptySeed() { return {Kind::emptySeed, {}, std::nullopt}; }
    static AgentDraftError noChatEngine() { return {Kind::noChatEngine, {}, std::nullopt}; }
    static AgentDraftError notSignedIn() { return {Kind::notSignedIn, {}, std::nullopt}; }
    static AgentDraftError unreadable() { return {Kind::unreadable, {}, std::nullopt}; }
    static AgentDraftError engineStart(ChatEngineError error) { return {Kind::engineStart, {}, std::move(error)}; }
    static AgentDraftError folder(QString reason) { return {Kind::folder, std::move(reason), std::nullopt}; }

    Kind kind() const { return m_kind; }
    const std::optional<ChatEngineError>& engineError() const { return m_engineError; }
    QString message() const;

    bool operator==(const AgentDraftError&) const = default;

private:
    AgentDraftError(Kind kind, QString text, std::optional<ChatEngineError> engineError)
        : m_kind(kind), m_text(std::move(text)), m_engineError(std::move(engineError))
    {
    }

    Kind m_kind;
    QString m_text;
    std::optional<ChatEngineError> m_engineError;
};

// The system prompt of every draft turn.
const QString& agentDraftCharter();
// The user's prompt of a draft turn.
QString composeDraftPrompt(const QString& description);
// Claude Code drafts with "haiku" when its catalogue offers it; every other tool with its
// own default.
std::optional<QString> draftModel(CodingAgent engine);

// The JSON object of a reply: the whole trimmed text, else the span from its first "{" to
// its last "}". A reply with two separate objects has none.
std::optional<QJsonObject> extractJSONObject(const QString& text);
// The name (its first non-empty line, at most 48 characters) and brief (trimmed) of a
// reply; none when either is missing, empty or not text.
std::optional<AgentDraft> parseAgentDraft(const QString& text);

// The assistant text of one draft turn, one block per transcript item in the order the
// items first appeared: streamed deltas append, a final item replaces.
class DraftBox {
public:
    void upsertBlock(const QString& id, const QString& text, bool append);
    QString text() const;

private:
    struct Block {
        QString id;
        QString text;
    };
    QList<Block> m_blocks;
};

} // namespace qv
