#pragma once

#include "app/workspaces/Workspace.h"
#include "panes/store/SessionPaneRecord.h"
#include "panes/store/SessionPersistence.h"

#include <QList>
#include <QUrl>

#include <optional>

namespace qv {

class SessionStore;

// Turns the stored panes of a session snapshot back into live sessions of the store, each
// with its stored pane id so that the restored tabs find their leaves again. Nothing is
// placed in a tab, no "pane_opened" is recorded, no web surface opens and no shell is
// prewarmed: the restored tabs already hold the panes, and a restored terminal always starts
// its own process.
class SessionPaneRestorer {
public:
    // `canResume` says whether a terminal may resume the conversation its continuity names.
    SessionPaneRestorer(SessionStore& store, ContinuityCheck canResume);

    // In record order; a record whose workspace is not among `workspaces` is skipped.
    // Returns how many panes came back.
    int restore(const QList<SessionPaneRecord>& records, const QList<Workspace>& workspaces);
    // One record into the given workspace.
    void restore(const SessionPaneRecord& record, const Workspace& workspace);

    // The stored continuity when it names the pane's own agent, that agent can resume
    // (Claude Code or Codex) and the check accepts it; else none, and the pane starts afresh.
    std::optional<TerminalContinuity> acceptedContinuity(const TerminalPaneSnapshot& record) const;
    // A stored address as a web address: at most 4,096 characters, http or https, with a
    // host; else none, and the browser pane comes back blank.
    static std::optional<QUrl> acceptedAddress(const std::optional<QString>& text);

private:
    SessionStore& m_store;
    ContinuityCheck m_canResume;
};

} // namespace qv
