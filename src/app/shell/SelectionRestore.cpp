/*
 * Accepts only the 36-character dashed form of a UUID, with hexadecimal digits in either case,
 * before handing the text to Qt's parser.
 */
#include "SelectionRestore.h"

#include <cctype>

namespace qv {

std::optional<QUuid> parseUUID(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != QLatin1Char('-') : !isxdigit(c.toLatin1()) || c.unicode() > 0x7f)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace qv
