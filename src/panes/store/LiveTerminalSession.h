#pragma once

#include "panes/store/LiveTerminal.h"
#include "panes/store/LiveTerminalFactory.h"
#include "terminal/session/TerminalSession.h"

#include <QPointer>

#include <memory>

namespace qv {

// A terminal pane's session held by the store of live pane sessions. Releasing it releases
// the session once control is back in the event loop (a view may still be taking the pane
// down); it never stops the process by itself: the store shuts the session down first.
class LiveTerminalSession final : public LiveTerminal {
public:
    explicit LiveTerminalSession(std::unique_ptr<TerminalSession> session);
    ~LiveTerminalSession() override;

    TerminalSession& session() const { return *m_session; }

    QUuid id() const override { return m_id; }
    PaneKind kind() const override { return PaneKind::terminal; }
    QString workspaceID() const override { return m_workspaceID; }
    std::optional<QStringList> unsavedDocumentNames() const override { return std::nullopt; }
    PaneDragGhost dragGhost() const override;

    QObject* sessionObject() override { return m_session; }
    CodingAgent agent() const override { return m_session->agent(); }
    bool hasReceivedOutput() const override { return m_session->hasReceivedOutput(); }
    int ordinal() const override { return m_session->ordinal(); }
    std::optional<QUrl> webURL() const override { return m_session->webURL(); }
    void setOnFirstOutput(std::function<void()> hook) override { m_session->onFirstOutput = std::move(hook); }
    void setOnFocus(std::function<void()> hook) override;
    void setOnBecameShell(std::function<void()> hook) override { m_session->onBecameShell = std::move(hook); }
    void setOnActivityChanged(std::function<void()> hook) override { m_session->onActivityChanged = std::move(hook); }
    void setOnContinuityChanged(std::function<void()> hook) override
    {
        m_session->onContinuityChanged = std::move(hook);
    }
    void setProfileID(const std::optional<QUuid>& profile) override { m_session->setProfileID(profile); }
    void setCustomTitle(const QString& title) override;
    std::optional<QString> currentDirectory() const override { return m_session->currentDirectory(); }
    std::optional<TerminalContinuity> continuity() const override { return m_session->continuity(); }
    std::optional<QString> customTitle() const override { return m_session->paneTitle().custom; }
    std::optional<QUuid> profileID() const override { return m_session->profileID(); }
    void setOnSavedStateChanged(std::function<void()> hook) override { m_onSavedStateChanged = std::move(hook); }
    void shutDown(bool immediately) override { m_session->shutdown(immediately); }
    QByteArray activeBufferText() const override;

    // The liveness a pane drag shows for a session's activity.
    static PaneDragGhost::Liveness liveness(const SessionActivity& activity);

private:
    QPointer<TerminalSession> m_session;
    std::function<void()> m_onSavedStateChanged;
    QMetaObject::Connection m_directoryConnection;
    QUuid m_id;
    QString m_workspaceID;
};

// Makes real terminal sessions with the given services (the app's standard set, or a test's
// with its own shell).
class TerminalSessionFactory final : public LiveTerminalFactory {
public:
    explicit TerminalSessionFactory(TerminalSessionServices services = TerminalSessionServices::standard())
        : m_services(std::move(services))
    {
    }
    std::unique_ptr<LiveTerminal> make(const LiveTerminalLaunch& launch) override;

private:
    TerminalSessionServices m_services;
};

} // namespace qv
