#pragma once

#include <QString>

#include <array>
#include <optional>

namespace qv {

// The six kinds of pane session. The raw value is what analytics and other records carry.
enum class PaneKind { terminal, browser, thread, simulator, files, canvas };

const std::array<PaneKind, 6>& allPaneKinds();
QString rawValue(PaneKind kind);
// Exact: any other text, a different case included, is no kind.
std::optional<PaneKind> paneKindFromRawValue(const QString& raw);
size_t qHash(PaneKind kind, size_t seed = 0);

} // namespace qv
