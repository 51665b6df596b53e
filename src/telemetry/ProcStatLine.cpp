/*
 * Splits a stat line into the command and the fields after it, then converts single fields on
 * request; "7 (a) b) S 1" gives the command "a) b", with S as field 3.
 */
#include "ProcStatLine.h"

#include <QFile>

namespace qv {

std::optional<ProcStatLine> ProcStatLine::parse(const QByteArray& text)
{
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    ProcStatLine line;
    line.m_command = text.mid(open + 1, close - open - 1);
    // simplified() also removes the trailing newline and doubled spaces, which would otherwise
    // become empty fields and shift the numbering. Splitting an empty rest still yields one empty
    // element, hence the second test below.
    line.m_fields = text.mid(close + 1).simplified().split(' ');
    if (line.m_fields.isEmpty() || line.m_fields.first().isEmpty())
        return std::nullopt;
    return line;
}

std::optional<uint64_t> ProcStatLine::unsignedField(int number) const
{
    // The list starts at field 3, so field 14 is at index 11.
    const int i = number - 3;
    if (i < 0 || i >= m_fields.size())
        return std::nullopt;
    bool ok = false;
    const qulonglong v = m_fields[i].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return uint64_t(v);
}

std::optional<int64_t> ProcStatLine::signedField(int number) const
{
    const int i = number - 3;
    if (i < 0 || i >= m_fields.size())
        return std::nullopt;
    bool ok = false;
    const qlonglong v = m_fields[i].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return int64_t(v);
}

QByteArray readKernelFile(const char* path)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace qv
