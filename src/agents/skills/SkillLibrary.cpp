/*
 * Keeps the bundled starter skills in step with SKILL.md files in the user's agent folders. scan()
 * finds the target folders and publishes a state for each starter; install() and uninstall() work
 * on the targets that scan found, so a scan has to come first. They read the file through
 * readSkillFile(), let carriesMarker() decide who owns it, act, and have state() read the disk
 * again for the result. Shipped text gets its marker from stampMarker() before it is compared or
 * written.
 */
#include "agents/skills/SkillLibrary.h"

#include "base/AtomicFile.h"
#include "base/FileOps.h"
#include "telemetry/log/PerfCategory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

const QString kFrontMatterFence = u"---"_s;

// What stands at a starter's SKILL.md.
struct SkillFile {
    enum class Kind { missing, unreadable, text };
    Kind kind = Kind::missing;
    QString text;
};

// Reads only a regular file, not through a link, within the size limit, as strict UTF-8.
// Anything else that occupies the path is `unreadable`: the user's, and never touched.
SkillFile readSkillFile(const QString& path)
{
    if (!pathOccupied(path))
        return {};
    const SkillFile unreadableFile{SkillFile::Kind::unreadable, {}};
    // O_NOFOLLOW refuses a link in the last path component, and O_NONBLOCK keeps the open from
    // waiting for a writer when the path is a pipe.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return unreadableFile;
    struct stat st {};
    // Checked on the open descriptor, not on the path, so the file tested is the file read. A file
    // of exactly 1048576 bytes still passes; one byte more does not.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > SkillLibrary::kReadLimit) {
        ::close(fd);
        return unreadableFile;
    }
    const std::optional<QByteArray> bytes = readFully(fd, SkillLibrary::kReadLimit);
    ::close(fd);
    if (!bytes)
        return unreadableFile;
    // Byte for byte: a byte-order mark is part of what is compared.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: the conversion to QString runs it, so hasError() has a meaning
    // only after this line.
    QString text = decoder(*bytes);
    if (decoder.hasError())
        return unreadableFile;
    return {SkillFile::Kind::text, std::move(text)};
}

QString skillFolder(const QString& target, const QString& id)
{
    return target + u'/' + id;
}

QString skillFile(const QString& target, const QString& id)
{
    return skillFolder(target, id) + u"/SKILL.md"_s;
}

// The index of the line closing the leading front matter; none without one.
std::optional<qsizetype> frontMatterEnd(const QStringList& lines)
{
    // A fence has to be the whole line, so "--- " or "---\r" is none. An opening fence that is
    // never closed gives no front matter either.
    if (lines.size() < 2 || lines.first() != kFrontMatterFence)
        return std::nullopt;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i] == kFrontMatterFence)
            return i;
    }
    return std::nullopt;
}

// Whether the folder lists without a single entry (hidden ones count). A folder that cannot
// be listed, or a link in its place, is not empty.
bool folderIsEmpty(const QString& folder)
{
    DIR* listing = openFolderListing(folder);
    if (!listing)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(listing)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(listing);
    return empty;
}

} // namespace

const QList<AgentSkill>& AgentSkill::starters()
{
    static const QList<AgentSkill> list{
        {u"keep-a-memory"_s, u"Keep a memory"_s, u"What's worth remembering between chats."_s, u"brain"_s},
        {u"write-a-skill"_s, u"Write a skill"_s, u"Turn a procedure it just worked out into a reusable one."_s, u"wand.and.stars"_s},
        {u"research-a-question"_s, u"Research a question"_s, u"Answer from current sources, not from memory."_s, u"magnifyingglass"_s},
        {u"draft-for-a-reader"_s, u"Draft for a reader"_s, u"Write for one person and one action, then cut."_s, u"text.alignleft"_s},
        {u"root-cause"_s, u"Root cause"_s, u"Narrow a problem to its cause before proposing a fix."_s, u"scope"_s},
    };
    return list;
}

