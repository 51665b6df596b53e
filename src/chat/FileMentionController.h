#pragma once

#include "agents/profiles/AgentProfile.h"
#include "chat/FileMentionEntry.h"
#include "chat/FileMentionIndex.h"
#include "chat/FileMentionToken.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QObject>

#include <functional>
#include <optional>
#include <utility>

namespace qv {

// The mention menu's rows as a list model: each entry's name, path, containing folder,
// kind and id, in order.
class FileMentionEntriesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, RelPathRole, DetailRole, IsDirectoryRole, IsAgentRole, IdRole,
                AccessibleRole };
    using QAbstractListModel::QAbstractListModel;

    const QList<FileMentionEntry>& entries() const { return m_entries; }
    void setEntries(const QList<FileMentionEntry>& entries);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The folder a row's path sits in ("src/components" for "src/components/Button.tsx");
    // empty at the top level and for agents.
    static QString detail(const FileMentionEntry& entry);
    static QString accessibleLabel(const FileMentionEntry& entry);

private:
    QList<FileMentionEntry> m_entries;
};

// The state behind one composer's mention menu: the token at the caret, the workspace's
// index (loaded once per root through `load`, by default from the shared catalogue) and the
// rows ranked for the query, at most four agents and twelve rows in all. While a token is
// open and its rows are not yet ranked for its query, the accept key is swallowed so that a
// half-typed mention is neither sent nor tabbed over. Main thread only.
class FileMentionController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY tokenChanged)
    Q_PROPERTY(qv::FileMentionEntriesModel* entries READ entriesModel CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY entriesChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE select NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool truncated READ truncated NOTIFY truncatedChanged)
public:
    using Load = std::function<QFuture<FileMentionIndex>(const QString& root)>;
    using Roster = std::function<QList<AgentProfile>()>;

    static constexpr qsizetype kMaxAgentRows = 4;
    static constexpr qsizetype kMaxRows = 12;

    // Without `agents` the controller asks sharedRoster() anew on every ranking.
    explicit FileMentionController(Load load = defaultLoad, Roster agents = {}, QObject* parent = nullptr);
    ~FileMentionController() override;

    // The window replaces it with the agent profile store's profiles; empty until then.
    static Roster& sharedRoster();
    static QFuture<FileMentionIndex> defaultLoad(const QString& root);

    const std::optional<FileMentionToken>& token() const { return m_token; }
    bool isOpen() const { return m_token.has_value(); }
    const QList<FileMentionEntry>& entries() const { return m_entries.entries(); }
    FileMentionEntriesModel* entriesModel() { return &m_entries; }
    int count() const { return int(entries().size()); }
    int selectedIndex() const { return m_selectedIndex; }
    bool isLoading() const { return m_isLoading; }
    bool truncated() const { return m_truncated; }
    const std::optional<QString>& rankedForQuery() const { return m_rankedForQuery; }

    void update(const QString& text, int caret, const std::optional<QString>& workspacePath);
    Q_INVOKABLE void select(int row);
    bool handle(FileMention::Command command);
    // The text with the highlighted row written in place of the token, and the caret after
    // it; none when no ranked row may be accepted or the token no longer fits the text.
    std::optional<std::pair<QString, int>> acceptSelection(const QString& text);
    Q_INVOKABLE void reset();
    bool canAcceptSelection() const;
    std::optional<FileMentionEntry> selectedEntry() const;

    // The text a row writes: "@", its path or handle, "/" for a folder, and a space.
    static QString mentionText(const FileMentionEntry& entry);

signals:
    void tokenChanged();
    void entriesChanged();
    void selectedIndexChanged();
    void isLoadingChanged();
    void truncatedChanged();

private:
    void publishMatches(const QList<FileMentionEntry>& indexEntries, bool truncated, const QString& query);
    QList<FileMentionEntry> agentRows(const QString& query) const;
    void setToken(const std::optional<FileMentionToken>& token);
    void setEntries(const QList<FileMentionEntry>& entries);
    void setSelectedIndex(int row);
    void setLoading(bool loading);
    void setTruncated(bool truncated);
    void cancelLoad();

    Load m_load;
    Roster m_agents;
    std::optional<FileMentionToken> m_token;
    FileMentionEntriesModel m_entries;
    int m_selectedIndex = 0;
    bool m_isLoading = false;
    bool m_truncated = false;
    std::optional<QString> m_rankedForQuery;
    std::optional<QString> m_cachedRoot;
    std::optional<FileMentionIndex> m_cachedIndex;
    // Stands in for the running load: a newer load or a reset moves it on, and a finished
    // load whose generation is no longer current changes nothing.
    quint64 m_loadGeneration = 0;
    bool m_loadRunning = false;
};

} // namespace qv
