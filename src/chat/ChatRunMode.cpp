#include "ChatRunMode.h"

#include "base/RawValueEnum.h"

#include <QHashFunctions>

namespace qv {

namespace {
constexpr RawValueEnum<ChatRunMode, 3> kModes{
    {QLatin1String("acceptEdits"), QLatin1String("fullAccess"), QLatin1String("readOnly")}};
} // namespace

QList<ChatRunMode> allChatRunModes() { return {ChatRunMode::acceptEdits, ChatRunMode::fullAccess, ChatRunMode::readOnly}; }

QString rawValue(ChatRunMode mode) { return kModes.rawValue(mode); }

std::optional<ChatRunMode> chatRunModeFromRawValue(const QString& raw) { return kModes.fromRawValue(raw); }

size_t qHash(ChatRunMode mode, size_t seed) { return ::qHash(rawValue(mode), seed); }

} // namespace qv
