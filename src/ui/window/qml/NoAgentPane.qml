import QtQuick
import Qv.Kit as Kit

// The agent area with no agent: explains what an agent is and offers to make the first.
EmptyStatePane {
    objectName: "noAgentPane"
    narrow: true
    symbol: "person.badge.plus"
    headline: "No agents yet"
    sentence: "An agent is a teammate you name — \"X content expert\", \"Release notes writer\", \"Inbox triage\" — and hand real work to. It remembers what it learns about your work and writes down the procedures it figures out, so it's better next month than it is today. Claude Code or Codex is only the engine underneath."
    buttonTitle: "New Agent"
}
