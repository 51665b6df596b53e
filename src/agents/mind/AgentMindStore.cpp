/*
 * Keeps each agent's memory, user notes and skills as files in a folder of its own under one base,
 * and publishes the last state read or written in m_minds. Writes of memory and of existing skills
 * first compare the disk with the text the edit started from, then save through saveGuarded, which
 * checks the file's stamp once more; a mismatch refuses the edit and reloads the agent. Skill
 * names are resolved to a path inside the home before anything is written or deleted. The latest
 * problem stands in m_lastWriteFailure until another replaces it or a successful change clears it.
 */
#include "AgentMindStore.h"

#include "agents/MemoryLedger.h"
#include "agents/mind/MindFiles.h"
#include "app/store/JSONCodec.h"
#include "base/AtomicFile.h"
#include "base/BaseLog.h"
#include "base/FileOps.h"
#include "base/NormalizedRoot.h"
#include "base/TextTrim.h"

#include <QCollator>
#include <QCoreApplication>
#include <QPointer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>

namespace qv {

namespace {

// Used by addMemory when the caller gives no cap. They bind additions only: writeMemoryFile saves
// a text of whatever length it is given.
constexpr qsizetype kDefaultMemoryCap = 2200;
constexpr qsizetype kDefaultUserCap = 1375;

QString fileName(MemoryTarget target)
{
    return target == MemoryTarget::memory ? QStringLiteral("MEMORY.md") : QStringLiteral("USER.md");
}

QString filePath(const AgentHome& home, MemoryTarget target)
{
    return target == MemoryTarget::memory ? home.memoryFile() : home.userFile();
}

// Returns a reference so that writeMemoryFile can assign through it.
QString& textOf(AgentMind& mind, MemoryTarget target)
{
    return target == MemoryTarget::memory ? mind.memory : mind.user;
}

const QString& textOf(const AgentMind& mind, MemoryTarget target)
{
    return target == MemoryTarget::memory ? mind.memory : mind.user;
}

QString changedOnDisk(const QString& file)
{
    return QStringLiteral("Not saving %1 because it changed on disk. Re-open it and apply the edit again.").arg(file);
}

// Private folders: the memory files hold what an agent knows about its user.
bool ensurePrivateFolder(const QString& path, QString* error = nullptr)
{
    auto made = ensureDirectoryPath(path, true);
    if (made)
        return true;
    qCWarning(BaseLog::store()).noquote() << "could not create" << path << made.error().message;
    if (error)
        *error = made.error().message;
    return false;
}

// Names are compared by the user's locale without regard to case. The sort is stable, so "Scout"
// and "scout" compare equal and keep the order in which the folder listing gave them.
void sortByName(QList<LearnedSkill>& skills)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(skills.begin(), skills.end(), [&](const LearnedSkill& a, const LearnedSkill& b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

} // namespace

// cleanPath drops a trailing slash, so home() can join the agent's folder with a single "/". A
// base folder that cannot be created is only logged here, and later operations report their own
// failures.
AgentMindStore::AgentMindStore(QString base, std::shared_ptr<const StarterSkillTexts> starters, QObject* parent)
    : QObject(parent), m_base(QDir::cleanPath(std::move(base))), m_starters(std::move(starters))
{
    ensurePrivateFolder(m_base);
}

// Answers from memory without touching the disk. None means that the agent has not been loaded or
// that its home was removed, which differs from a loaded mind with empty texts.
std::optional<AgentMind> AgentMindStore::mind(const QUuid& agent) const
{
    auto it = m_minds.constFind(agent);
    if (it == m_minds.cend())
        return std::nullopt;
    return *it;
}

AgentHome AgentMindStore::home(const QUuid& agent) const
{
    return AgentHome{m_base + QLatin1Char('/') + uuidText(agent)};
}

void AgentMindStore::prepareHome(const AgentHome& home)
{
    // The home itself first, so that it too is created owner-only rather than as a parent.
    ensurePrivateFolder(home.root);
    ensurePrivateFolder(home.skillsFolder());
    ensurePrivateFolder(home.workFolder());
    for (const QString& path : {home.memoryFile(), home.userFile()}) {
        if (pathOccupied(path))
            continue;
        // Only where nothing is: a file that appears meanwhile is kept.
        auto saved = saveFileAtomically(path, {}, FileMode::OwnerOnly, [&]() -> std::optional<SaveError> {
            if (pathOccupied(path))
                return SaveError{QStringLiteral("%1 appeared meanwhile").arg(path)};
            return std::nullopt;
        });
        if (!saved)
            qCWarning(BaseLog::store()).noquote() << "could not create" << path << saved.error().message;
    }
}

void AgentMindStore::publish(const QUuid& agent, const AgentMind& mind)
{
    // Stored before the signal, so a slot that calls mind() already gets the new state.
    m_minds.insert(agent, mind);
    emit mindsChanged();
}

void AgentMindStore::setFailure(std::optional<QString> text)
{
    // The same text twice in a row is announced once.
    if (m_lastWriteFailure == text)
        return;
    m_lastWriteFailure = std::move(text);
    emit lastWriteFailureChanged();
}

// Works from its arguments alone, because loadMindInBackground runs it on a worker while the store
// may be going away. It also creates missing folders and files, so loading an agent can write to
// the disk.
AgentMindRead AgentMindStore::readHome(const AgentHome& home, const AgentMind& previous)
{
    prepareHome(home);
    AgentMindRead read;
    AgentMind& loaded = read.mind;
    auto text = [&](const QString& path, const QString& label, const QString& fallback) {
        auto file = readTextFile(path);
        if (file)
            return file->text;
        // A file that cannot be read keeps the text published before, so a read error does not
        // look like a memory that was emptied.
        read.failures.append(QStringLiteral("Couldn't read %1 — %2").arg(label, file.error()));
        return fallback;
    };
    loaded.memory = text(home.memoryFile(), QStringLiteral("MEMORY.md"), previous.memory);
    loaded.user = text(home.userFile(), QStringLiteral("USER.md"), previous.user);
    auto modified = [](const QString& path) -> std::optional<QDateTime> {
        const QFileInfo info(path);
        if (!info.exists())
            return std::nullopt;
        return info.lastModified().toUTC();
    };
    loaded.memoryUpdatedAt = modified(home.memoryFile());
    loaded.userUpdatedAt = modified(home.userFile());
    const QDir skills(home.skillsFolder());
    for (const QFileInfo& entry : skills.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A folder in which scanSkills finds no skill is left out without being counted as a
        // failure.
        if (auto skill = LearnedSkill::scanSkills(entry.filePath()))
            loaded.skills.append(std::move(*skill));
    }
    sortByName(loaded.skills);
    return read;
}

AgentMind AgentMindStore::loadMind(const QUuid& agent)
{
    AgentMindRead read = readHome(home(agent), mind(agent).value_or(AgentMind{}));
    // Each call replaces the one before, so with both files unreadable the USER.md text is what
    // stays. A read without failures leaves an older failure standing, and the writers depend on
    // that: they set their reason first and then reload.
    for (const QString& failure : std::as_const(read.failures))
        setFailure(failure);
    publish(agent, read.mind);
    // A member of a local is not moved implicitly on return, hence the std::move. Publishing has
    // to come first, while the mind still has its contents.
    return std::move(read.mind);
}

void AgentMindStore::loadMindInBackground(const QUuid& agent, std::function<void(Expected<AgentMind, QString>)> done)
{
    // The worker only carries this pointer along; it is tested in the queued call below. The home
    // path and the previous mind are copied now, so the worker needs nothing from the store.
    const QPointer<AgentMindStore> weak(this);
    m_files.async([weak, agent, home = home(agent), previous = mind(agent).value_or(AgentMind{}),
                   done = std::move(done)]() mutable {
        AgentMindRead read = readHome(home, previous);
        // Posted to the application object rather than to the store, so done can still be called,
        // with an error, after the store is destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, agent, read = std::move(read), done = std::move(done)] {
                if (!weak) {
                    done(unexpected(QStringLiteral("The agent's files were closed before they could be read.")));
                    return;
                }
                for (const QString& failure : read.failures)
                    weak->setFailure(failure);
                // Published even when a file failed, with the previous text in its place, while
                // done gets the failures joined into one text instead of the mind.
                weak->publish(agent, read.mind);
                if (read.failures.isEmpty())
                    done(read.mind);
                else
                    done(unexpected(read.failures.join(QLatin1Char(' '))));
            },
            Qt::QueuedConnection);
    });
}

bool AgentMindStore::saveGuarded(const QString& path, const QString& text, const FileStamp& read,
                                 const QString& file, const QUuid& agent)
{
    // Tells a refusal by the check below from an ordinary write error, since both come back as a
    // failed save.
    bool changed = false;
    auto saved = saveFileAtomically(path, text.toUtf8(), FileMode::OwnerOnly, [&]() -> std::optional<SaveError> {
        // Runs just before the stamps are compared, so whatever the probe does to the file counts
        // as a change on disk.
        if (m_probe)
            m_probe(path);
        if (FileStamp::of(path) == read)
            return std::nullopt;
        changed = true;
        return SaveError{QStringLiteral("%1 changed on disk").arg(path)};
    });
    if (saved)
        return true;
    if (changed) {
        // The reload replaces the published mind with what is on disk now, so that the next edit
        // starts from the current text.
        setFailure(changedOnDisk(file));
        loadMind(agent);
    } else {
        setFailure(QStringLiteral("Couldn't save %1 — %2").arg(file, saved.error().message));
    }
    return false;
}

bool AgentMindStore::writeMemoryFile(const QString& text, MemoryTarget target, const QUuid& agent,
                                     const std::optional<QString>& expected)
{
    const AgentHome h = home(agent);
    prepareHome(h);
    const QString file = fileName(target);
    const QString path = filePath(h, target);
    const std::optional<AgentMind> published = mind(agent);
    // The text the edit is taken to start from: the caller's, else the published one, else empty.
    // For an agent not loaded yet, a file with other content is therefore refused rather than
    // replaced.
    const QString baseline = expected ? *expected : published ? textOf(*published, target) : QString();

    auto read = readTextFile(path);
    if (!read) {
        setFailure(QStringLiteral("Couldn't read %1 — not overwriting it. %2").arg(file, read.error()));
        return false;
    }
    // A missing file passes, as does one that still holds the baseline or already holds the new
    // text. With baseline "A" and new text "C", a file reading "B" is refused, while "A" or "C"
    // goes on to the save.
    if (read->exists && !MemoryLedger::textsEqual(read->text, baseline) && !MemoryLedger::textsEqual(read->text, text)) {
        setFailure(changedOnDisk(file));
        loadMind(agent);
        return false;
    }
    // The stamp belongs to the read compared above, so a change made between that comparison and
    // the save is still caught.
    if (!saveGuarded(path, text, read->stamp, file, agent))
        return false;
    setFailure(std::nullopt);
    // Only the written half is replaced and the home is not read again; its time is the clock's,
    // not the file's. Skills and the other text stay as published.
    AgentMind updated = mind(agent).value_or(AgentMind{});
    textOf(updated, target) = text;
    (target == MemoryTarget::memory ? updated.memoryUpdatedAt : updated.userUpdatedAt) = QDateTime::currentDateTimeUtc();
    publish(agent, updated);
    return true;
}

Expected<Ok, MemoryLedgerError> AgentMindStore::commitMemoryFile(const QString& text, MemoryTarget target, const QUuid& agent)
{
    if (writeMemoryFile(text, target, agent))
        return Ok{};
    // Each way writeMemoryFile returns false has set a failure text, so this is the reason for the
    // present refusal.
    return unexpected(MemoryLedgerError::writeFailed(m_lastWriteFailure.value_or(QString())));
}

Expected<QString, MemoryLedgerError> AgentMindStore::addMemory(const QString& text, const std::optional<QString>& reason,
                                                               MemoryTarget target, std::optional<qsizetype> cap,
                                                               const QUuid& agent)
{
    // Reading the disk first makes the ledger start from the current file, and publishes that same
    // text as the baseline the commit compares against.
    AgentMind current = loadMind(agent);
    QString entry = text.trimmed();
    // One list mark is dropped before the reason is joined on: "- likes tea" with the reason "said
    // so" becomes "likes tea — said so".
    if (entry.startsWith(QStringLiteral("- ")))
        entry = trimmedSpacesAndTabs(entry.mid(2));
    if (reason && !reason->isEmpty())
        entry += QStringLiteral(" — ") + *reason;
    // The reason is already part of the entry here, so it counts towards the limit. An addition
    // the ledger refuses returns before anything is written.
    const qsizetype limit = cap.value_or(target == MemoryTarget::memory ? kDefaultMemoryCap : kDefaultUserCap);
    MemoryLedger ledger{MemoryLedger::parse(textOf(current, target))};
    if (auto added = ledger.add(entry, limit); !added)
        return unexpected(added.error());
    if (auto committed = commitMemoryFile(ledger.text(), target, agent); !committed)
        return unexpected(committed.error());
    return entry;
}

Expected<QString, MemoryLedgerError> AgentMindStore::forgetMemory(const QString& match, MemoryTarget target, const QUuid& agent)
{
    AgentMind current = loadMind(agent);
    MemoryLedger ledger{MemoryLedger::parse(textOf(current, target))};
    auto removed = ledger.remove(match);
    if (!removed)
        return unexpected(removed.error());
    if (auto committed = commitMemoryFile(ledger.text(), target, agent); !committed)
        return unexpected(committed.error());
    // Returned only once the shorter ledger is saved; on a failed commit the caller gets the error
    // instead.
    return *removed;
}

QStringList AgentMindStore::searchMemory(const QString& query, std::optional<MemoryTarget> target, const QUuid& agent)
{
    // A search reads the disk too, so it publishes the mind and emits mindsChanged like any other
    // load.
    AgentMind current = loadMind(agent);
    // Hits come grouped by target, in the order of this list, and within a target in the order
    // matchIndices gives.
    const QList<MemoryTarget> targets = target ? QList<MemoryTarget>{*target} : allMemoryTargets();
    QStringList found;
    for (MemoryTarget t : targets) {
        const MemoryLedger ledger{MemoryLedger::parse(textOf(current, t))};
        for (qsizetype i : ledger.matchIndices(query))
            found.append(ledger.entries[i]);
    }
    return found;
}

std::optional<QString> AgentMindStore::skillEntry(const QString& name, const AgentHome& home) const
{
    const QString trimmed = name.trimmed();
    // The name has to be one path component: "a/b" would reach a nested folder and ".." the home
    // itself.
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String("..")
        || trimmed.contains(QLatin1Char('/')) || trimmed.contains(QLatin1Char('\\')))
        return std::nullopt;
    // Resolved through every link that exists: a skills folder that is a link leading
    // elsewhere would take a write or a removal out of the home.
    if (normalizedRoot(home.skillsFolder()) != normalizedRoot(home.root) + QStringLiteral("/skills"))
        return std::nullopt;
    // Returned unresolved, because the entry may itself be a link and deleteSkill has to see that.
    return home.skillsFolder() + QLatin1Char('/') + trimmed;
}

