/*
 * Keeps the mention menu in step with the composer's text: its rows, its highlighted row and the
 * text a row writes. update() finds the token at the caret, takes the workspace's index from the
 * cache or a load, and publishMatches() ranks agents and paths for the query. handle() only
 * decides which keys the menu takes; acceptSelection() builds the new text. m_rankedForQuery links
 * these steps, since a row may be accepted only while it equals the open token's query. State
 * changes go through setters that signal only when the value differs.
 */
#include "chat/FileMentionController.h"

#include "agents/profiles/AgentMentionSource.h"
#include "chat/FileMention.h"
#include "chat/FileMentionCatalog.h"

#include <QPointer>

namespace qv {

// --- Rows --------------------------------------------------------------------------------

void FileMentionEntriesModel::setEntries(const QList<FileMentionEntry>& entries)
{
    if (entries == m_entries)
        return;
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

int FileMentionEntriesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FileMentionEntriesModel::data(const QModelIndex& index, int role) const
{
    // Indexes of another model, out of range or below a row are turned away here, so at() gets a
    // row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FileMentionEntry& e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return e.name;
    case RelPathRole:
        return e.relPath;
    case DetailRole:
        return detail(e);
    case IsDirectoryRole:
        return e.isDirectory;
    case IsAgentRole:
        return e.isAgent;
    case IdRole:
        return e.id();
    case AccessibleRole:
        return accessibleLabel(e);
    default:
        return {};
    }
}

QHash<int, QByteArray> FileMentionEntriesModel::roleNames() const
{
    return {{NameRole, "name"},         {RelPathRole, "relPath"}, {DetailRole, "detail"},
            {IsDirectoryRole, "isDirectory"}, {IsAgentRole, "isAgent"}, {IdRole, "entryId"},
            {AccessibleRole, "accessibleLabel"}};
}

QString FileMentionEntriesModel::detail(const FileMentionEntry& entry)
{
    if (entry.isAgent)
        return {};
    const qsizetype slash = entry.relPath.lastIndexOf(u'/');
    return slash < 0 ? QString() : entry.relPath.left(slash);
}

QString FileMentionEntriesModel::accessibleLabel(const FileMentionEntry& entry)
{
    if (entry.isAgent)
        return QStringLiteral("Agent ") + entry.name;
    return (entry.isDirectory ? QStringLiteral("Folder ") : QStringLiteral("File ")) + entry.relPath;
}

// --- Controller --------------------------------------------------------------------------

FileMentionController::FileMentionController(Load load, Roster agents, QObject* parent)
    : QObject(parent)
    , m_load(std::move(load))
    , m_agents(agents ? std::move(agents) : Roster([] {
          // Calling an empty std::function throws, so a roster not yet set is tested for and
          // counts as no agents.
          const Roster& roster = sharedRoster();
          return roster ? roster() : QList<AgentProfile>();
      }))
    , m_entries(this)
{
}

FileMentionController::~FileMentionController() = default;

FileMentionController::Roster& FileMentionController::sharedRoster()
{
    static Roster roster;
    return roster;
}

QFuture<FileMentionIndex> FileMentionController::defaultLoad(const QString& root)
{
    return FileMentionCatalog::shared().index(root);
}

void FileMentionController::update(const QString& text, int caret, const std::optional<QString>& workspacePath)
{
    const std::optional<FileMentionToken> found = FileMention::token(text, caret);
    if (!found) {
        reset();
        return;
    }
    // Stored before any load starts, because a load that ends takes its query from m_token and not
    // from this call.
    setToken(found);
    if (!workspacePath || workspacePath->isEmpty()) {
        if (agentRows(found->query).isEmpty()) {
            reset();
            return;
        }
        publishMatches({}, false, found->query);
        return;
    }
    const QString& root = *workspacePath;
    if (m_cachedRoot == root && m_cachedIndex) {
        publishMatches(m_cachedIndex->entries, m_cachedIndex->truncated, found->query);
        return;
    }
    setLoading(true);
    if (m_loadRunning && m_cachedRoot == root)
        return; // that load ranks for whatever token is current when it ends

    // Rows of an earlier query or root must not be accepted during the load: with m_rankedForQuery
    // empty, handle() swallows the accept key until publishMatches() runs.
    setEntries({});
    m_rankedForQuery.reset();
    setSelectedIndex(0);
    cancelLoad();
    if (m_cachedRoot != root)
        m_cachedIndex.reset();
    // Root, flag and generation are set before the load is asked for, since a future that is
    // already finished may run its continuation at once and must find them in place.
    m_cachedRoot = root;
    m_loadRunning = true;
    const quint64 generation = m_loadGeneration;
    QPointer<FileMentionController> self(this);
    m_load(root).then(this, [self, generation](const FileMentionIndex& index) {
        // A load begun at generation 3 finds 4 here after a reset or a newer load, and leaves the
        // later state alone.
        if (!self || self->m_loadGeneration != generation)
            return;
        self->m_cachedIndex = index;
        self->m_loadRunning = false;
        self->setLoading(false);
        if (self->m_token)
            self->publishMatches(index.entries, index.truncated, self->m_token->query);
    });
}

void FileMentionController::select(int row)
{
    if (row >= 0 && row < count())
        setSelectedIndex(row);
}

bool FileMentionController::handle(FileMention::Command command)
{
    if (!m_token)
        return false;
    const int n = count();
    switch (command) {
    case FileMention::Command::moveUp:
        // Adding n first keeps the left side of % from going negative: with 5 rows, row 0 gives (0
        // + 5 - 1) % 5 = 4, the last row.
        if (n > 0)
            setSelectedIndex((m_selectedIndex + n - 1) % n);
        return true;
    case FileMention::Command::moveDown:
        if (n > 0)
            setSelectedIndex((m_selectedIndex + 1) % n);
        return true;
    case FileMention::Command::accept:
        // Until the rows are ranked for what is typed, the key belongs to the menu: Return
        // would send a half-typed mention and Tab would write a tab into it.
        if (m_rankedForQuery != m_token->query)
            return true;
        // The ranking is current here: true means a row is highlighted and acceptSelection() can
        // write it, false (no rows) leaves the key to the caller.
        return canAcceptSelection();
    case FileMention::Command::dismiss:
        reset();
        return true;
    }
    return false;
}

bool FileMentionController::canAcceptSelection() const
{
    // An empty optional differs from every query, even the empty one, so a bare "@" cannot be
    // accepted before its rows are ranked.
    return m_token && m_rankedForQuery == m_token->query && selectedEntry().has_value();
}

std::optional<FileMentionEntry> FileMentionController::selectedEntry() const
{
    // The index can lie past the rows for a moment, as setEntries() signals before the selection
    // returns to 0; a listener then gets no entry.
    if (m_selectedIndex >= 0 && m_selectedIndex < count())
        return entries().at(m_selectedIndex);
    return std::nullopt;
}

QString FileMentionController::mentionText(const FileMentionEntry& entry)
{
    QString mention = QLatin1Char('@') + entry.relPath;
    if (entry.isDirectory)
        mention += QLatin1Char('/');
    return mention + QLatin1Char(' ');
}

std::optional<std::pair<QString, int>> FileMentionController::acceptSelection(const QString& text)
{
    if (!canAcceptSelection() || !m_token->matches(text))
        return std::nullopt;
    // Copied because reset() clears m_token while the start is still needed for the caret. For
    // "see @src/ma" the token spans 4 to 11; accepting the file "src/main.cpp" writes
    // "@src/main.cpp ", 14 units long, and puts the caret at 4 + 14 = 18.
    const FileMentionToken token = *m_token;
    const QString mention = mentionText(*selectedEntry());
    QString result = text.left(token.start) + mention + text.mid(token.end);
    reset();
    return std::pair{std::move(result), token.start + int(mention.size())};
}

void FileMentionController::reset()
{
    cancelLoad();
    setToken(std::nullopt);
    setEntries({});
    setSelectedIndex(0);
    setLoading(false);
    m_rankedForQuery.reset();
    setTruncated(false);
}

QList<FileMentionEntry> FileMentionController::agentRows(const QString& query) const
{
    return AgentMentionSource::suggestions(m_agents(), query, kMaxAgentRows);
}

void FileMentionController::publishMatches(const QList<FileMentionEntry>& indexEntries, bool truncated,
                                           const QString& query)
{
    setTruncated(truncated);
    QList<FileMentionEntry> rows = agentRows(query);
    // Agents come first and paths fill what is left: 3 agent rows leave room for 12 - 3 = 9.
    rows += FileMention::match(indexEntries, query, kMaxRows - rows.size());
    // Recorded before setEntries() signals, so a listener asking canAcceptSelection() on
    // entriesChanged is answered for the new query.
    m_rankedForQuery = query;
    setEntries(rows);
    setSelectedIndex(0);
    setLoading(false);
}

void FileMentionController::cancelLoad()
{
    // The load itself runs on; moving the generation makes its continuation drop the result. With
    // the flag cleared, the next update() may start another load for the same root.
    ++m_loadGeneration;
    m_loadRunning = false;
}

void FileMentionController::setToken(const std::optional<FileMentionToken>& token)
{
    if (token == m_token)
        return;
    m_token = token;
    emit tokenChanged();
}

void FileMentionController::setEntries(const QList<FileMentionEntry>& entries)
{
    if (entries == m_entries.entries())
        return;
    m_entries.setEntries(entries);
    emit entriesChanged();
}

void FileMentionController::setSelectedIndex(int row)
{
    if (row == m_selectedIndex)
        return;
    m_selectedIndex = row;
    emit selectedIndexChanged();
}

void FileMentionController::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void FileMentionController::setTruncated(bool truncated)
{
    if (truncated == m_truncated)
        return;
    m_truncated = truncated;
    emit truncatedChanged();
}

} // namespace qv
