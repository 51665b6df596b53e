#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QString>

#include <optional>

namespace qv {

// What a pane drag shows while a pane is dragged: its title, a mark (the agent's, or the
// kind's for panes without an agent) and whether it is running, idle or failed.
struct PaneDragGhost {
    class Mark {
    public:
        enum class Kind { agent, browser, simulator, files, canvas };

        static Mark forAgent(CodingAgent agent) { return Mark(Kind::agent, agent); }
        static Mark browser() { return Mark(Kind::browser); }
        static Mark simulator() { return Mark(Kind::simulator); }
        static Mark files() { return Mark(Kind::files); }
        static Mark canvas() { return Mark(Kind::canvas); }

        Kind kind() const { return m_kind; }
        // Only an agent mark carries one.
        const std::optional<CodingAgent>& agent() const { return m_agent; }
        bool operator==(const Mark&) const = default;

    private:
        explicit Mark(Kind kind, std::optional<CodingAgent> agent = std::nullopt) : m_kind(kind), m_agent(agent) {}
        Kind m_kind;
        std::optional<CodingAgent> m_agent;
    };

    enum class Liveness { running, idle, failed };

    QString title;
    Mark mark;
    Liveness liveness = Liveness::idle;

    bool operator==(const PaneDragGhost&) const = default;
};

} // namespace qv
