#include "ui/kit/ChatSelectKeyCommand.h"

#include <QChar>

namespace qv {

namespace {

bool beginsWithLetterMarkOrDigit(const QString& text)
{
    if (text.isEmpty())
        return false;
    char32_t first = text.at(0).unicode();
    if (text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        first = QChar::surrogateToUcs4(text.at(0), text.at(1));
    return QChar::isLetter(first) || QChar::isMark(first) || QChar::isNumber(first);
}

} // namespace

std::optional<ChatSelectKeyCommand> ChatSelectKeyCommand::fromKey(int key, Qt::KeyboardModifiers modifiers,
                                                                  const QString& text)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return pick();
    case Qt::Key_Tab:
        return move(modifiers.testFlag(Qt::ShiftModifier) ? -1 : 1);
    case Qt::Key_Backtab:
    case Qt::Key_Up:
        return move(-1);
    case Qt::Key_Down:
        return move(1);
    default:
        break;
    }
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    if (!beginsWithLetterMarkOrDigit(text))
        return std::nullopt;
    return jump(text);
}

} // namespace qv
