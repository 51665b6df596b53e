#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// Which of an agent's two memory files an operation addresses: MEMORY.md, the agent's own
// notes, or USER.md, what it knows about the user. Its identity is its raw value.
enum class MemoryTarget { memory, user };

// memory, user.
QList<MemoryTarget> allMemoryTargets();
QString rawValue(MemoryTarget target);
std::optional<MemoryTarget> memoryTargetFromRawValue(const QString& raw);
size_t qHash(MemoryTarget target, size_t seed = 0);

} // namespace qv
