#pragma once

#include "agents/drafting/AgentDraft.h"
#include "agents/drafting/AgentDraftRunner.h"
#include "agents/editor/EngineChoiceModel.h"
#include "app/workspaces/CodingAgent.h"
#include "base/Expected.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QAbstractItemModel;
class QNetworkAccessManager;

namespace qv {

class AgentAvailability;
class AuthStore;

// The sheet in which the user makes a new standing agent or changes one: its name, engine
// and brief, and for a new agent "Create with AI", which drafts the name and brief from a
// sentence through the account service when signed in, else through one local Claude Code
// or Codex run.
//
// The typed drafting stage lives here too: idle, drafting, done (the drafted agent greeted
// for a moment) and error. A finished draft fills the form (the name only when it is blank,
// the brief always) and closes the stage; nothing is saved until the user saves.
//
// The service may answer a draft with an agent record of its own even though drafts ask
// for none. Such a record is deleted (best effort, with a fresh token) as soon as the user
// can no longer create from it: a newer draft, Back before its reply lands, or the sheet
// going without a save. A saved new agent keeps the record of the draft in its form.
//
// The editor never writes the profile store: `onSave` does, and answers with the sentence
// to show when it refused, in which case the sheet stays as it is. Main thread only.
class AgentProfileEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEditing READ isEditing CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // The engine's raw value; an unknown one is ignored.
    Q_PROPERTY(QString engine READ engineRaw WRITE setEngineRaw NOTIFY engineChanged)
    Q_PROPERTY(QString brief READ brief WRITE setBrief NOTIFY briefChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY nameChanged)
    // The save's refusal; "" after a good save or before any.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
    Q_PROPERTY(bool voiceOpen READ voiceOpen NOTIFY voiceOpenChanged)
    Q_PROPERTY(QAbstractItemModel* engineChoices READ engineChoicesModel CONSTANT)
    // "idle", "drafting", "done" or "error".
    Q_PROPERTY(QString stagePhase READ stagePhaseName NOTIFY stageChanged)
    Q_PROPERTY(QString stageTitle READ stageTitle NOTIFY stageChanged)
    Q_PROPERTY(QString stageSubtitle READ stageSubtitle NOTIFY stageChanged)
    Q_PROPERTY(QString stageFootnote READ stageFootnote NOTIFY stageChanged)
    // The sentence being drafted, in quotation marks, while the phase shows it; "" otherwise.
    Q_PROPERTY(QString stageTranscript READ stageTranscriptLine NOTIFY stageChanged)
    Q_PROPERTY(bool typedEnabled READ typedEnabled NOTIFY stageChanged)

public:
    enum class StagePhase { idle, drafting, done, error };

    // What an edited agent starts with.
    struct Profile {
        QString name;
        CodingAgent engine = CodingAgent::claude;
        QString brief;
    };

    struct Environment {
        AuthStore* auth = nullptr;                  // nobody signed in when null
        AgentAvailability* availability = nullptr;  // the shared record when null
        QNetworkAccessManager* session = nullptr;   // the auth store's, else the shared one
        AgentDraftRunner::Environment runner;
        // How long the drafted agent is greeted before the form fills.
        std::chrono::milliseconds handOff{650};
    };

    // Answers the sentence to show when it did not save; none when it did.
    using SaveHandler = std::function<std::optional<QString>(const QString& name, CodingAgent engine, const QString& brief)>;
    using DraftCompletion = std::function<void(const Expected<AgentDraft, QString>&)>;

    static constexpr const char* kServiceEngineName = "Quorvantel AI";

    // `editing` is the agent being changed; none makes a new one.
    AgentProfileEditor(std::optional<Profile> editing, SaveHandler onSave, std::function<void()> onCancel,
                       Environment environment, QObject* parent = nullptr);
    ~AgentProfileEditor() override;

    bool isEditing() const { return m_editing; }
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    CodingAgent engine() const { return m_engine; }
    void setEngine(CodingAgent engine);
    QString engineRaw() const { return m_engine.rawValue(); }
    void setEngineRaw(const QString& raw);
    const QString& brief() const { return m_brief; }
    void setBrief(const QString& brief);
    bool canSave() const;
    const QString& saveError() const { return m_saveError; }
    bool voiceOpen() const { return m_voiceOpen; }
    EngineChoiceModel& engineChoices() { return m_choices; }
    QAbstractItemModel* engineChoicesModel() { return &m_choices; }

    // The first installed coding agent in the fixed order; Claude Code before any probe or
    // when nothing is installed.
    static CodingAgent defaultEngine(const AgentAvailability& availability);
    // The selected engine when it can hold a chat and is installed, else Claude Code, else
    // Codex when installed; none when neither is.
    std::optional<CodingAgent> localDraftEngine() const;
    // What drafts: "Quorvantel AI" when signed in, else the local engine's name; none when
    // nothing can.
    std::optional<QString> draftingEngineName() const;

    // The primary button, the save chord and Return in the name field.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // "Create with AI": new agents only.
    Q_INVOKABLE void openVoice();
    // Back and Esc on the stage: the draft in flight is dropped and the name field focused.
    Q_INVOKABLE void closeVoice();
    // The typed sentence of the stage; ignored when blank or while a draft is being made.
    Q_INVOKABLE void submitTyped(const QString& text);

    // Drafts a name and brief from the sentence; `done` runs once, later or at once.
    void draftWithAI(const QString& seed, DraftCompletion done);
    // Fills the form from a finished draft and closes the stage.
    void applyDraft(const AgentDraft& draft);

    StagePhase stagePhase() const { return m_phase; }
    QString stagePhaseName() const;
    QString stageTitle() const;
    QString stageSubtitle() const;
    QString stageFootnote() const;
    const QString& stageTranscript() const { return m_transcript; }
    QString stageTranscriptLine() const;
    bool typedEnabled() const { return m_phase == StagePhase::idle || m_phase == StagePhase::error; }
    // The service records this sheet still holds: the form's draft and the stage's.
    std::optional<QString> formRecord() const { return m_formRecord; }
    std::optional<QString> stageRecord() const { return m_stageRecord; }

signals:
    void nameChanged();
    void engineChanged();
    void briefChanged();
    void saveErrorChanged();
    void voiceOpenChanged();
    void stageChanged();
    // The name field takes the keyboard focus.
    void focusNameRequested();

private:
    void setSaveError(const QString& error);
    void setStage(StagePhase phase);
    // Drops the draft in flight: its answer is ignored and a local run is ended.
    void cancelStage();
    void finishDraft(quint64 generation, const Expected<AgentDraft, QString>& answer);
    // Deletes a service record in the background; failures are not reported.
    void discardRecord(std::optional<QString>& id);
    bool signedIn() const;
    QNetworkAccessManager* session() const;

    bool m_editing;
    SaveHandler m_onSave;
    std::function<void()> m_onCancel;
    Environment m_env;
    QPointer<AuthStore> m_auth;
    AgentAvailability* m_availability;
    QString m_name;
    CodingAgent m_engine;
    QString m_brief;
    QString m_saveError;
    bool m_voiceOpen = false;
    bool m_saved = false;
    EngineChoiceModel m_choices;
    AgentDraftRunner m_runner;

    StagePhase m_phase = StagePhase::idle;
    QString m_transcript;
    QString m_error;
    AgentDraft m_drafted;
    quint64 m_generation = 0;
    QTimer m_handOff;
    std::optional<QString> m_stageRecord;
    std::optional<QString> m_formRecord;
};

} // namespace qv
