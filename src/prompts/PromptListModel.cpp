/*
 * Serves a snapshot of the store's prompts to a view, one row per prompt. The snapshot is taken in
 * the constructor and again on promptsChanged, so rows move only inside a model reset. The copied
 * mark is held apart from the rows, by id, and so survives the reset.
 */
#include "prompts/PromptListModel.h"

namespace qv {

PromptListModel::PromptListModel(PromptLibraryStore* store, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(store)
{
    if (m_store) {
        m_prompts = m_store->prompts();
        connect(m_store, &PromptLibraryStore::promptsChanged, this, &PromptListModel::reload);
    }
}

void PromptListModel::reload()
{
    // A change can move every row (an edit goes to the top), and the list holds at most
    // 500 prompts, so the rows are rebuilt whole.
    beginResetModel();
    m_prompts = m_store ? m_store->prompts() : QList<SavedPrompt>{};
    endResetModel();
}

int PromptListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_prompts.size());
}

QVariant PromptListModel::data(const QModelIndex& index, int role) const
{
    // An index with no row or with a parent is turned away here, so at() below gets a row in
    // range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SavedPrompt& prompt = m_prompts.at(index.row());
    switch (role) {
    case PromptIDRole:
        return prompt.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case TitleRole:
        return prompt.title;
    case ContentRole:
        return prompt.content;
    case CopiedRole:
        return m_copiedID && *m_copiedID == prompt.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> PromptListModel::roleNames() const
{
    return {{PromptIDRole, "promptID"}, {TitleRole, "title"}, {ContentRole, "content"}, {CopiedRole, "copied"}};
}

// Answers a copy, so the caller can keep the prompt after a reload has replaced the rows.
std::optional<SavedPrompt> PromptListModel::promptAt(int row) const
{
    if (row < 0 || row >= m_prompts.size())
        return std::nullopt;
    return m_prompts.at(row);
}

std::optional<SavedPrompt> PromptListModel::promptWithID(const QUuid& id) const
{
    for (const SavedPrompt& prompt : m_prompts)
        if (prompt.id == id)
            return prompt;
    return std::nullopt;
}

void PromptListModel::setCopiedID(const std::optional<QUuid>& id)
{
    if (m_copiedID == id)
        return;
    m_copiedID = id;
    // The mark can leave one row and land on another, so CopiedRole is announced for the whole
    // range. An empty list has no first or last index to name.
    if (!m_prompts.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), {CopiedRole});
}

} // namespace qv
