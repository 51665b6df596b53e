#pragma once

#include "agents/drafting/AgentDraft.h"
#include "app/workspaces/CodingAgent.h"
#include "base/ContinuousTimer.h"
#include "base/Expected.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class ChatEngine;

// Drafts a new agent's name and brief from the builder's description with one read-only
// chat turn of Claude Code or Codex on this computer, with the drafting charter as its
// system prompt, in a private working folder of its own. The turn gets 60 s; at the
// deadline its engine is released, which ends the child gracefully (SIGTERM, then SIGKILL
// after 1.5 s), and the draft fails.
//
// Owned by the agent editor while it is shown. Main thread only. Every run is answered
// exactly once, by a start that failed, by the end of the turn or by the deadline;
// releasing the runner ends its turns and answers nothing.
class AgentDraftRunner : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDeadline{60'000};

    struct Environment {
        ContinuousSleep sleep;                            // continuousSleep() when unset
        std::chrono::milliseconds deadline = kDeadline;
        std::function<Expected<QString, QString>()> folder; // AgentDraftFolder::prepare() when unset
    };
    using Completion = std::function<void(const Expected<AgentDraft, AgentDraftError>&)>;

    static constexpr const char* deadlineMessage =
        "The engine didn't answer. Try again, or write the name and brief yourself.";

    explicit AgentDraftRunner(QObject* parent = nullptr);
    explicit AgentDraftRunner(Environment environment, QObject* parent = nullptr);
    ~AgentDraftRunner() override;

    // Claude Code when "claude" is installed, else Codex when "codex" is, else none.
    static std::optional<CodingAgent> chooseEngine(const QSet<QString>& installed);

    // Starts a draft; `done` runs once with the draft or the reason there is none, possibly
    // before this returns (a blank description, an engine without chats, a failed start).
    void run(const QString& seed, CodingAgent engine, Completion done);
    // Ends the turn in progress gracefully. It answers nothing by itself: the run still
    // ends at its deadline.
    void cancel();
    bool isDrafting() const { return bool(m_engine); }

private:
    struct Run;
    void settle(const std::shared_ptr<Run>& run, const Expected<AgentDraft, AgentDraftError>& answer);

    Environment m_env;
    // The engine of the latest run, until it ends; an earlier run keeps its own.
    std::shared_ptr<ChatEngine> m_engine;
    QList<std::shared_ptr<Run>> m_runs;
};

} // namespace qv
