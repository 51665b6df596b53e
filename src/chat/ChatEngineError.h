#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QString>

namespace qv {

// Why a chat turn could not start. localizedDescription() is the sentence the user sees.
class ChatEngineError {
public:
    enum class Kind { unsupported, notInstalled, spawn, alreadyRunning, missingPluginGateway };

    // "<agent> can't run in a chat yet — launch it in a terminal instead."
    static ChatEngineError unsupported(CodingAgent agent) { return {Kind::unsupported, agent, {}}; }
    // "<agent> isn't on this computer's PATH."
    static ChatEngineError notInstalled(CodingAgent agent) { return {Kind::notInstalled, agent, {}}; }
    // The message itself, as the engine builds it.
    static ChatEngineError spawn(QString message) { return {Kind::spawn, CodingAgent::claude, std::move(message)}; }
    static ChatEngineError alreadyRunning() { return {Kind::alreadyRunning, CodingAgent::claude, {}}; }
    static ChatEngineError missingPluginGateway() { return {Kind::missingPluginGateway, CodingAgent::claude, {}}; }

    Kind kind() const { return m_kind; }
    // The agent of unsupported and notInstalled.
    CodingAgent agent() const { return m_agent; }
    QString localizedDescription() const;

    bool operator==(const ChatEngineError&) const = default;

private:
    ChatEngineError(Kind kind, CodingAgent agent, QString message)
        : m_kind(kind), m_agent(agent), m_message(std::move(message))
    {
    }

    Kind m_kind;
    CodingAgent m_agent;
    QString m_message;
};

} // namespace qv
