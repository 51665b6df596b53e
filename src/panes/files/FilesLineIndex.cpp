#include "panes/files/FilesLineIndex.h"

#include <algorithm>

namespace qv {

void FilesLineIndex::rebuild(QStringView text)
{
    m_starts.clear();
    m_starts.reserve(std::size_t(text.size() / 32 + 8));
    m_starts.push_back(0);
    const QChar* begin = text.data();
    const QChar* end = begin + text.size();
    for (const QChar* c = begin; c != end; ++c)
        if (c->unicode() == u'\n')
            m_starts.push_back(qsizetype(c - begin) + 1);
}

qsizetype FilesLineIndex::lineOf(qsizetype offset) const
{
    return qsizetype(std::upper_bound(m_starts.begin(), m_starts.end(), offset) - m_starts.begin());
}

qsizetype FilesLineIndex::startOf(qsizetype line) const
{
    return m_starts[std::size_t(std::clamp<qsizetype>(line, 1, lineCount()) - 1)];
}

qsizetype FilesLineIndex::nextStartOf(qsizetype line, qsizetype textLength) const
{
    return line >= lineCount() ? textLength : m_starts[std::size_t(std::max<qsizetype>(line, 1))];
}

} // namespace qv
