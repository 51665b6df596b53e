#pragma once

#include "panes/area/CloseConfirmation.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv {

class SessionStore;

// "Remove Workspace": ends the workspace's panes and takes it off the list. When that would
// end an agent tool that is still running or discard unsaved documents, it asks first,
// naming them; "Cancel" changes nothing. A confirmation goes ahead only while what it named
// still covers what would be lost; anything new asks again.
class WorkspaceRemoval : public CloseConfirmation {
    Q_OBJECT
public:
    // What removing a workspace would end or discard.
    struct LiveWork {
        QStringList agents;    // display names of running agent tools, each once
        QStringList documents; // names of unsaved documents
        bool isEmpty() const { return agents.isEmpty() && documents.isEmpty(); }
        bool operator==(const LiveWork&) const = default;
    };
    struct Request {
        QString workspaceID;
        QString displayName;
        LiveWork work;
        bool operator==(const Request&) const = default;
    };

    explicit WorkspaceRemoval(QObject* parent = nullptr);

    void setSessionStore(SessionStore* store) { m_store = store; }
    // Does the removal itself once nothing stands in the way.
    void setPerform(std::function<void(const QString& workspaceID)> perform) { m_perform = std::move(perform); }

    static LiveWork liveWork(const SessionStore* store, const QString& workspaceID);

    const std::optional<Request>& pendingRequest() const { return m_pending; }
    bool isPresented() const override { return m_pending.has_value(); }
    QString title() const override;
    QString message() const override;
    QString confirmText() const override { return QStringLiteral("Remove Workspace"); }

    void request(const QString& workspaceID, const QString& displayName);
    void confirm() override;
    void dismiss() override;

private:
    void setPending(std::optional<Request> request);

    QPointer<SessionStore> m_store;
    std::function<void(const QString&)> m_perform;
    std::optional<Request> m_pending;
};

} // namespace qv
