#pragma once

#include "terminal/session/AgentResumeIndex.h"

#include <QString>
#include <QUuid>

#include <functional>

class QObject;

namespace qv {

// Where Claude Code and Codex keep their conversation transcripts, and whether one of a
// given session id is still there.
//
//   Claude Code: <home>/.claude/projects/<project>/<id>.jsonl, exactly one level down.
//   Codex:       <home>/.codex/sessions/**/<anything>-<id>.jsonl, at any depth.
//
// Ids are matched in their lower-case text form (Codex names compared lower-cased). Hidden
// entries are skipped, symbolic links to folders are never followed while walking (a link
// loop costs nothing), and a missing or unreadable folder answers false.
//
// Every check touches the disk: the store restoring panes builds one index off the main
// thread with indexInBackground() and answers every pane from it.
struct AgentResumeTranscripts {
    QString claudeProjects;
    QString codexSessions;

    static AgentResumeTranscripts forHome(const QString& home);
    // From the current user's home folder ($HOME).
    static AgentResumeTranscripts forCurrentUser();

    bool hasClaudeTranscript(const QUuid& id) const;
    bool hasCodexTranscript(const QUuid& id) const;

    // Every resumable id of both tools, in one pass over each folder. Blocking.
    AgentResumeIndex index() const;
    // Builds the index on a worker thread and hands it to `done` on `context`'s thread; nothing
    // is delivered once `context` is gone.
    void indexInBackground(QObject* context, std::function<void(AgentResumeIndex)> done) const;
};

} // namespace qv
