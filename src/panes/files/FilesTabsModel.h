#pragma once

#include "panes/files/FilesKeyedRowsModel.h"

#include <QUuid>

namespace qv {

// One tab of a files pane's strip: an open document as the strip shows it.
struct FilesTabRow {
    QUuid id;
    QString name;
    // Ready with text unlike the saved text; never for a document in any other state.
    bool unsaved = false;
    bool selected = false;

    const QUuid& key() const { return id; }
};

// The open documents of a files pane as tabs, in the session's order, identified by
// document id (two documents of one name stay two tabs). Follows the session's documents
// and selection; clicking and closing go back through it.
class FilesTabsModel : public FilesKeyedRowsModel<FilesTabRow> {
    Q_OBJECT
    // A QObject to QML: views hand over the session they were given without naming its type.
    Q_PROPERTY(QObject* session READ session WRITE setSessionObject NOTIFY sessionChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the document's id as text, without braces
        NameRole,                  // the document's name
        UnsavedRole,               // shows the unsaved mark
        SelectedRole,              // the session's selected document
        AccessibleNameRole,        // the name, with ", unsaved" while unsaved
    };

    explicit FilesTabsModel(QObject* parent = nullptr);

    void setSession(FilesSession* session);
    void setSessionObject(QObject* session);
    int count() const { return int(rows().size()); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A click on a tab: selects its document.
    Q_INVOKABLE void select(int row);
    // The document id of a row, for the strip's owner to close or confirm; empty when none.
    Q_INVOKABLE QString idAt(int row) const;

signals:
    void sessionChanged();
    void countChanged();

protected:
    QList<int> changedRoles(const FilesTabRow& before, const FilesTabRow& after) const override;

    void refresh() override;
};

} // namespace qv
