/*
 * Turns the library's published states and targets into list rows for a view. data() finds the
 * starter through skillAt(), reads its state from the library once, and derives label, tooltip,
 * enabled flag and menu flag from that one value, so they agree with each other. The library's
 * signals lead to refreshAll(), which reports the whole list as changed; a change of targets also
 * updates note and canInstall, which depend on them.
 */
#include "agents/skills/SkillRowsModel.h"

namespace qv {

using namespace Qt::StringLiterals;

SkillRowsModel::SkillRowsModel(SkillLibrary* library, QObject* parent)
    : QAbstractListModel(parent)
    , m_library(library)
{
    // A model without a library still shows the starters, all as notInstalled with the control
    // disabled.
    if (!library)
        return;
    // The rows' content changes in place; the starters themselves never change.
    connect(library, &SkillLibrary::statesChanged, this, &SkillRowsModel::refreshAll);
    connect(library, &SkillLibrary::targetsChanged, this, [this] {
        refreshAll();
        emit noteChanged();
    });
}

int SkillRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(AgentSkill::starters().size());
}

QString SkillRowsModel::stateName(SkillState state)
{
    switch (state) {
    case SkillState::notInstalled: return u"notInstalled"_s;
    case SkillState::installed: return u"installed"_s;
    case SkillState::outdated: return u"outdated"_s;
    case SkillState::foreign: return u"foreign"_s;
    }
    return {};
}

bool SkillRowsModel::canInstall() const
{
    return m_library && !m_library->targets().isEmpty();
}

QString SkillRowsModel::note() const
{
    if (!canInstall())
        return u"No agent on this computer keeps user-scope skills yet \u2014 install Claude Code or Codex and these become installable."_s;
    return u"Starters, shared by every agent. Installs to "_s + m_library->targetsDescription()
        + u" as <name>/SKILL.md; a skill you wrote under the same name is never overwritten. Uninstall from a row's \u22EF menu \u2014 it removes only the file this app wrote. The skills an agent writes for itself live on its own page."_s;
}

std::optional<AgentSkill> SkillRowsModel::skillAt(int row) const
{
    const QList<AgentSkill>& starters = AgentSkill::starters();
    // Callers pass row numbers unchecked and rely on this test; -1 gives no starter.
    if (row < 0 || row >= starters.size())
        return std::nullopt;
    return starters[row];
}

QVariant SkillRowsModel::data(const QModelIndex& index, int role) const
{
    const std::optional<AgentSkill> skill = index.isValid() ? skillAt(index.row()) : std::nullopt;
    if (!skill)
        return {};
    // This is the state from the last scan, install or uninstall, not a fresh look at the disk.
    const SkillState state = m_library ? m_library->stateOf(skill->id) : SkillState::notInstalled;
    switch (role) {
    case SkillIDRole: return skill->id;
    case TitleRole:
    case Qt::DisplayRole: return skill->title;
    case SummaryRole: return skill->summary;
    case IconRole: return skill->icon;
    case StateRole: return stateName(state);
    case ControlRole:
        switch (state) {
        case SkillState::notInstalled: return u"install"_s;
        case SkillState::outdated: return u"update"_s;
        case SkillState::installed: return u"installed"_s;
        case SkillState::foreign: return u"yours"_s;
        }
        return {};
    case ControlTitleRole:
        switch (state) {
        case SkillState::notInstalled: return u"Install"_s;
        case SkillState::outdated: return u"Update"_s;
        case SkillState::installed: return u"Installed"_s;
        case SkillState::foreign: return u"Yours"_s;
        }
        return {};
    case ControlTooltipRole:
        switch (state) {
        case SkillState::notInstalled: return QString();
        case SkillState::outdated: return u"This build ships a newer version of the skill's instructions."_s;
        case SkillState::installed: return u"Show SKILL.md in Files"_s;
        case SkillState::foreign:
            return u"A skill with this name already exists and was not written by Quorvantel One \u2014 left untouched."_s;
        }
        return {};
    case ControlEnabledRole:
        // Installing and updating need a folder to write to. An installed row stays enabled
        // because its control shows the file, and a user's own skill offers no action.
        switch (state) {
        case SkillState::notInstalled:
        case SkillState::outdated: return canInstall();
        case SkillState::installed: return true;
        case SkillState::foreign: return false;
        }
        return {};
    // The page's menuSpec() asks for this role too, so a foreign row gets neither the menu nor its
    // Uninstall.
    case HasMenuRole: return state == SkillState::installed || state == SkillState::outdated;
    // Looked up at each call, unlike the state, so the path can be empty although the row still
    // counts as installed.
    case InstalledPathRole: return m_library ? m_library->installedFiles(*skill).value_or(QString()) : QString();
    case AccessibleLabelRole: return skill->title + u". "_s + skill->summary;
    default: return {};
    }
}

QHash<int, QByteArray> SkillRowsModel::roleNames() const
{
    // Delegates bind to these names as strings, so renaming one breaks them at run time, not at
    // build time.
    return {
        {SkillIDRole, "skillID"},
        {TitleRole, "title"},
        {SummaryRole, "summary"},
        {IconRole, "icon"},
        {StateRole, "state"},
        {ControlRole, "control"},
        {ControlTitleRole, "controlTitle"},
        {ControlTooltipRole, "controlTooltip"},
        {ControlEnabledRole, "controlEnabled"},
        {HasMenuRole, "hasMenu"},
        {InstalledPathRole, "installedPath"},
        {AccessibleLabelRole, "accessibleLabel"},
    };
}

void SkillRowsModel::refreshAll()
{
    // Without rows the last index would be invalid. With five starters the range is 0 to 4, and
    // leaving out the role list marks all roles as changed.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

} // namespace qv
