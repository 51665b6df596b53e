#pragma once

#include "agents/mind/AgentMindStore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv {

// One of the starter skills the application ships.
struct AgentSkill {
    QString id; // also its folder name and part of its resource name
    QString title;
    QString summary;
    QString icon; // a symbol name

    // The five starters, in the order of the page's rows and of every scan.
    static const QList<AgentSkill>& starters();
    static std::optional<AgentSkill> starter(const QString& id);
    bool operator==(const AgentSkill&) const = default;
};

// The starters' texts for copying one into an agent's own skills folder (unmarked).
class BundledStarterSkillTexts : public StarterSkillTexts {
public:
    std::optional<QString> bundledMarkdown(const QString& starterID) const override;
};

enum class SkillState { notInstalled, installed, outdated, foreign };

// Installs the starter skills into the user-scope skill folders of the agent tools on this
// computer (~/.claude/skills, ~/.codex/skills, whichever exist), tells each starter's state
// there, updates and uninstalls them. It only ever writes or removes a file that carries its
// marker line inside the file's leading front matter: a SKILL.md the user wrote under the
// same name is never touched. Reads open only regular files, without following links and
// up to 1 MiB, so a pipe or a huge file at SKILL.md never stalls the main thread; such an
// item counts as the user's.
//
// Main thread; every operation does its file work synchronously.
class SkillLibrary : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kMarker = "quorvantel_one: bundled";
    static constexpr qint64 kReadLimit = 1024 * 1024;

    // The starter's text by id; none when the application ships none (or not as UTF-8).
    using StarterTexts = std::function<std::optional<QString>(const QString& id)>;

    explicit SkillLibrary(QString home, QObject* parent = nullptr);
    // With the user's home folder, made on first use.
    static SkillLibrary& shared();

    const QString& home() const { return m_home; }
    // Empty until the first scan.
    const QHash<QString, SkillState>& states() const { return m_states; }
    // A starter without an entry (before the first scan) is not installed.
    SkillState stateOf(const QString& id) const { return m_states.value(id, SkillState::notInstalled); }
    // The skill folders that existed at the last scan, in candidate order.
    const QStringList& targets() const { return m_targets; }

    void setStarterTexts(StarterTexts texts) { m_texts = std::move(texts); }

    void scan();
    SkillState state(const AgentSkill& skill) const;
    void install(const AgentSkill& skill);
    void uninstall(const AgentSkill& skill);
    bool isBusy(const QString& id) const { return m_installing.contains(id); }

    // <target>/<id> of the first target holding <id>/SKILL.md, whoever wrote it.
    std::optional<QString> installedFiles(const AgentSkill& skill) const;
    // The targets as "~/"-relative paths joined by " and "; empty without targets.
    QString targetsDescription() const;

    // The starter's text from the application's resources.
    static std::optional<QString> bundledMarkdown(const QString& id);
    // The text with the marker line inserted right above the closing "---" of its leading
    // front matter; unchanged when it has none.
    static QString stampMarker(const QString& text);
    // Whether the text carries the marker where stamping puts it: as a whole line inside the
    // leading front-matter block.
    static bool carriesMarker(const QString& text);
    // Removes a file or folder; a failure is logged on the "store" logger with the item's
    // last path component.
    static bool removeSkillItem(const QString& path);

signals:
    void statesChanged();
    void targetsChanged();

private:
    std::optional<QString> starterText(const QString& id) const;
    void setState(const QString& id, SkillState state);
    // Runs `work` unless the same starter's install or uninstall is running.
    void guarded(const QString& id, const std::function<void()>& work);

    QString m_home;
    QHash<QString, SkillState> m_states;
    QSet<QString> m_installing;
    QStringList m_targets;
    StarterTexts m_texts;
};

} // namespace qv
