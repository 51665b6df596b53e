#include "panes/files/FilesCaret.h"

#include <algorithm>

namespace qv {

FilesCaret FilesCaret::of(QStringView text, qsizetype selectionStart, qsizetype selectionLength)
{
    const qsizetype position = std::clamp<qsizetype>(selectionStart, 0, text.size());
    const QStringView before = text.left(position);
    const qsizetype lastBreak = before.lastIndexOf(u'\n');
    return {int(before.count(u'\n') + 1), int(position - lastBreak), int(std::max<qsizetype>(selectionLength, 0))};
}

FilesCaret FilesCaret::of(const FilesLineIndex& lines, qsizetype textLength, qsizetype selectionStart,
                          qsizetype selectionLength)
{
    const qsizetype position = std::clamp<qsizetype>(selectionStart, 0, textLength);
    const qsizetype line = lines.lineOf(position);
    return {int(line), int(position - lines.startOf(line) + 1), int(std::max<qsizetype>(selectionLength, 0))};
}

} // namespace qv