std::optional<QString> AgentMindStore::skillFolder(const QString& name, const AgentHome& home) const
{
    // The slash closing the prefix makes it end on a whole folder name: "skills-old/x" does not
    // pass as lying inside "skills".
    const std::optional<QString> candidate = skillEntry(name, home);
    // Likewise a skill folder that is a link out of the skills folder.
    if (!candidate || !normalizedRoot(*candidate).startsWith(normalizedRoot(home.skillsFolder()) + QLatin1Char('/')))
        return std::nullopt;
    return candidate;
}

bool AgentMindStore::writeSkill(const QString& text, const QString& name, const QUuid& agent,
                                const std::optional<QString>& expected)
{
    const AgentHome h = home(agent);
    prepareHome(h);
    const auto folder = skillFolder(name, h);
    if (!folder) {
        setFailure(QStringLiteral("Not writing a skill named %1 — the name has to be a single folder.").arg(name));
        return false;
    }
    const QString file = name + QStringLiteral("/SKILL.md");
    const QString path = *folder + QStringLiteral("/SKILL.md");
    std::optional<QString> baseline = expected;
    // Without an expected text the published source of the skill with this id is the baseline.
    // When there is none either, a file already on disk passes only if it equals the new text.
    if (!baseline) {
        if (auto published = mind(agent)) {
            for (const LearnedSkill& skill : published->skills) {
                if (MemoryLedger::textsEqual(skill.id, name)) {
                    baseline = skill.source;
                    break;
                }
            }
        }
    }
    auto read = readTextFile(path);
    if (!read) {
        setFailure(QStringLiteral("Couldn't read %1 — not overwriting it. %2").arg(file, read.error()));
        return false;
    }
    if (read->exists) {
        const bool matches = (baseline && MemoryLedger::textsEqual(read->text, *baseline))
            || MemoryLedger::textsEqual(read->text, text);
        if (!matches) {
            setFailure(changedOnDisk(file));
            loadMind(agent);
            return false;
        }
        // A matching baseline is not enough here: blank text over a file with content is refused,
        // while blank over blank goes through.
        if (text.trimmed().isEmpty() && !read->text.trimmed().isEmpty()) {
            setFailure(QStringLiteral("Not saving an empty %1 over the one on disk. Re-open the skill and edit it again.").arg(file));
            return false;
        }
    }
    QString error;
    // Made only after the checks, so a write refused above leaves no new skill folder behind.
    if (!ensurePrivateFolder(*folder, &error)) {
        setFailure(QStringLiteral("Couldn't save %1 — %2").arg(file, error));
        return false;
    }
    if (!saveGuarded(path, text, read->stamp, file, agent))
        return false;
    setFailure(std::nullopt);
    // Unlike a memory write this reads the home again, since the published name, description and
    // use count come from scanning the file and the list has to be sorted anew.
    loadMind(agent);
    return true;
}

