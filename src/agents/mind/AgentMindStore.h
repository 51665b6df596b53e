#pragma once

#include "agents/MemoryLedgerError.h"
#include "agents/MemoryTarget.h"
#include "agents/mind/LearnedSkill.h"
#include "base/Expected.h"
#include "base/SerialQueue.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

struct FileStamp;

// One agent's home folder and the four places inside it.
struct AgentHome {
    QString root;
    QString memoryFile() const { return root + QStringLiteral("/MEMORY.md"); }
    QString userFile() const { return root + QStringLiteral("/USER.md"); }
    QString skillsFolder() const { return root + QStringLiteral("/skills"); }
    QString workFolder() const { return root + QStringLiteral("/work"); }
    bool operator==(const AgentHome&) const = default;
};

// What the application holds of one agent's home: both memory files' texts, the skills
// ordered by name and the two files' modification times.
struct AgentMind {
    QString memory;
    QString user;
    QList<LearnedSkill> skills;
    std::optional<QDateTime> memoryUpdatedAt;
    std::optional<QDateTime> userUpdatedAt;
    bool operator==(const AgentMind&) const = default;
};

// What one read of a home found: the mind, and a sentence for each memory file that could
// not be read, whose text is then the one held before.
struct AgentMindRead {
    AgentMind mind;
    QStringList failures;
};

// The bundled text of a starter skill, by its id; none when the application ships none.
class StarterSkillTexts {
public:
    virtual ~StarterSkillTexts() = default;
    virtual std::optional<QString> bundledMarkdown(const QString& starterID) const = 0;
};

// The only writer of the agents' home folders ("Agents/<UUID>/" with MEMORY.md, USER.md,
// skills/<name>/SKILL.md and work/). Agents and the user edit those files from outside too,
// so every write compares the file with the text its caller last saw and, once the new
// content is on disk, checks again that nobody replaced or touched the file in between;
// either difference refuses the write and publishes what is on disk now.
//
// The memory files hold personal facts: every folder is created 0700 and every file 0600.
// Main thread; every operation but loadMindInBackground does its file work synchronously
// and publishes before it returns. Failures end in `lastWriteFailure`; only the memory back ends throw (return
// MemoryLedgerError).
class AgentMindStore : public QObject {
    Q_OBJECT
public:
    // Creates `base` (owner-only) with its parents; a failure is logged and the store goes on.
    explicit AgentMindStore(QString base, std::shared_ptr<const StarterSkillTexts> starters = {},
                            QObject* parent = nullptr);

    const QString& base() const { return m_base; }
    const QHash<QUuid, AgentMind>& minds() const { return m_minds; }
    std::optional<AgentMind> mind(const QUuid& agent) const;
    const std::optional<QString>& lastWriteFailure() const { return m_lastWriteFailure; }

    AgentHome home(const QUuid& agent) const;
    // Creates what is missing of the home: skills/, work/, empty MEMORY.md and USER.md. An
    // existing file is never touched. Any thread.
    static void prepareHome(const AgentHome& home);
    // Prepares the home and reads its files, touching no store; any thread.
    static AgentMindRead readHome(const AgentHome& home, const AgentMind& previous);

    AgentMind loadMind(const QUuid& agent);
    // The same read on the store's files thread, published on the main thread, where `done`
    // then runs with the mind, or with why a memory file could not be read (the mind held
    // before stays published then). A store destroyed meanwhile calls `done` with a failure.
    void loadMindInBackground(const QUuid& agent, std::function<void(Expected<AgentMind, QString>)> done);
    // `expected` is the text the caller believes is on disk; without one, the published text.
    bool writeMemoryFile(const QString& text, MemoryTarget target, const QUuid& agent,
                         const std::optional<QString>& expected = std::nullopt);
    Expected<Ok, MemoryLedgerError> commitMemoryFile(const QString& text, MemoryTarget target, const QUuid& agent);
    // The stored entry: trimmed, without a leading "- ", and " — " + the reason when one is given.
    // Without a cap, 2200 characters for MEMORY.md and 1375 for USER.md.
    Expected<QString, MemoryLedgerError> addMemory(const QString& text, const std::optional<QString>& reason,
                                                   MemoryTarget target, std::optional<qsizetype> cap,
                                                   const QUuid& agent);
    Expected<QString, MemoryLedgerError> forgetMemory(const QString& match, MemoryTarget target, const QUuid& agent);
    // MEMORY.md's matches first, then USER.md's, when no target is given.
    QStringList searchMemory(const QString& query, std::optional<MemoryTarget> target, const QUuid& agent);

    bool writeSkill(const QString& text, const QString& name, const QUuid& agent,
                    const std::optional<QString>& expected = std::nullopt);
    bool recordSkillUse(const QString& name, const std::optional<QString>& outcome, const QDateTime& time,
                        const QUuid& agent);
    bool addStarterSkill(const QString& starterID, const QUuid& agent);
    // False, with the reason in `lastWriteFailure`, when the skill could not be removed.
    bool deleteSkill(const QString& name, const QUuid& agent);
    void removeHome(const QUuid& agent);
    // The home folder goes to the desktop trash whole: a link inside moves as a link, its
    // target untouched. The folder's path when the trash refused it (it stays, as does its
    // published mind); none when it went or there was none.
    std::optional<QString> trashHome(const QUuid& agent);

    // The skill's folder (the trimmed name under skills/, unresolved), or none when the name
    // is not one folder or the folder leads out of the skills folder of this home.
    std::optional<QString> skillFolder(const QString& name, const AgentHome& home) const;
    // The skill's entry under skills/ (the trimmed name), which may be a link; none when the
    // name is not one folder or the skills folder itself leads out of this home.
    std::optional<QString> skillEntry(const QString& name, const AgentHome& home) const;

    // Runs with the file's path after the new content is on disk and before the last check,
    // so a test can play a writer that comes in between.
    void setBeforeReplaceProbe(std::function<void(const QString& path)> probe) { m_probe = std::move(probe); }

signals:
    void mindsChanged();
    void lastWriteFailureChanged();

private:
    // Writes owner-only unless the file differs now from the version `read`; a difference
    // refuses with the changed-on-disk text and publishes what is on disk, a failure says why.
    bool saveGuarded(const QString& path, const QString& text, const FileStamp& read, const QString& file,
                     const QUuid& agent);
    void publish(const QUuid& agent, const AgentMind& mind);
    void setFailure(std::optional<QString> text);

    QString m_base;
    std::shared_ptr<const StarterSkillTexts> m_starters;
    QHash<QUuid, AgentMind> m_minds;
    std::optional<QString> m_lastWriteFailure;
    std::function<void(const QString&)> m_probe;
    SerialQueue m_files{"ai.quorvantel.one.minds"};
};

} // namespace qv
