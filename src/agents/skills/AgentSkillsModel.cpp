/*
 * Turns the skills a mind store holds for one agent into list rows and detail texts, and runs the
 * edit, save and delete steps on the open one. Calls from the view change the view state or ask
 * the store to act, and publish then rebuilds the rows and emits changed; the store's own signals
 * lead to publish as well. The open skill is kept as an id and looked up again at each read, so
 * reloaded text shows through without a second copy to keep in step. Until setAgent has been
 * called, the skill list is empty and nothing is loaded or written.
 */
#include "AgentSkillsModel.h"

#include "ui/kit/Formatting.h"
#include "ui/kit/KeyedRowsModel.h"

#include <QVariantMap>

namespace qv {

namespace {

// Each name here is also a key of the maps publish builds, so the two lists have to change
// together. publish adds "key", the skill's id, on top.
const QList<QByteArray> kRoles{"name", "description", "descriptionIsEmpty", "usesText", "failure", "age", "tooltip",
                               "accessibleName", "path"};

} // namespace

// The store is held through a guarded pointer, so methods test it before use and the skill list
// reads as empty once it is destroyed. The row model is a child of this object and is deleted with
// it.
AgentSkillsModel::AgentSkillsModel(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_store(m_env.minds), m_rows(new KeyedRowsModel(kRoles, this))
{
    if (m_store) {
        connect(m_store, &AgentMindStore::mindsChanged, this, &AgentSkillsModel::publish);
        connect(m_store, &AgentMindStore::lastWriteFailureChanged, this, &AgentSkillsModel::publish);
    }
}

AgentSkillsModel::~AgentSkillsModel() = default;

QObject* AgentSkillsModel::rowsObject() const
{
    return m_rows;
}

QDateTime AgentSkillsModel::now() const
{
    return m_env.now ? m_env.now() : QDateTime::currentDateTimeUtc();
}

void AgentSkillsModel::setAgent(const QUuid& id, const QString& name)
{
    // The first call counts as another agent too, since an unset optional differs from any id. The
    // same id with a new name just republishes, which keeps the open skill and a draft in
    // progress.
    const bool other = m_agent != id;
    m_name = name;
    if (other) {
        m_agent = id;
        show(std::nullopt);
        load();
    }
    publish();
}

void AgentSkillsModel::appear()
{
    // The face is made anew each time the section shows: back to the list, nothing in edit.
    show(std::nullopt);
    load();
    publish();
}

void AgentSkillsModel::load()
{
    if (m_store && m_agent)
        m_store->loadMind(*m_agent);
}

QList<LearnedSkill> AgentSkillsModel::skills() const
{
    if (!m_store || !m_agent)
        return {};
    // An agent the store has no entry for reads the same as one with no skills.
    const auto mind = m_store->minds().constFind(*m_agent);
    return mind == m_store->minds().constEnd() ? QList<LearnedSkill>{} : mind->skills;
}

QList<AgentSkill> AgentSkillsModel::starters() const
{
    const QList<LearnedSkill> own = skills();
    QList<AgentSkill> offered;
    for (const AgentSkill& starter : AgentSkill::starters()) {
        // The match is by id alone: an agent's skill with a starter's id hides that starter, even
        // after its text was edited.
        const bool taken = std::any_of(own.cbegin(), own.cend(), [&](const LearnedSkill& s) { return s.id == starter.id; });
        if (!taken)
            offered.append(starter);
    }
    return offered;
}

QVariantList AgentSkillsModel::availableStarters() const
{
    QVariantList list;
    for (const AgentSkill& starter : starters())
        list.append(QVariantMap{{QStringLiteral("id"), starter.id},
                                {QStringLiteral("title"), starter.title},
                                {QStringLiteral("summary"), starter.summary}});
    return list;
}

QString AgentSkillsModel::addStarterTooltip() const
{
    return QStringLiteral("Give %1 its own copy of a starter skill").arg(m_name);
}

QString AgentSkillsModel::emptyTitle() const
{
    return m_name + QStringLiteral(" hasn't written a skill yet");
}

QString AgentSkillsModel::emptyBody()
{
    return QStringLiteral("When it works out how to do something you'll ask for again, it writes the procedure here as "
                          "a SKILL.md and reads it back the next time the work matches. Add a starter to give it "
                          "something to pattern-match against.");
}

QString AgentSkillsModel::face() const
{
    // The open id counts only while the store still lists that skill. If a reload drops it, the
    // face falls back to the list or the empty state although m_openID is still set.
    if (openSkill())
        return QStringLiteral("detail");
    return skills().isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

std::optional<LearnedSkill> AgentSkillsModel::openSkill() const
{
    if (!m_openID)
        return std::nullopt;
    for (const LearnedSkill& skill : skills()) {
        if (skill.id == *m_openID)
            return skill;
    }
    return std::nullopt;
}

QString AgentSkillsModel::openName() const
{
    const auto skill = openSkill();
    return skill ? skill->name : QString();
}

QString AgentSkillsModel::openDescription() const
{
    const auto skill = openSkill();
    if (!skill)
        return {};
    return skill->description.isEmpty() ? kEmptyDetailDescription : skill->description;
}

bool AgentSkillsModel::openDescriptionIsEmpty() const
{
    const auto skill = openSkill();
    return skill && skill->description.isEmpty();
}

QString AgentSkillsModel::openMarkdown() const
{
    const auto skill = openSkill();
    return skill ? skill->markdown : QString();
}

QString AgentSkillsModel::openUpdatedLabel() const
{
    const auto skill = openSkill();
    return skill ? relativeAgeLabel(skill->updatedAt, QStringLiteral("updated"), now()) : QString();
}

QString AgentSkillsModel::writeFailure() const
{
    return m_store ? m_store->lastWriteFailure().value_or(QString()) : QString();
}

QString AgentSkillsModel::usesText(qint64 uses)
{
    // A count of 1 gives "Fired once" and 3 gives "Fired 3×"; zero or a negative count gives an
    // empty text.
    if (uses == 1)
        return QStringLiteral("Fired once");
    if (uses >= 2)
        return QStringLiteral("Fired %1\u00D7").arg(uses);
    return {};
}

void AgentSkillsModel::setDraft(const QString& draft)
{
    // Setting an equal text stops here, so a text field bound in both directions does not loop. A
    // real change emits draftChanged instead of calling publish, which spares rebuilding the rows
    // at each keystroke.
    if (m_draft == draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

QString AgentSkillsModel::deleteTitle() const
{
    const auto skill = openSkill();
    return skill ? QStringLiteral("Delete \"%1\"?").arg(skill->name) : QStringLiteral("Delete skill?");
}

QString AgentSkillsModel::deleteMessage() const
{
    return m_name + QStringLiteral(" stops seeing it on the next turn. The folder is removed from disk.");
}

// Leaves publishing to the caller. The draft text is not cleared, because beginEdit overwrites it
// before the next edit.
void AgentSkillsModel::show(const std::optional<QString>& skillID)
{
    m_openID = skillID;
    m_editing = false;
    m_editBase.reset();
    m_diskText.reset();
    m_confirmingDelete = false;
}

void AgentSkillsModel::open(const QString& skillID)
{
    show(skillID);
    publish();
}

void AgentSkillsModel::back()
{
    show(std::nullopt);
    publish();
}

QString AgentSkillsModel::fileOf(const QString& skillID) const
{
    for (const LearnedSkill& skill : skills()) {
        if (skill.id == skillID)
            return skill.url;
    }
    return {};
}

void AgentSkillsModel::addStarter(const QString& starterID)
{
    if (m_store && m_agent && AgentSkill::starter(starterID))
        m_store->addStarterSkill(starterID, *m_agent);
}

void AgentSkillsModel::beginEdit()
{
    const auto skill = openSkill();
    if (!skill)
        return;
    // Draft and base come from the same lookup, so save can later tell a changed file from the
    // user's own edits.
    setDraft(skill->source);
    m_editBase = skill->source;
    m_diskText.reset();
    m_editing = true;
    publish();
}

void AgentSkillsModel::cancelEdit()
{
    // The base and the draft text stay behind; save refuses while m_editing is false, and
    // beginEdit replaces both.
    m_editing = false;
    m_diskText.reset();
    publish();
}

bool AgentSkillsModel::save()
{
    const auto skill = openSkill();
    if (!m_editing || !skill)
        return false;
    // The file moved on since the draft began: the user sees what is there before it goes.
    if (m_editBase && *m_editBase != skill->source) {
        // Say the edit began from text A and the store now holds B: B is shown and nothing is
        // written. confirmOverwrite then makes B the base and passes it as the expected text. If
        // that write fails and the store comes to hold C, the next save finds B different from C
        // and asks again.
        m_diskText = skill->source;
        publish();
        return false;
    }
    return write(skill->source);
}

bool AgentSkillsModel::confirmOverwrite()
{
    if (!m_diskText)
        return false;
    // Copied first, since the reset destroys the stored string.
    const QString shown = *m_diskText;
    m_diskText.reset();
    // What the user saw is what may be replaced; a file that moved on again asks again.
    m_editBase = shown;
    return write(shown);
}

void AgentSkillsModel::cancelOverwrite()
{
    m_diskText.reset();
    publish();
}

bool AgentSkillsModel::write(const QString& expected)
{
    const auto skill = openSkill();
    if (!m_store || !m_agent || !skill) {
        publish();
        return false;
    }
    const bool written = m_store->writeSkill(m_draft, skill->id, *m_agent, expected);
    // A failed write leaves the edit open with its draft and base, so the user loses no text and
    // can save again.
    if (written) {
        m_editing = false;
        m_editBase.reset();
    }
    publish();
    return written;
}

void AgentSkillsModel::requestDelete()
{
    m_confirmingDelete = true;
    publish();
}

void AgentSkillsModel::confirmDelete()
{
    m_confirmingDelete = false;
    if (m_openID && m_store && m_agent) {
        // Copied because the next line destroys the stored id. The open id is dropped before the
        // store is asked and stays dropped on failure, so the view leaves the detail either way
        // and the skill's row carries the failure text.
        const QString id = *m_openID;
        m_openID.reset();
        m_editing = false;
        m_deleteFailure.reset();
        if (!m_store->deleteSkill(id, *m_agent))
            m_deleteFailure = std::pair(id, m_store->lastWriteFailure().value_or(QString()));
    }
    publish();
}

void AgentSkillsModel::cancelDelete()
{
    m_confirmingDelete = false;
    publish();
}

void AgentSkillsModel::publish()
{
    // Read once, so the ages of all rows are measured from the same moment.
    const QDateTime at = now();
    QList<QVariantMap> rows;
    for (const LearnedSkill& skill : skills()) {
        // The flag lets the view tell the placeholder from a real description; accessibleName uses
        // the real one, so it ends after the name and full stop when there is none.
        const bool blank = skill.description.isEmpty();
        rows.append(QVariantMap{
            {QStringLiteral("key"), skill.id},
            {QStringLiteral("name"), skill.name},
            {QStringLiteral("description"), blank ? kEmptyRowDescription : skill.description},
            {QStringLiteral("descriptionIsEmpty"), blank},
            {QStringLiteral("usesText"), usesText(skill.uses)},
            {QStringLiteral("failure"), m_deleteFailure && m_deleteFailure->first == skill.id ? m_deleteFailure->second : QString()},
            {QStringLiteral("age"), shortAge(skill.updatedAt, at)},
            {QStringLiteral("tooltip"), QStringLiteral("Open %1/SKILL.md").arg(skill.id)},
            {QStringLiteral("accessibleName"), skill.name + QStringLiteral(". ") + skill.description},
            {QStringLiteral("path"), skill.url},
        });
    }
    // The rows are replaced before changed is emitted, so a listener that reads them finds the new
    // ones.
    m_rows->setRows(rows);
    emit changed();
}

} // namespace qv