bool AgentMindStore::recordSkillUse(const QString& name, const std::optional<QString>& outcome, const QDateTime& time,
                                    const QUuid& agent)
{
    const AgentMind current = loadMind(agent);
    // Either the id or the display name may be given; if several skills match, the first in the
    // published name order is taken.
    const auto found = std::find_if(current.skills.cbegin(), current.skills.cend(), [&](const LearnedSkill& skill) {
        return MemoryLedger::textsEqual(skill.id, name) || MemoryLedger::textsEqual(skill.name, name);
    });
    if (found == current.skills.cend())
        return false;
    // Starts from the fields already in the file, so an absent or empty outcome leaves an earlier
    // last_outcome as it was.
    LearnedSkill::Fields fields = LearnedSkill::parseFrontMatter(found->source);
    fields.insert(QStringLiteral("name"), found->name);
    fields.insert(QStringLiteral("description"), found->description);
    fields.insert(QStringLiteral("uses"), QString::number(LearnedSkill::nextUses(found->uses)));
    fields.insert(QStringLiteral("last_used"), iso8601DateText(time));
    if (outcome && !outcome->isEmpty())
        fields.insert(QStringLiteral("last_outcome"), *outcome);
    // Written under the id, which names the folder, and not under the name passed in. The source
    // just loaded is the expected text, so an edit made since then is refused instead of being
    // overwritten.
    return writeSkill(LearnedSkill::renderFrontMatter(found->source, fields), found->id, agent, found->source);
}

