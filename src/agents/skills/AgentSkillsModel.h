#pragma once

#include "agents/mind/AgentMindStore.h"
#include "agents/skills/SkillLibrary.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantList>

#include <functional>
#include <optional>
#include <utility>

namespace qv {

class KeyedRowsModel;

// The skills face of one standing agent: the skills the mind store last published for the
// agent (in the store's order), the starters it does not have yet, the open skill found again
// by id after every reload, and the read, edit, save and delete flow around it. It holds view
// state only; every read and write of the agent's home goes through the store.
//
// A Save never writes over a file that changed since the draft was started unseen: when the
// skill's text on disk is no longer the one "Edit" copied (the store refused a save and read
// the newer file, or a reload brought it in), Save first shows that text in a confirmation,
// and only "Overwrite" writes. Main thread.
class AgentSkillsModel : public QObject {
    Q_OBJECT
    // "list", "empty" or "detail".
    Q_PROPERTY(QString face READ face NOTIFY changed)
    Q_PROPERTY(QString agentName READ agentName NOTIFY changed)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
    // One map per starter on offer, in table order: id, title, summary.
    Q_PROPERTY(QVariantList availableStarters READ availableStarters NOTIFY changed)
    Q_PROPERTY(QString addStarterTooltip READ addStarterTooltip NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyBody READ emptyBody CONSTANT)

    Q_PROPERTY(QString openSkillID READ openSkillText NOTIFY changed)
    Q_PROPERTY(QString openName READ openName NOTIFY changed)
    Q_PROPERTY(QString openDescription READ openDescription NOTIFY changed)
    Q_PROPERTY(bool openDescriptionIsEmpty READ openDescriptionIsEmpty NOTIFY changed)
    Q_PROPERTY(QString openMarkdown READ openMarkdown NOTIFY changed)
    Q_PROPERTY(QString openUpdatedLabel READ openUpdatedLabel NOTIFY changed)
    Q_PROPERTY(QString writeFailure READ writeFailure NOTIFY changed)

    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool confirmingDelete READ confirmingDelete NOTIFY changed)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY changed)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY changed)
    Q_PROPERTY(bool confirmingOverwrite READ confirmingOverwrite NOTIFY changed)
    // The file on disk now, shown read-only in the overwrite confirmation.
    Q_PROPERTY(QString diskText READ diskText NOTIFY changed)
public:
    struct Environment {
        AgentMindStore* minds = nullptr;
        // The clock of the ages; the current time when unset.
        std::function<QDateTime()> now;
    };

    static inline const QString kEmptyRowDescription = QStringLiteral("No description — the agent should add one.");
    static inline const QString kEmptyDetailDescription =
        QStringLiteral("No description — the agent should add one, it's what retrieval keys on.");

    explicit AgentSkillsModel(Environment environment, QObject* parent = nullptr);
    ~AgentSkillsModel() override;

    // The agent shown. Another id closes the open skill and drops an unsaved draft without a
    // question, and reads the new agent's home; the same id reads nothing again.
    void setAgent(const QUuid& id, const QString& name);
    // The pane came on screen: the list with nothing open, read from the agent's home anew.
    Q_INVOKABLE void appear();

    QString face() const;
    QString agentName() const { return m_name; }
    KeyedRowsModel* rows() const { return m_rows; }
    QObject* rowsObject() const;
    QList<LearnedSkill> skills() const;
    QList<AgentSkill> starters() const;
    QVariantList availableStarters() const;
    QString addStarterTooltip() const;
    QString emptyTitle() const;
    static QString emptyBody();

    std::optional<LearnedSkill> openSkill() const;
    QString openSkillText() const { return m_openID.value_or(QString()); }
    QString openName() const;
    QString openDescription() const;
    bool openDescriptionIsEmpty() const;
    QString openMarkdown() const;
    QString openUpdatedLabel() const;
    QString writeFailure() const;

    bool editing() const { return m_editing; }
    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);
    bool confirmingDelete() const { return m_confirmingDelete; }
    QString deleteTitle() const;
    QString deleteMessage() const;
    bool confirmingOverwrite() const { return m_diskText.has_value(); }
    QString diskText() const { return m_diskText.value_or(QString()); }

    // The row texts, for the rows and the tests.
    static QString usesText(qint64 uses);

    Q_INVOKABLE void open(const QString& skillID);
    Q_INVOKABLE void back();
    // The SKILL.md of the published skill with that id; empty when there is none.
    QString fileOf(const QString& skillID) const;
    Q_INVOKABLE void addStarter(const QString& starterID);
    Q_INVOKABLE void beginEdit();
    Q_INVOKABLE void cancelEdit();
    // Writes the draft, or first asks when the file changed since "Edit"; true when written.
    Q_INVOKABLE bool save();
    Q_INVOKABLE bool confirmOverwrite();
    Q_INVOKABLE void cancelOverwrite();
    Q_INVOKABLE void requestDelete();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

signals:
    void changed();
    void draftChanged();

private:
    void load();
    // The skill shown (none: the list), with no edit or confirmation in progress.
    void show(const std::optional<QString>& skillID);
    void publish();
    bool write(const QString& expected);
    QDateTime now() const;

    Environment m_env;
    QPointer<AgentMindStore> m_store;
    KeyedRowsModel* m_rows;
    std::optional<QUuid> m_agent;
    QString m_name;
    std::optional<QString> m_openID;
    bool m_editing = false;
    QString m_draft;
    // The text "Edit" started the draft from.
    std::optional<QString> m_editBase;
    std::optional<QString> m_diskText;
    bool m_confirmingDelete = false;
    // The skill whose delete failed, and why, until it is gone or another delete is tried.
    std::optional<std::pair<QString, QString>> m_deleteFailure;
};

} // namespace qv
