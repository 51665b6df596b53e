#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qv {

class Preferences;

// The user's appearance choice, stored as its raw value under "qvone.appearance".
enum class AppearanceMode { light, dark };

inline constexpr const char* kAppearanceKey = "qvone.appearance";

// In declaration order: light, dark.
QList<AppearanceMode> allAppearanceModes();
QString rawValue(AppearanceMode mode);
std::optional<AppearanceMode> appearanceModeFromRaw(const QString& raw);

// The one selection rule: only exactly "light" selects the light look; anything else, a
// different letter case or a missing value included, selects dark.
bool appearanceSelectsDark(const std::optional<QString>& stored);

// Reads "qvone.appearance" from the given store (the standard one by default) and applies
// the selection rule. Never fails and writes nothing; a value of another type counts as
// missing.
bool prefersDarkAppearance(const Preferences& preferences);
bool prefersDarkAppearance();

} // namespace qv
