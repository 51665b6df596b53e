#pragma once

#include <QString>

namespace qv {

// The bare name on Apollo's server: lowercased, every Apollo prefix or marker removed.
QString normalizedApolloToolName(const QString& toolName);
// Whether the name is written as one of Apollo's tools (a gateway prefix or marker).
bool isApolloToolName(const QString& toolName);

} // namespace qv
