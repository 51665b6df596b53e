#include "chat/ArchivedChatsModel.h"

#include "chat/ArchivedChatStore.h"

namespace qv {

ArchivedChatsModel::ArchivedChatsModel(ArchivedChatStore* store, RestoreHandler onRestore, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_onRestore(std::move(onRestore))
{
    connect(this, &ArchivedChatsModel::countChanged, this, &ArchivedChatsModel::shownChanged);
    connect(this, &ArchivedChatsModel::warningChanged, this, &ArchivedChatsModel::shownChanged);
    if (!m_store)
        return;
    connect(m_store, &ArchivedChatStore::entriesChanged, this, &ArchivedChatsModel::reload);
    connect(m_store, &ArchivedChatStore::lastPersistenceErrorChanged, this, &ArchivedChatsModel::warningChanged);
    for (const ArchivedChat& entry : m_store->entries())
        m_ids.append(entry.id());
}

void ArchivedChatsModel::reload()
{
    const qsizetype before = m_ids.size();
    beginResetModel();
    m_ids.clear();
    if (m_store) {
        for (const ArchivedChat& entry : m_store->entries())
            m_ids.append(entry.id());
    }
    endResetModel();
    if (m_pendingDelete && !rowOf(*m_pendingDelete)) {
        m_pendingDelete.reset();
        emit pendingDeleteChanged();
    }
    if (before != m_ids.size())
        emit countChanged();
}

std::optional<qsizetype> ArchivedChatsModel::rowOf(const QUuid& threadID) const
{
    const qsizetype at = m_ids.indexOf(threadID);
    return at < 0 ? std::nullopt : std::optional(at);
}

int ArchivedChatsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_ids.size()); }

QVariant ArchivedChatsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_store)
        return {};
    const QList<ArchivedChat>& entries = m_store->entries();
    const QUuid& id = m_ids.at(index.row());
    const auto entry = std::find_if(entries.cbegin(), entries.cend(), [&](const ArchivedChat& e) { return e.id() == id; });
    if (entry == entries.cend())
        return {};
    const QString& title = entry->thread.title();
    switch (role) {
    case ThreadIDRole: return id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case TitleRole: return title;
    case DaysRemainingRole: return m_store->daysRemaining(id).value_or(0);
    case DaysTextRole: return daysText(m_store->daysRemaining(id).value_or(0));
    case RestoreHelpRole: return QStringLiteral("Restore ") + title;
    case AccessibleNameRole: return QStringLiteral("Archived chat ") + title;
    default: return {};
    }
}

QHash<int, QByteArray> ArchivedChatsModel::roleNames() const
{
    return {{ThreadIDRole, "threadID"},       {TitleRole, "title"},
            {DaysRemainingRole, "daysRemaining"}, {DaysTextRole, "daysText"},
            {RestoreHelpRole, "restoreHelp"},   {AccessibleNameRole, "accessibleName"}};
}

void ArchivedChatsModel::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    emit expandedChanged();
}

QString ArchivedChatsModel::warning() const { return m_store ? m_store->lastPersistenceErrorText() : QString(); }

QString ArchivedChatsModel::daysText(qint64 daysRemaining)
{
    if (daysRemaining <= 0)
        return QStringLiteral("Deleted today");
    if (daysRemaining == 1)
        return QStringLiteral("1 day left");
    return QString::number(daysRemaining) + QStringLiteral(" days left");
}

void ArchivedChatsModel::restore(const QString& threadID)
{
    const QUuid id(threadID);
    if (!id.isNull() && rowOf(id) && m_onRestore)
        m_onRestore(id);
}

QString ArchivedChatsModel::deleteQuestion() const
{
    if (!m_pendingDelete || !m_store)
        return {};
    for (const ArchivedChat& entry : m_store->entries()) {
        if (entry.id() == *m_pendingDelete)
            return QStringLiteral("Delete \u201C") + entry.thread.title() + QStringLiteral("\u201D permanently?");
    }
    return {};
}

void ArchivedChatsModel::requestDelete(const QString& threadID)
{
    const QUuid id(threadID);
    if (id.isNull() || !rowOf(id) || m_pendingDelete == id)
        return;
    m_pendingDelete = id;
    emit pendingDeleteChanged();
}

void ArchivedChatsModel::confirmDelete()
{
    const std::optional<QUuid> id = std::exchange(m_pendingDelete, std::nullopt);
    if (!id)
        return;
    emit pendingDeleteChanged();
    if (m_store)
        m_store->forget(*id);
}

void ArchivedChatsModel::cancelDelete()
{
    if (!m_pendingDelete)
        return;
    m_pendingDelete.reset();
    emit pendingDeleteChanged();
}

} // namespace qv
