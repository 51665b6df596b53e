#pragma once

#include "agents/pane/AgentSection.h"

#include <QAbstractListModel>
#include <QHash>

#include <array>
#include <map>

#include <optional>

namespace qv {

// The segments of an agent screen's section switch: one row per section in switch order,
// with its label, its count, its tooltip and accessibility label, and whether it is the
// selected or the hovered one. The selected section belongs to the screen's owner; this
// model carries it and reports each change the user makes.
//
// Hover: a segment's leave clears the hovered section only while it still names that
// segment, since moving quickly onto a neighbour can deliver the neighbour's enter first.
class AgentSectionSegments : public QAbstractListModel {
    Q_OBJECT
    // The selected section's raw value.
    Q_PROPERTY(QString section READ sectionRaw WRITE setSectionRaw NOTIFY sectionChanged)
    // The hovered section's raw value; "" for none.
    Q_PROPERTY(QString hovering READ hoveringRaw NOTIFY hoveringChanged)
    // The switch as one accessible container: its value is the selected section's title.
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY sectionChanged)
public:
    enum Role {
        RawRole = Qt::UserRole + 1, // the section's raw value
        TitleRole,                  // "Memory"
        CountRole,                  // the badge; 0 for a section without one
        CountTextRole,              // the badge as shown: "" below 1
        TooltipRole,                // the description, then " — " and the count when it is at least 1
        AccessibleLabelRole,        // "Agent Memory, 3"
        SelectedRole,
        HoveredRole,
    };

    explicit AgentSectionSegments(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    AgentSection section() const { return m_section; }
    void setSection(AgentSection section);
    QString sectionRaw() const { return agentSection::rawValue(m_section); }
    // An unknown raw value is ignored.
    void setSectionRaw(const QString& raw);
    std::optional<AgentSection> hovering() const { return m_hovering; }
    QString hoveringRaw() const { return m_hovering ? agentSection::rawValue(*m_hovering) : QString(); }
    QString accessibleValue() const { return agentSection::title(m_section); }

    int badge(AgentSection section) const { return m_badges[size_t(section)]; }
    // The counts shown; a section without an entry counts 0.
    void setBadges(const std::map<AgentSection, int>& badges);

    static QString tooltip(AgentSection section, int count);
    static QString accessibleLabel(AgentSection section, int count);

    // The pointer, by row. A click on the selected segment does nothing.
    Q_INVOKABLE void click(int row);
    Q_INVOKABLE void enter(int row);
    Q_INVOKABLE void leave(int row);

signals:
    void sectionChanged();
    void hoveringChanged();

private:
    void setHovering(std::optional<AgentSection> section);
    void rowChanged(AgentSection section, const QList<int>& roles);

    AgentSection m_section = AgentSection::chats;
    std::optional<AgentSection> m_hovering;
    std::array<int, 4> m_badges{};
};

} // namespace qv
