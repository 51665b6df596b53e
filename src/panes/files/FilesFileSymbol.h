#pragma once

#include <QHash>
#include <QString>

namespace qv {

// The symbol a file's line and tab show, by the lower-cased extension of its name. Built
// once on first use (safely from any thread) and never changed.
const QHash<QString, QString>& fileSymbolByExtension();

// The symbol for a file called `name`: its extension (the text after the last dot, so
// ".env" is "env"), lower-cased, looked up in the table; "doc" when the name has no
// extension or one the table does not hold.
QString fileSymbolForName(const QString& name);

} // namespace qv