bool AgentMindStore::addStarterSkill(const QString& starterID, const QUuid& agent)
{
    const AgentHome h = home(agent);
    prepareHome(h);
    // The same containment as the agent's own skills: a skills folder, or a folder of that
    // name, that leads out of the home takes no starter.
    const std::optional<QString> contained = skillFolder(starterID, h);
    if (!contained) {
        setFailure(QStringLiteral("Not adding %1 — the skills folder leads out of the agent's home.").arg(starterID));
        return false;
    }
    const QString folder = *contained;
    // An occupied folder is left as it is, so a starter cannot replace a skill the agent has. This
    // return and the one for an unknown starter set no failure text; the caller sees only false.
    if (pathOccupied(folder))
        return false;
    const std::optional<QString> text = m_starters ? m_starters->bundledMarkdown(starterID) : std::nullopt;
    if (!text)
        return false;
    QString error;
    // The folder and the file share one error text, and the file is tried only when the folder was
    // made.
    bool written = ensurePrivateFolder(folder, &error);
    if (written) {
        auto saved = saveFileAtomically(folder + QStringLiteral("/SKILL.md"), text->toUtf8(), FileMode::OwnerOnly);
        written = bool(saved);
        if (!saved)
            error = saved.error().message;
    }
    if (!written) {
        setFailure(QStringLiteral("Couldn't save %1/SKILL.md — %2").arg(starterID, error));
        return false;
    }
    setFailure(std::nullopt);
    loadMind(agent);
    return true;
}

