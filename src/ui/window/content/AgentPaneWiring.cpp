/*
 * Keeps the agent screen's model and the settings draft in step with the window. Each function
 * fills its model once and then relies on signal connections: the selected agent, section and
 * workspaces flow in, while launch, save, delete and section requests flow back. The lambdas hold
 * plain pointers and references, so the content view and the given stores must live as long as a
 * connected signal can still reach them.
 */
#include "ui/window/content/AgentPaneWiring.h"

#include "agents/pane/AgentPaneModel.h"
#include "agents/settings/AgentSettingsDraft.h"
#include "app/workspaces/WorkspaceStore.h"
#include "ui/window/content/AgentProfileStoreInterface.h"
#include "ui/window/content/ContentView.h"

namespace qv {

void wireAgentPane(AgentPaneModel& pane, ContentView& content, AgentProfileStoreInterface* profiles)
{
    AgentPaneModel* model = &pane;
    const auto followSelection = [model, &content, profiles] {
        const std::optional<AgentProfileSummary> agent = content.selectedAgent();
        if (!agent) {
            model->setProfile(std::nullopt);
            return;
        }
        // Stays empty without a store or a stored whole profile, so the pane can tell an unknown
        // budget from a budget of zero.
        std::optional<qint64> budget;
        if (profiles)
            if (const std::optional<AgentProfile> stored = profiles->agentProfile(agent->id))
                budget = stored->memoryBudget;
        model->setProfile(AgentPaneModel::Profile{agent->id, agent->name, agent->engine, budget});
    };
    followSelection();
    QObject::connect(&content, &ContentView::selectionChanged, model, followSelection);
    if (profiles)
        QObject::connect(profiles, &AgentProfileStoreInterface::profilesChanged, model, followSelection);

    model->setSection(content.agentSection());
    QObject::connect(&content, &ContentView::agentSectionChanged, model,
                     [model, &content] { model->setSection(content.agentSection()); });
    // Together with the connection above this forms a loop. It ends because setAgentSection
    // returns without a signal when the section is already the one passed in.
    QObject::connect(model, &AgentPaneModel::sectionChanged, &content,
                     [model, &content] { content.setAgentSection(model->section()); });
    QObject::connect(model, &AgentPaneModel::launchRequested, &content, [&content] {
        if (const std::optional<AgentProfileSummary> agent = content.selectedAgent())
            content.launchAgentInTerminal(*agent);
    });
    // Only the confirmation's Delete deletes.
    QObject::connect(model, &AgentPaneModel::deleteRequested, &content,
                     [&content] { content.setDeletingAgent(content.selectedAgent()); });
}

void wireAgentSettings(AgentSettingsDraft& settings, ContentView& content, AgentProfileStoreInterface* profiles,
                       WorkspaceStore* workspaces)
{
    AgentSettingsDraft* draft = &settings;
    const auto followSelection = [draft, &content, profiles] {
        const std::optional<AgentProfileSummary> agent = content.selectedAgent();
        // No selection, no store and an id the store does not know all empty the draft.
        draft->setProfile(agent && profiles ? profiles->agentProfile(agent->id) : std::nullopt);
    };
    followSelection();
    QObject::connect(&content, &ContentView::selectionChanged, draft, followSelection);
    if (profiles)
        QObject::connect(profiles, &AgentProfileStoreInterface::profilesChanged, draft, followSelection);
    if (workspaces) {
        draft->setWorkspaces(workspaces->workspaces());
        QObject::connect(workspaces, &WorkspaceStore::workspacesChanged, draft,
                         [draft, workspaces] { draft->setWorkspaces(workspaces->workspaces()); });
    }
    QObject::connect(draft, &AgentSettingsDraft::saveRequested, &content, [draft, &content](const AgentProfile& profile) {
        const Expected<Ok, AgentProfileSaveError> saved = content.saveAgentProfile(profile);
        // An empty text clears an earlier failure. With routinesNotPaused the draft shows a
        // failure although the profile itself is already stored.
        draft->setSaveFailure(saved ? QString() : saved.error().message());
    });
    QObject::connect(draft, &AgentSettingsDraft::deleteRequested, &content, [&content] {
        // Without this check an empty selection would be passed on as no agent, which closes a
        // confirmation that is already open.
        if (const std::optional<AgentProfileSummary> agent = content.selectedAgent())
            content.setDeletingAgent(agent);
    });
}

} // namespace qv
