#pragma once

namespace qv {

class AgentPaneModel;
class AgentProfileStoreInterface;
class ContentView;

// Makes the window the agent screen's owner: the screen shows the selected agent (its
// profile read again whenever the selection or the stored profiles change), its section is
// the window's, and its Launch opens the agent's tool in a terminal at the agent's home.
void wireAgentPane(AgentPaneModel& pane, ContentView& content, AgentProfileStoreInterface* profiles);

} // namespace qv
