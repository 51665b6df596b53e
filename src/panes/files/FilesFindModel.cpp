#include "panes/files/FilesFindModel.h"

namespace qv {

FilesFindModel::FilesFindModel(QObject* parent) : QObject(parent) {}

void FilesFindModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    recount();
    if (m_shown)
        select(findForward(m_text, m_query, m_selection.location));
}

void FilesFindModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    recount();
}

std::optional<FilesTextRange> FilesFindModel::findForward(QStringView text, QStringView query, qsizetype from)
{
    if (query.isEmpty())
        return std::nullopt;
    qsizetype at = text.indexOf(query, std::clamp<qsizetype>(from, 0, text.size()), Qt::CaseInsensitive);
    if (at < 0)
        at = text.indexOf(query, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    return FilesTextRange{at, query.size()};
}

std::optional<FilesTextRange> FilesFindModel::findBackward(QStringView text, QStringView query, qsizetype before)
{
    if (query.isEmpty() || query.size() > text.size())
        return std::nullopt;
    // A match must end at or before `before`, so it starts at most that far back.
    const qsizetype lastStart = before - query.size();
    qsizetype at = lastStart >= 0 ? text.lastIndexOf(query, lastStart, Qt::CaseInsensitive) : -1;
    if (at < 0)
        at = text.lastIndexOf(query, text.size() - query.size(), Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    return FilesTextRange{at, query.size()};
}

void FilesFindModel::show()
{
    setShown(true);
    emit fieldFocusRequested();
}

bool FilesFindModel::next()
{
    return select(findForward(m_text, m_query, m_selection.end()));
}

bool FilesFindModel::previous()
{
    return select(findBackward(m_text, m_query, m_selection.location));
}

void FilesFindModel::useSelection()
{
    if (m_selection.length <= 0 || m_selection.end() > m_text.size())
        return;
    setQuery(m_text.mid(m_selection.location, m_selection.length));
}

bool FilesFindModel::select(std::optional<FilesTextRange> match)
{
    if (!match)
        return false;
    m_selection = *match;
    emit matchFound(match->location, match->length);
    return true;
}

void FilesFindModel::recount()
{
    int count = 0;
    if (m_shown && !m_query.isEmpty()) {
        const QStringView text(m_text);
        for (qsizetype at = text.indexOf(m_query, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(m_query, at + m_query.size(), Qt::CaseInsensitive))
            ++count;
    }
    if (count != m_matchCount) {
        m_matchCount = count;
        emit matchCountChanged();
    }
}

} // namespace qv
