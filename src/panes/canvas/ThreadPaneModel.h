#pragma once

#include "PaneCellModel.h"

#include "chat/ComposerViewModel.h"
#include "chat/TranscriptListModel.h"
#include "panes/PaneRoom.h"
#include "panes/store/ThreadSession.h"
#include "ui/kit/ChatSelectRow.h"

#include <QColor>

namespace qv {

class AgentAvailability;

// What a thread pane's cell shows around its session: the header's status dot, title,
// provider choice and token count, its menu (opened from the overflow button and by a
// secondary click on the header), whether the body shows the blank headline or the
// transcript, and the composer's focus requests. Everything is read from the session at
// every change; every action goes to the session or the store.
class ThreadPaneModel : public PaneCellModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::ThreadSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString title READ title NOTIFY threadChanged)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY threadChanged)
    Q_PROPERTY(QString providerRawValue READ providerRawValue NOTIFY threadChanged)
    // "" while the conversation has used no tokens.
    Q_PROPERTY(QString tokenLabel READ tokenLabel NOTIFY threadChanged)
    // No items yet and no turn: the body shows the headline with the composer under it.
    Q_PROPERTY(bool isDraft READ isDraft NOTIFY threadChanged)
    Q_PROPERTY(bool showsProviderMenu READ showsProviderMenu NOTIFY threadChanged)
    Q_PROPERTY(bool isFocused READ isFocused WRITE setFocused NOTIFY focusRequestChanged)
    // Grows by one each time the pane gains the focus; the composer takes the focus then.
    Q_PROPERTY(int focusRequest READ focusRequest NOTIFY focusRequestChanged)
    // The body's composer and transcript, fed from the session. The transcript shows no
    // approval card: a thread pane's engine has no gateway to ask through, so its buttons
    // would answer nothing.
    Q_PROPERTY(qv::ComposerViewModel* composer READ composer CONSTANT)
    Q_PROPERTY(qv::TranscriptListModel* transcript READ transcript CONSTANT)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY sessionChanged)
    // The header's room ("roomy", "tight", "cramped"), which decides the provider menu's title.
    Q_PROPERTY(QString room READ roomName WRITE setRoomName NOTIFY threadChanged)
    // The provider menu as one value for the kit's select menu; empty while it is hidden.
    Q_PROPERTY(QVariant providerMenu READ providerMenuValue NOTIFY threadChanged)
public:
    explicit ThreadPaneModel(QObject* parent = nullptr);

    ThreadSession* session() const { return m_session; }
    void setSession(ThreadSession* session);
    // The record of installed agents the provider menu offers; the shared one unless set.
    void setAvailability(AgentAvailability* availability);

    QString title() const;
    QColor statusColor() const;
    QString providerRawValue() const;
    QString tokenLabel() const;
    bool isDraft() const;
    bool showsProviderMenu() const;
    bool isFocused() const { return m_focused; }
    void setFocused(bool focused);
    int focusRequest() const { return m_focusRequest; }
    ComposerViewModel* composer() const { return m_composer; }
    TranscriptListModel* transcript() const { return m_transcript; }
    QString workspaceName() const { return m_session ? m_session->workspaceName() : QString(); }

    // The provider menu's trigger title: the short name when the pane is roomy, else nothing
    // (the logo alone).
    QString providerTitle(PaneRoom room) const;
    // One row per available chat agent, installed first; choosing one switches the
    // conversation's provider.
    QList<ChatSelectRow> providerRows() const;
    QString roomName() const { return m_room; }
    void setRoomName(const QString& room);
    QVariant providerMenuValue() const;

    // Captures the conversation as the store's pending hand-off.
    Q_INVOKABLE void handOff();

signals:
    void threadChanged();
    void focusRequestChanged();

protected:
    std::optional<QUuid> paneID() const override;
    ContextMenuSpec buildMenu() override;

private:
    void bindComposer();
    void syncBody();

    QPointer<ThreadSession> m_session;
    ComposerViewModel* m_composer;
    TranscriptListModel* m_transcript;
    AgentAvailability* m_availability = nullptr;
    bool m_focused = false;
    int m_focusRequest = 0;
    QString m_room = QStringLiteral("roomy");
};

} // namespace qv
