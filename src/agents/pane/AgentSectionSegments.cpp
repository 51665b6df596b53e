/*
 * Presents the sections as the rows of a flat list and turns clicks, pointer moves and new counts
 * into change signals for just the rows they touch. The state is one selected section, at most one
 * hovered section and a count for each. Each setter compares first, stores the new value and only
 * then signals, so a view that reads `data` from a handler gets the new state. Clicks and
 * raw-value writes both end in `setSection`.
 */
#include "agents/pane/AgentSectionSegments.h"

namespace qv {

namespace {

int rowOf(AgentSection section)
{
    return int(section);
}

// The check on rows that arrive from a view: with four sections, 0 to 3 give a section, while -1
// and 4 give none.
std::optional<AgentSection> sectionAt(int row)
{
    const auto& all = agentSection::allCases();
    if (row < 0 || row >= int(all.size()))
        return std::nullopt;
    return all[size_t(row)];
}

} // namespace

AgentSectionSegments::AgentSectionSegments(QObject* parent) : QAbstractListModel(parent) {}

int AgentSectionSegments::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a view is asking for the children of a row, and rows in a flat list
    // have none.
    return parent.isValid() ? 0 : int(agentSection::allCases().size());
}

QVariant AgentSectionSegments::data(const QModelIndex& index, int role) const
{
    // Refuses an invalid index, one of another model and one outside the rows, which is why
    // `sectionAt` can be dereferenced below without a test.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AgentSection section = *sectionAt(index.row());
    const int count = badge(section);
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return agentSection::title(section);
    case RawRole: return agentSection::rawValue(section);
    case CountRole: return count;
    case CountTextRole: return count >= 1 ? QString::number(count) : QString();
    case TooltipRole: return tooltip(section, count);
    case AccessibleLabelRole: return accessibleLabel(section, count);
    case SelectedRole: return section == m_section;
    // An empty hover compares unequal to any section, so no row reads as hovered then.
    case HoveredRole: return m_hovering == section;
    default: return {};
    }
}

QHash<int, QByteArray> AgentSectionSegments::roleNames() const
{
    return {{RawRole, "raw"},
            {TitleRole, "title"},
            {CountRole, "count"},
            {CountTextRole, "countText"},
            {TooltipRole, "tooltip"},
            {AccessibleLabelRole, "accessibleLabel"},
            {SelectedRole, "selected"},
            {HoveredRole, "hovered"}};
}

QString AgentSectionSegments::tooltip(AgentSection section, int count)
{
    const QString description = agentSection::subtitle(section);
    // Skills with a count of 2 gives "Procedures this agent wrote for itself — 2"; with 0 the
    // description stands alone.
    return count >= 1 ? description + QStringLiteral(" \u2014 ") + QString::number(count) : description;
}

QString AgentSectionSegments::accessibleLabel(AgentSection section, int count)
{
    const QString label = QStringLiteral("Agent ") + agentSection::title(section);
    return count >= 1 ? label + QStringLiteral(", ") + QString::number(count) : label;
}

void AgentSectionSegments::setSection(AgentSection section)
{
    if (section == m_section)
        return;
    // The old section is kept because two rows change: the one losing the selection and the one
    // gaining it.
    const AgentSection old = std::exchange(m_section, section);
    rowChanged(old, {SelectedRole});
    rowChanged(section, {SelectedRole});
    emit sectionChanged();
}

void AgentSectionSegments::setSectionRaw(const QString& raw)
{
    if (const std::optional<AgentSection> section = agentSection::fromRawValue(raw))
        setSection(*section);
}

void AgentSectionSegments::setBadges(const std::map<AgentSection, int>& badges)
{
    // Walks the sections, not the map, so that a count left out of the map falls back to 0. Going
    // from memory 3 and skills 2 to memory 3 alone signals the skills row only.
    for (AgentSection section : agentSection::allCases()) {
        const auto given = badges.find(section);
        const int count = given == badges.end() ? 0 : given->second;
        if (count == badge(section))
            continue;
        m_badges[size_t(section)] = count;
        rowChanged(section, {CountRole, CountTextRole, TooltipRole, AccessibleLabelRole});
    }
}

void AgentSectionSegments::click(int row)
{
    if (const std::optional<AgentSection> section = sectionAt(row))
        setSection(*section);
}

void AgentSectionSegments::enter(int row)
{
    if (const std::optional<AgentSection> section = sectionAt(row))
        setHovering(section);
}

void AgentSectionSegments::leave(int row)
{
    const std::optional<AgentSection> section = sectionAt(row);
    // If `enter(1)` comes before `leave(0)`, the hover already names memory, chats does not match
    // it, and the late leave changes nothing.
    if (section && m_hovering == section)
        setHovering(std::nullopt);
}

void AgentSectionSegments::setHovering(std::optional<AgentSection> section)
{
    if (section == m_hovering)
        return;
    const std::optional<AgentSection> old = std::exchange(m_hovering, section);
    // Either side may be empty: entering from outside has no old row to refresh, leaving has no
    // new one.
    if (old)
        rowChanged(*old, {HoveredRole});
    if (section)
        rowChanged(*section, {HoveredRole});
    emit hoveringChanged();
}

void AgentSectionSegments::rowChanged(AgentSection section, const QList<int>& roles)
{
    const QModelIndex at = index(rowOf(section));
    emit dataChanged(at, at, roles);
}

} // namespace qv
