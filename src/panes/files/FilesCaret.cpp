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

} // namespace qv
