#pragma once

#include "app/workspaces/CodingAgent.h"
#include "autopilot/AutoPilotText.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace qv {

// The terminal pane as the autopilot sees it. A QObject so the controller can hold it
// weakly and notice when it is gone. Main thread only.
class AutoPilotPane : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QUuid paneID() const = 0;
    virtual CodingAgent agent() const = 0;
    // The agent tool's process is running.
    virtual bool isRunning() const = 0;
    // The terminal's reported folder, else the workspace folder.
    virtual QString workingDirectory() const = 0;
    // Changes whenever the terminal receives output; cheap to read.
    virtual uint64_t outputSequence() const = 0;
    // A tail of the terminal's active buffer, whole lines, at least the characters asked
    // for unless it holds fewer.
    virtual AutoPilotText::TranscriptTail transcriptTail(qsizetype minimumCharacters) const = 0;
    // Values that must not leave the machine: the pane environment's secrets.
    virtual QStringList secretValues() const = 0;
    // The agent serves a local web interface instead of a terminal prompt.
    virtual bool servesWebInterface() const = 0;
    // Writes text to the child process as typed input.
    virtual void typeText(const QString& text) = 0;
    // Launches the agent tool again with the prompt as its first prompt.
    virtual void restart(const std::optional<QString>& prompt) = 0;
};

} // namespace qv
