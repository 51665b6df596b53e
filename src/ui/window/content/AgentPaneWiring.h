#pragma once

namespace qv {

class AgentPaneModel;
class AgentProfileStoreInterface;
class AgentSettingsDraft;
class ContentView;
class WorkspaceStore;

// Makes the window the agent screen's owner: the screen shows the selected agent (its
// profile read again whenever the selection or the stored profiles change), its section is
// the window's, and its Launch opens the agent's tool in a terminal at the agent's home.
void wireAgentPane(AgentPaneModel& pane, ContentView& content, AgentProfileStoreInterface* profiles);

// Makes the window the settings section's owner: the draft follows the selected agent's
// stored profile and the workspaces, a save goes to the window's save of the whole profile
// (a refused save leaves the draft as it is, to try again), and Delete asks the window's
// confirmation.
void wireAgentSettings(AgentSettingsDraft& settings, ContentView& content, AgentProfileStoreInterface* profiles,
                       WorkspaceStore* workspaces);

} // namespace qv
