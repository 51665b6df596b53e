#pragma once

#include "agents/skills/SkillLibrary.h"

#include <QAbstractListModel>
#include <QPointer>

namespace qv {

// The Skills page's rows, one per starter in table order, with everything a row shows
// derived from the library's published states and targets: the install control's look and
// tooltip, whether the row has a menu, the installed folder, and the note under the list.
class SkillRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)
    Q_PROPERTY(bool canInstall READ canInstall NOTIFY noteChanged)
public:
    enum Role {
        SkillIDRole = Qt::UserRole + 1,
        TitleRole,
        SummaryRole,
        IconRole,
        // "notInstalled", "installed", "outdated" or "foreign".
        StateRole,
        // "install", "update", "installed" or "yours": what the install control draws.
        ControlRole,
        ControlTitleRole,
        ControlTooltipRole,
        ControlEnabledRole,
        // Installed or out of date: the row has the ⋯ button and a secondary-click menu.
        HasMenuRole,
        // The folder the row reveals and copies; empty when none holds the skill.
        InstalledPathRole,
        AccessibleLabelRole,
    };

    explicit SkillRowsModel(SkillLibrary* library, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    SkillLibrary* library() const { return m_library; }
    QString note() const;
    bool canInstall() const;
    std::optional<AgentSkill> skillAt(int row) const;

    static QString stateName(SkillState state);

signals:
    void noteChanged();

private:
    void refreshAll();

    QPointer<SkillLibrary> m_library;
};

} // namespace qv
