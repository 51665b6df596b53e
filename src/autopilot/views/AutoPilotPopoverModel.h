#pragma once

#include "account/AuthStore.h"
#include "app/workspaces/CodingAgent.h"
#include "autopilot/AutoPilotController.h"
#include "autopilot/AutoPilotTypes.h"
#include "chat/ComposerViewModel.h"

#include <QMetaEnum>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace qv {

class AuthStore;
class AutoPilotController;

// The Auto popover's state and rules, for QML: which content shows, the texts it shows, and
// the three things it does to the controller (engage, stop, acknowledge). Its own state (the
// goal entry and its draft) lasts while the popover is open; opened() starts it afresh.
class AutoPilotPopoverModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(QObject* authStore READ authStoreObject WRITE setAuthStoreObject NOTIFY changed)
    Q_PROPERTY(QString agent READ agentRawValue WRITE setAgentRawValue NOTIFY changed)
    Q_PROPERTY(bool composing READ composing NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)
    Q_PROPERTY(double editorHeight READ editorHeight WRITE setEditorHeight NOTIFY changed)
    Q_PROPERTY(double editorBoxHeight READ editorBoxHeight NOTIFY changed)
    Q_PROPERTY(Content content READ content NOTIFY changed)
    // The content's name ("modeList", "goalEntry"…), for QML, whose enum keys start upper case.
    Q_PROPERTY(QString contentName READ contentName NOTIFY changed)
    Q_PROPERTY(bool canEngage READ canEngage NOTIFY changed)
    Q_PROPERTY(QString modeTitle READ modeTitle NOTIFY changed)
    Q_PROPERTY(QString modeIcon READ modeIcon NOTIFY changed)
    Q_PROPERTY(bool continuous READ continuous NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString objectiveCard READ objectiveCard NOTIFY changed)
    Q_PROPERTY(QString progressCaption READ progressCaption NOTIFY changed)
    Q_PROPERTY(QString endedButtonLabel READ endedButtonLabel NOTIFY changed)
    Q_PROPERTY(QString agentName READ agentName NOTIFY changed)
    Q_PROPERTY(QString pickPrompt READ pickPrompt NOTIFY changed)
    // While a launch refreshes the stored session: the modes wait, and the prompt says why.
    Q_PROPERTY(bool signingBackIn READ signingBackIn NOTIFY changed)
    Q_PROPERTY(QString goalPrompt READ goalPrompt NOTIFY changed)
    // The goal editor's composer: its draft is this popover's draft, its send engages.
    Q_PROPERTY(qv::ComposerViewModel* composer READ composer CONSTANT)
    // The mode list's rows: mode (raw value), title, icon, summary.
    Q_PROPERTY(QVariantList modes READ modes CONSTANT)
public:
    enum class Content { modeList, goalEntry, running, done, stuck, signedOut };
    Q_ENUM(Content)

    static constexpr double kMinEditorHeight = 32;
    static constexpr double kMaxEditorHeight = 96;
    Q_INVOKABLE static QString creditNote() { return QStringLiteral("2 credits per check-in. Auto stops on its own if the agent gets stuck."); }
    // What leaves the machine at every turn.
    Q_INVOKABLE static QString disclosure()
    {
        return QStringLiteral("Each check-in sends the last 16,000 characters of this terminal to Quorvantel, with "
                              "recognised secrets masked.");
    }
    Q_INVOKABLE static QString engageTooltip() { return QStringLiteral("Engage Auto (Ctrl+Shift+Return)"); }
    Q_INVOKABLE static QString signedOutText() { return QStringLiteral("Sign in to Quorvantel to use Auto."); }

    explicit AutoPilotPopoverModel(QObject* parent = nullptr);

    void setController(AutoPilotController* controller);
    AutoPilotController* controller() const { return m_controller; }
    QObject* controllerObject() const;
    void setControllerObject(QObject* object);
    void setAuthStore(AuthStore* store);
    QObject* authStoreObject() const;
    void setAuthStoreObject(QObject* object);
    void setAgent(CodingAgent agent);
    QString agentRawValue() const { return m_agent.rawValue(); }
    void setAgentRawValue(const QString& raw);

    bool composing() const { return m_composing; }
    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);
    double editorHeight() const { return m_editorHeight; }
    void setEditorHeight(double height);
    double editorBoxHeight() const;

    Content content() const;
    QString contentName() const { return QString::fromLatin1(QMetaEnum::fromType<Content>().valueToKey(int(content()))); }
    bool canEngage() const { return !m_draft.trimmed().isEmpty() && !signingBackIn(); }
    bool signingBackIn() const;
    QString modeTitle() const;
    QString modeIcon() const;
    bool continuous() const;
    QString statusText() const;
    // Empty when there is no card.
    QString objectiveCard() const;
    QString progressCaption() const;
    QString endedButtonLabel() const;
    QString agentName() const { return m_agent.displayName(); }
    QString pickPrompt() const;
    QString goalPrompt() const;

    static QString progressCaption(int turnsSent, int objectivesCompleted);
    ComposerViewModel* composer() const { return m_composer; }
    static QVariantList modes();

    // The popover was shown: editing state starts afresh, the draft from the last task.
    Q_INVOKABLE void opened();
    // A mode row: the four modes engage at once, the task mode opens the goal entry.
    Q_INVOKABLE void pickMode(const QString& mode);
    // Engages the task in the draft, untrimmed; nothing for a blank draft.
    Q_INVOKABLE void engageDraft();
    Q_INVOKABLE void backToModes();
    Q_INVOKABLE void stop();
    // "Run Auto again" / "Back to Auto".
    Q_INVOKABLE void acknowledge();

signals:
    void changed();

private:
    void watch(QObject* source, QList<QMetaObject::Connection>& connections);

    QPointer<AutoPilotController> m_controller;
    QPointer<AuthStore> m_auth;
    QList<QMetaObject::Connection> m_controllerConnections;
    QList<QMetaObject::Connection> m_authConnections;
    ComposerViewModel* m_composer = nullptr;
    CodingAgent m_agent = CodingAgent::claude;
    bool m_composing = false;
    QString m_draft;
    double m_editorHeight = 0;
};

} // namespace qv
