#include "PaneCommandsModel.h"

namespace qv {

PaneCommandsModel::PaneCommandsModel(EnabledRule enabled, QObject* parent)
    : QAbstractListModel(parent), m_rule(std::move(enabled)), m_enabled(PaneCommand::all().size(), false)
{
}

int PaneCommandsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(PaneCommand::all().size());
}

QVariant PaneCommandsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PaneCommand& command = PaneCommand::all()[size_t(index.row())];
    switch (role) {
    case NameRole: return command.name();
    case TitleRole: return QString::fromLatin1(command.title);
    case SequenceRole: return command.sequence();
    case DisplayRole: return QString::fromUtf8(KeyChords::chord(command.id).display);
    case EnabledRole: return bool(m_enabled[size_t(index.row())]);
    default: return {};
    }
}

QHash<int, QByteArray> PaneCommandsModel::roleNames() const
{
    return {{NameRole, "name"}, {TitleRole, "title"}, {SequenceRole, "sequence"}, {DisplayRole, "display"},
            {EnabledRole, "fires"}};
}

void PaneCommandsModel::refresh()
{
    for (size_t row = 0; row < PaneCommand::all().size(); ++row) {
        const PaneCommand& command = PaneCommand::all()[row];
        const bool now = m_rule && m_rule(command.id);
        if (m_enabled[row] == now)
            continue;
        m_enabled[row] = now;
        const QModelIndex at = index(int(row));
        emit dataChanged(at, at, {EnabledRole});
    }
}

} // namespace qv