bool AgentMindStore::deleteSkill(const QString& name, const QUuid& agent)
{
    const AgentHome h = home(agent);
    // Uses skillEntry and not skillFolder, because a link that leads out of the home may still be
    // deleted as a link.
    const std::optional<QString> entry = skillEntry(name, h);
    // Fills only %1; the later arg calls put the reason in place of %2.
    const QString refused = QStringLiteral("Couldn't delete %1 — %2.").arg(name);
    if (!entry) {
        setFailure(refused.arg(QStringLiteral("the skills folder leads out of the agent's home")));
        return false;
    }
    // An agent can make a skill folder that is a link to files elsewhere: the link is the
    // skill, so only the link goes and what it leads to stays. A folder goes with what is in
    // it, links inside removed as links.
    QString error;
    bool removed = false;
    // Asks about the entry itself and has to come first: skillFolder resolves links and would
    // refuse one that leads outside.
    if (QFileInfo(*entry).isSymLink()) {
        removed = removeItemIfPresent(*entry, &error);
    } else if (const std::optional<QString> folder = skillFolder(name, h)) {
        removed = removeItemIfPresent(*folder, &error);
    } else {
        error = QStringLiteral("the skill's folder leads out of the agent's home");
    }
    // A removal that stopped half-way leaves what is left listed; the mind is read either way.
    if (removed)
        setFailure(std::nullopt);
    else
        setFailure(refused.arg(error.isEmpty() ? QStringLiteral("it could not be removed") : error));
    loadMind(agent);
    return removed;
}

