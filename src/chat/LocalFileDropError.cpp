#include "LocalFileDropError.h"

namespace qv {

QString LocalFileDropError::description() const
{
    switch (m_case) {
    case Case::tooManyItems:
        return QStringLiteral("Attach up to %1 items at a time.").arg(m_count);
    case Case::fileTooLarge:
        return m_name + QStringLiteral(" is larger than 25 MB.");
    case Case::unsupportedFile:
        return m_name + QStringLiteral(" isn't a regular file or folder.");
    case Case::stagingFailed:
        return QStringLiteral("Couldn't prepare %1 for this chat.").arg(m_name);
    case Case::noLocalFiles:
        return QStringLiteral("Drop local files, folders, or images.");
    case Case::totalTooLarge:
        return QStringLiteral("Those files are larger than the 100 MB attachment limit.");
    }
    return {};
}

} // namespace qv
