#pragma once

#include "autopilot/AutoPilotPane.h"

#include <QPointer>

namespace qv {

class AutoPilotController;
class TerminalScreen;
class TerminalSession;

// A terminal pane's session as the autopilot sees it. Lives as a child of the session, so it
// goes with it and the controller then finds its pane gone.
class TerminalAutoPilotPane final : public AutoPilotPane {
    Q_OBJECT
public:
    explicit TerminalAutoPilotPane(TerminalSession& session);

    // The session's pane (made on first use) and its controller from the registry.
    static TerminalAutoPilotPane& of(TerminalSession& session);
    static AutoPilotController* controllerFor(TerminalSession& session);

    QUuid paneID() const override;
    CodingAgent agent() const override;
    bool isRunning() const override;
    QString workingDirectory() const override;
    uint64_t outputSequence() const override;
    // Read under the screen's lock, from the bottom up, only as far as asked.
    AutoPilotText::TranscriptTail transcriptTail(qsizetype minimumCharacters) const override;
    QStringList secretValues() const override;
    // The screen's active buffer from the bottom up, whole lines, under the screen's lock.
    static AutoPilotText::TranscriptTail screenTail(const TerminalScreen& screen, qsizetype minimumCharacters);
    bool servesWebInterface() const override;
    void typeText(const QString& text) override;
    void restart(const std::optional<QString>& prompt) override;

private:
    TerminalSession& m_session;
};

} // namespace qv