void AgentMindStore::removeHome(const QUuid& agent)
{
    removeItemIfPresent(home(agent).root);
    // Announced only when the agent had a published mind.
    if (m_minds.remove(agent))
        emit mindsChanged();
}

// None means that the home went to the trash or was not there. A returned path means that it did
// not reach the trash, and the published mind is then kept.
std::optional<QString> AgentMindStore::trashHome(const QUuid& agent)
{
    const QString root = home(agent).root;
    const QFileInfo info(root);
    // exists() follows links and is false for one whose target is gone, so a dangling link needs
    // the second test.
    if (info.exists() || info.isSymLink()) {
        // The desktop trash sits in the data folder, which a fresh account may not have yet.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        // When no trash can be made, Qt still renames the item into "files" under the
        // working directory and reports success: such an item is put back, and the folders
        // made for it there go again.
        const QDir here = QDir::current();
        // Noted before the move, so that only folders the move itself made are taken away again.
        const bool hadFiles = here.exists(QStringLiteral("files"));
        const bool hadInfo = here.exists(QStringLiteral("info"));
        // A rename into the trash, never a walk through the folder.
        QString trashed;
        if (!QFile::moveToTrash(root, &trashed))
            return root;
        // A relative result is the sign of that fallback: "files/abc" under a working directory of
        // /work stands for /work/files/abc.
        if (QFileInfo(trashed).isRelative()) {
            const QString stray = here.absoluteFilePath(trashed);
            if (QDir().rename(stray, root)) {
                // The move also leaves a record named after the item, such as
                // "info/abc.trashinfo"; it goes first, since rmdir removes only an empty folder.
                QFile::remove(here.absoluteFilePath(QStringLiteral("info/") + QFileInfo(stray).fileName()
                                                    + QStringLiteral(".trashinfo")));
                if (!hadFiles)
                    here.rmdir(QStringLiteral("files"));
                if (!hadInfo)
                    here.rmdir(QStringLiteral("info"));
            } else {
                qCWarning(BaseLog::store()).noquote() << "agent home trashed outside any trash, at" << stray;
            }
            return root;
        }
    }
    if (m_minds.remove(agent))
        emit mindsChanged();
    return std::nullopt;
}

} // namespace qv
