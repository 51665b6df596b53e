/*
 * Declares a flat list model that keeps its own copy of the store's prompts and lets callers look
 * them up by row or by id.
 */
#pragma once

#include "prompts/PromptLibraryStore.h"

#include <QAbstractListModel>
#include <QPointer>

namespace qv {

// The store's prompts as the page's rows, in the store's order, with the copied mark.
class PromptListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Starting past Qt::UserRole keeps these values clear of Qt's own roles.
    enum Role { PromptIDRole = Qt::UserRole + 1, TitleRole, ContentRole, CopiedRole };

    explicit PromptListModel(PromptLibraryStore* store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    std::optional<SavedPrompt> promptAt(int row) const;
    std::optional<SavedPrompt> promptWithID(const QUuid& id) const;
    void setCopiedID(const std::optional<QUuid>& id);

private:
    void reload();

    QPointer<PromptLibraryStore> m_store;
    QList<SavedPrompt> m_prompts;
    // Held by id and not by row, because an edit moves rows.
    std::optional<QUuid> m_copiedID;
};

} // namespace qv
