#include "panes/files/FilesCodeEdit.h"

#include <QStringList>

namespace qv {

namespace {

qsizetype lineStart(QStringView text, qsizetype position)
{
    if (position <= 0)
        return 0;
    const qsizetype previousBreak = text.left(position).lastIndexOf(u'\n');
    return previousBreak + 1;
}

// The line that holds `position` through its line break, when it has one.
qsizetype lineEndIncludingBreak(QStringView text, qsizetype position)
{
    const qsizetype nextBreak = text.indexOf(u'\n', position);
    return nextBreak < 0 ? text.size() : nextBreak + 1;
}

FilesTextRange clamped(QStringView text, FilesTextRange range)
{
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, text.size() - location);
    return {location, length};
}

// The whole lines of a selection: from its first line's start through its last line's break.
FilesTextRange lineRange(QStringView text, FilesTextRange selection)
{
    const qsizetype start = lineStart(text, selection.location);
    // A selection that ends right after a line break stops on that line, as the text system
    // counts it: the character before the end is the last one selected.
    const qsizetype lastCharacter = selection.length > 0 ? selection.end() - 1 : selection.location;
    const qsizetype end = lineEndIncludingBreak(text, lastCharacter);
    return {start, end - start};
}

int spaceBudget(FilesIndent unit)
{
    return unit.kind == FilesIndent::Kind::tabs ? 4 : std::max(unit.width, 1);
}

// How many characters one outdent takes off the front of a line.
qsizetype outdentWidth(QStringView line, int budget)
{
    if (line.startsWith(u'\t'))
        return 1;
    qsizetype spaces = 0;
    while (spaces < budget && spaces < line.size() && line[spaces] == u' ')
        ++spaces;
    return spaces;
}

std::optional<FilesCodeEdit> replaceBlock(QStringView text, FilesTextRange block, const QString& result)
{
    if (text.mid(block.location, block.length) == result)
        return std::nullopt;
    return FilesCodeEdit{block, result, FilesTextRange{block.location, result.size()}};
}

} // namespace

std::optional<FilesTextRange> FilesCodeEdit::selectedLineBlock(QStringView text, FilesTextRange selection)
{
    selection = clamped(text, selection);
    if (selection.length == 0)
        return std::nullopt;
    const FilesTextRange lines = lineRange(text, selection);
    const QStringView linesText = text.mid(lines.location, lines.length);
    if (!linesText.contains(u'\n') || linesText == u"\n")
        return std::nullopt;
    return FilesTextRange{lines.location, lines.length - (linesText.endsWith(u'\n') ? 1 : 0)};
}

std::optional<FilesCodeEdit> FilesCodeEdit::indent(QStringView text, FilesTextRange selection, FilesIndent unit)
{
    selection = clamped(text, selection);
    const QString indentUnit = unit.unit();
    const auto block = selectedLineBlock(text, selection);
    if (!block)
        return FilesCodeEdit{selection, indentUnit, FilesTextRange{selection.location + indentUnit.size(), 0}};
    QStringList lines = text.mid(block->location, block->length).toString().split(u'\n');
    for (QString& line : lines)
        if (!line.isEmpty())
            line.prepend(indentUnit);
    return replaceBlock(text, *block, lines.join(u'\n'));
}

std::optional<FilesCodeEdit> FilesCodeEdit::outdent(QStringView text, FilesTextRange selection, FilesIndent unit)
{
    selection = clamped(text, selection);
    const int budget = spaceBudget(unit);
    if (const auto block = selectedLineBlock(text, selection)) {
        QStringList lines = text.mid(block->location, block->length).toString().split(u'\n');
        for (QString& line : lines)
            line.remove(0, outdentWidth(line, budget));
        return replaceBlock(text, *block, lines.join(u'\n'));
    }
    const qsizetype start = lineStart(text, selection.location);
    const qsizetype removed = outdentWidth(text.mid(start), budget);
    if (removed == 0)
        return std::nullopt;
    return FilesCodeEdit{{start, removed}, QString(), std::nullopt};
}

FilesCodeEdit FilesCodeEdit::newline(QStringView text, FilesTextRange selection, FilesIndent unit)
{
    selection = clamped(text, selection);
    const QStringView before = text.mid(lineStart(text, selection.location),
                                        selection.location - lineStart(text, selection.location));
    qsizetype leading = 0;
    while (leading < before.size() && (before[leading] == u' ' || before[leading] == u'\t'))
        ++leading;
    QString inserted = u'\n' + before.left(leading).toString();
    const QStringView trimmed = before.trimmed();
    if (trimmed.endsWith(u'{') || trimmed.endsWith(u'(') || trimmed.endsWith(u'[') || trimmed.endsWith(u':'))
        inserted += unit.unit();
    return FilesCodeEdit{selection, inserted, FilesTextRange{selection.location + inserted.size(), 0}};
}

} // namespace qv
