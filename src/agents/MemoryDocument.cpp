#include "MemoryDocument.h"

#include "base/TextTrim.h"

namespace qv {

namespace {

constexpr int kMaxHeadingLevel = 6;

int leadingHashes(const QString& text)
{
    int n = 0;
    while (n < text.size() && text.at(n) == QLatin1Char('#'))
        ++n;
    return n;
}

} // namespace

QList<MemoryDocument::Row> MemoryDocument::rows() const
{
    QList<Row> out;
    out.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        out.append(row(lines.at(i), i));
    return out;
}

MemoryDocument::Row MemoryDocument::row(const QString& line, qsizetype index)
{
    Row r;
    r.index = index;
    r.raw = line;
    const QString t = trimmedSpacesAndTabs(line);
    if (t.isEmpty()) {
        r.kind = {RowKind::blank, 0};
    } else if (isHeading(t)) {
        const int level = leadingHashes(t);
        r.kind = RowKind::headingOf(level);
        r.text = trimmedSpacesAndTabs(t.mid(level));
    } else if (const auto marker = listMarker(t)) {
        r.kind = {RowKind::entry, 0};
        r.text = trimmedSpacesAndTabs(t.mid(marker->size()));
    } else {
        r.kind = {RowKind::prose, 0};
        r.text = t;
    }
    return r;
}

bool MemoryDocument::isHeading(const QString& trimmed)
{
    const int level = leadingHashes(trimmed);
    if (level == 0 || level > kMaxHeadingLevel)
        return false;
    return level == trimmed.size() || trimmed.at(level) == QLatin1Char(' ');
}

std::optional<QString> MemoryDocument::listMarker(const QString& trimmed)
{
    for (const char* marker : {"- ", "* ", "+ "})
        if (trimmed.startsWith(QLatin1String(marker)))
            return QString::fromLatin1(marker);
    if (trimmed == QLatin1String("-") || trimmed == QLatin1String("*") || trimmed == QLatin1String("+"))
        return trimmed;
    return std::nullopt;
}

} // namespace qv
