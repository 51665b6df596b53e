#pragma once

#include "AgentEditorTarget.h"

#include <optional>

namespace qv {

// The sheet shown over the pane area; the main window's content view holds an optional
// one.
class PaneOverlay {
public:
    enum class Case { agentEditor, launchWizard, handoff };

    static PaneOverlay agentEditor(AgentEditorTarget target) { return PaneOverlay(Case::agentEditor, target); }
    static PaneOverlay launchWizard() { return PaneOverlay(Case::launchWizard); }
    static PaneOverlay handoff() { return PaneOverlay(Case::handoff); }

    Case overlay() const { return m_case; }
    // Only the agent editor carries one.
    const std::optional<AgentEditorTarget>& editorTarget() const { return m_target; }
    bool operator==(const PaneOverlay&) const = default;

private:
    explicit PaneOverlay(Case c, std::optional<AgentEditorTarget> target = std::nullopt) : m_case(c), m_target(target) {}
    Case m_case;
    std::optional<AgentEditorTarget> m_target;
};

} // namespace qv
