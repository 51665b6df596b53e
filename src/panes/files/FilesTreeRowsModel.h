#pragma once

#include "panes/files/FilesKeyedRowsModel.h"
#include "panes/files/FilesTreeNode.h"


namespace qv {

// One line of a files pane's tree: an entry, or what stands in for entries not there yet.
struct FilesTreeRow {
    enum class Kind {
        node,      // an entry of the workspace
        reading,   // "Reading…" under an expanded folder not listed yet
        empty,     // "Empty" under an expanded folder listed without entries
        loading,   // the root is not listed yet
        emptyRoot, // the root is listed and empty
        failure,   // the root could not be listed
    };

    Kind kind = Kind::node;
    // node: 0 for the root's entries, one more per folder level; reading and empty: the
    // depth of the folder they stand under.
    int depth = 0;
    // node: the entry (its listed children shared, not copied); reading and empty: the
    // folder they stand under; otherwise unset.
    FilesTreeNode node;
    bool expanded = false; // node: an expanded folder
    bool selected = false; // node: the selected document's file
    QString message;       // failure: the session's text

    // Unique within one tree: entries by path, the stand-in lines by their folder's path.
    QString key() const;
};

// The tree of a files pane flattened into the lines a list shows: the root's entries and,
// under every expanded folder, its entries or the line that stands in for them; or a single
// notice while the root is not listed, is empty or failed. Follows the session's listing,
// expanded folders and selection; a click goes back through it.
class FilesTreeRowsModel : public FilesKeyedRowsModel<FilesTreeRow> {
    Q_OBJECT
    // A QObject to QML: views hand over the session they were given without naming its type.
    Q_PROPERTY(QObject* session READ session WRITE setSessionObject NOTIFY sessionChanged)
public:
    // Leading padding of an entry's line: 4 points, and 12 more per level, without a limit.
    static int entryIndent(int depth) { return 4 + 12 * depth; }
    // Leading padding of the "Reading…" and "Empty" lines under a folder at `depth`.
    static int standInIndent(int depth) { return (depth + 1) * 12 + 26; }

    enum Role {
        KindRole = Qt::UserRole + 1, // "node", "reading", "empty", "loading", "emptyRoot", "failure"
        NameRole,                    // node: the entry's name
        RelPathRole,                 // node: the entry's path in the workspace
        DepthRole,                   // see FilesTreeRow::depth
        IndentRole,                  // leading padding in points
        IsDirectoryRole,             // node: a folder
        ExpandedRole,                // node: an expanded folder
        SelectedRole,                // node: the selected document's file
        SymbolRole,                  // node: the folder or file-kind symbol
        DisclosureSymbolRole,        // node: the folder's chevron; empty for a file
        MessageRole,                 // failure: the text to show
        AccessibleLabelRole,         // node: "Folder <name>" or "File <name>"; notices: what they stand for
        AccessibleHintRole,          // node: what a click does
    };

    explicit FilesTreeRowsModel(QObject* parent = nullptr);

    void setSession(FilesSession* session);
    void setSessionObject(QObject* session);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A click on an entry's line: opens a file, expands or collapses a folder.
    Q_INVOKABLE void activate(int row);

    // The lines for a session's state, as the model shows them.
    static QList<FilesTreeRow> flatten(const FilesSession& session);

signals:
    void sessionChanged();

protected:
    QList<int> changedRoles(const FilesTreeRow& before, const FilesTreeRow& after) const override;

    void refresh() override;

private:
    std::optional<QString> selectedPath() const;
    void followSelection();

    // The selected document's file when the rows were last made.
    std::optional<QString> m_selectedPath;
};

} // namespace qv
