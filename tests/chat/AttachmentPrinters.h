#pragma once

#include "app/QtPrinters.h"
#include "chat/LocalFileAttachment.h"

#include <ostream>

// Readable GoogleTest failure messages for attachments and drop errors.
namespace qv {

inline void PrintTo(const LocalFileAttachment& a, std::ostream* os)
{
    *os << "{path \"" << a.path.toStdString() << "\", name \"" << a.displayName.toStdString() << "\", "
        << (a.isDirectory ? "folder" : "file") << ", size ";
    if (a.byteSize)
        *os << *a.byteSize;
    else
        *os << "none";
    *os << '}';
}

inline void PrintTo(const LocalFileDropError& e, std::ostream* os)
{
    *os << '"' << e.description().toStdString() << '"';
}

} // namespace qv