std::optional<AgentSkill> AgentSkill::starter(const QString& id)
{
    for (const AgentSkill& skill : starters()) {
        if (skill.id == id)
            return skill;
    }
    return std::nullopt;
}

// Touches no files: targets stay empty until scan(), and an install before it would write nothing
// and record notInstalled.
SkillLibrary::SkillLibrary(QString home, QObject* parent)
    : QObject(parent)
    , m_home(std::move(home))
    , m_texts(&SkillLibrary::bundledMarkdown)
{
}

SkillLibrary& SkillLibrary::shared()
{
    static SkillLibrary* library = new SkillLibrary(QDir::homePath());
    return *library;
}

std::optional<QString> SkillLibrary::bundledMarkdown(const QString& id)
{
    QFile file(u":/qv/agents/skills/skill-"_s + id + u".md"_s);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> BundledStarterSkillTexts::bundledMarkdown(const QString& starterID) const
{
    return SkillLibrary::bundledMarkdown(starterID);
}

QString SkillLibrary::stampMarker(const QString& text)
{
    // "---\nname: a\n---\nbody" splits into four lines with the closing fence at index 2; the
    // marker takes index 2 and the fence moves to 3. Split and join use the same separator and
    // keep empty parts, so the rest of the text comes back unchanged.
    QStringList lines = text.split(u'\n');
    const std::optional<qsizetype> end = frontMatterEnd(lines);
    if (!end)
        return text;
    lines.insert(*end, QString::fromLatin1(kMarker));
    return lines.join(u'\n');
}

// Ownership rests on this line alone: a marked file the user has since edited is still overwritten
// by install() and deleted by uninstall().
bool SkillLibrary::carriesMarker(const QString& text)
{
    // Only where stamping puts it: a user's file that merely mentions the marker in its body
    // (or in a code block, or with spaces around it) stays the user's.
    const QStringList lines = text.split(u'\n');
    const std::optional<qsizetype> end = frontMatterEnd(lines);
    if (!end)
        return false;
    for (qsizetype i = 1; i < *end; ++i) {
        if (lines[i] == QLatin1String(kMarker))
            return true;
    }
    return false;
}

bool SkillLibrary::removeSkillItem(const QString& path)
{
    const QFileInfo info(path);
    bool removed = false;
    // isDir() follows links, so a link to a folder is told apart here and only the link itself is
    // unlinked, not the contents it leads to.
    if (info.isDir() && !info.isSymLink())
        removed = QDir(path).removeRecursively();
    else
        removed = ::unlink(QFile::encodeName(path).constData()) == 0;
    if (!removed)
        qCCritical(Perf::logger(PerfCategory::store), "skill uninstall could not remove %s", qUtf8Printable(info.fileName()));
    return removed;
}

std::optional<QString> SkillLibrary::starterText(const QString& id) const
{
    return m_texts ? m_texts(id) : std::nullopt;
}

void SkillLibrary::scan()
{
    QStringList targets;
    for (const char* candidate : {"/.claude/skills", "/.codex/skills"}) {
        const QString path = m_home + QLatin1String(candidate);
        if (pathOccupied(path))
            targets.append(path);
    }
    // Set before the states are worked out, because state() loops over m_targets. Listeners to
    // targetsChanged still see the old states.
    if (targets != m_targets) {
        m_targets = targets;
        emit targetsChanged();
    }
    QHash<QString, SkillState> states;
    for (const AgentSkill& skill : AgentSkill::starters())
        states.insert(skill.id, state(skill));
    if (states != m_states) {
        m_states = std::move(states);
        emit statesChanged();
    }
}

// Folds the copies in all targets into one state. With one current and one older marked copy it
// gives outdated; with one current copy and one missing it gives notInstalled, so install is
// offered to fill the gap.
SkillState SkillLibrary::state(const AgentSkill& skill) const
{
    // Needed because a loop over no targets would fall through to installed.
    if (m_targets.isEmpty())
        return SkillState::notInstalled;
    const std::optional<QString> text = starterText(skill.id);
    // Without a shipped text there is nothing to compare with, and a marked file counts as
    // installed. Both sides are brought to the same Unicode form for the comparison, so a composed
    // and a decomposed accent are equal.
    const std::optional<QString> expected = text ? std::optional(stampMarker(*text)) : std::nullopt;
    bool sawForeign = false;
    bool sawDifferent = false;
    for (const QString& target : m_targets) {
        const SkillFile file = readSkillFile(skillFile(target, skill.id));
        if (file.kind == SkillFile::Kind::missing)
            return sawForeign ? SkillState::foreign : SkillState::notInstalled;
        if (file.kind == SkillFile::Kind::unreadable)
            return SkillState::foreign;
        if (!carriesMarker(file.text)) {
            sawForeign = true;
            continue;
        }
        // Compared as text, without trimming or line-end normalisation: a file differing
        // only in its line ends is out of date.
        if (expected && file.text.normalized(QString::NormalizationForm_D) != expected->normalized(QString::NormalizationForm_D))
            sawDifferent = true;
    }
    if (sawForeign)
        return SkillState::foreign;
    return sawDifferent ? SkillState::outdated : SkillState::installed;
}

void SkillLibrary::setState(const QString& id, SkillState state)
{
    // value() alone would give notInstalled for an id without an entry, so contains() is what lets
    // a first notInstalled be stored and signalled.
    if (m_states.contains(id) && m_states.value(id) == state)
        return;
    m_states.insert(id, state);
    emit statesChanged();
}

void SkillLibrary::guarded(const QString& id, const std::function<void()>& work)
{
    if (m_installing.contains(id))
        return;
    m_installing.insert(id);
    // The work ends in setState(), whose signal can run slots at once; a slot that calls install()
    // or uninstall() for this id again returns without effect.
    work();
    m_installing.remove(id);
}

void SkillLibrary::install(const AgentSkill& skill)
{
    guarded(skill.id, [&] {
        const std::optional<QString> starter = starterText(skill.id);
        if (!starter) {
            setState(skill.id, SkillState::notInstalled);
            return;
        }
        const QByteArray text = stampMarker(*starter).toUtf8();
        for (const QString& target : m_targets) {
            const QString path = skillFile(target, skill.id);
            const SkillFile existing = readSkillFile(path);
            if (existing.kind == SkillFile::Kind::unreadable)
                continue;
            if (existing.kind == SkillFile::Kind::text && !carriesMarker(existing.text))
                continue; // the user's own file under this name
            ensureDirectory(skillFolder(target, skill.id));
            // A failed write shows only in the state computed afresh below.
            (void)saveFileAtomically(path, text);
        }
        setState(skill.id, state(skill));
    });
}

void SkillLibrary::uninstall(const AgentSkill& skill)
{
    guarded(skill.id, [&] {
        for (const QString& target : m_targets) {
            const QString path = skillFile(target, skill.id);
            const SkillFile existing = readSkillFile(path);
            if (existing.kind != SkillFile::Kind::text || !carriesMarker(existing.text))
                continue;
            // The folder stays when the file could not be removed; otherwise it goes only if
            // nothing else is in it, since removeSkillItem() deletes folders with their contents.
            if (!removeSkillItem(path))
                continue;
            const QString folder = skillFolder(target, skill.id);
            if (folderIsEmpty(folder))
                (void)removeSkillItem(folder);
        }
        setState(skill.id, state(skill));
    });
}

std::optional<QString> SkillLibrary::installedFiles(const AgentSkill& skill) const
{
    // Tests presence and not the marker, in target order: with copies in both folders the first
    // one is returned.
    for (const QString& target : m_targets) {
        if (pathOccupied(skillFile(target, skill.id)))
            return skillFolder(target, skill.id);
    }
    return std::nullopt;
}

QString SkillLibrary::targetsDescription() const
{
    QStringList shown;
    for (QString target : m_targets) {
        target.remove(m_home + u'/');
        shown.append(u"~/"_s + target);
    }
    return shown.join(u" and "_s);
}

} // namespace qv
