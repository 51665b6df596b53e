#include "ResumeCursor.h"

namespace qv {

CheckedResumeCursor checkResumeCursor(const std::optional<QString>& cursor)
{
    if (!cursor)
        return {};
    const bool valid = !cursor->isEmpty() && !cursor->startsWith(QLatin1Char('-'))
        && std::all_of(cursor->begin(), cursor->end(), [](QChar c) {
               const char16_t u = c.unicode();
               return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
           });
    if (!valid)
        return {std::nullopt, true};
    return {cursor, false};
}

} // namespace qv
