#include "PaneKind.h"

#include <QHashFunctions>

namespace qv {

const std::array<PaneKind, 6>& allPaneKinds()
{
    static constexpr std::array<PaneKind, 6> kinds = {PaneKind::terminal, PaneKind::browser, PaneKind::thread,
                                                      PaneKind::simulator, PaneKind::files, PaneKind::canvas};
    return kinds;
}

QString rawValue(PaneKind kind)
{
    switch (kind) {
    case PaneKind::terminal: return QStringLiteral("terminal");
    case PaneKind::browser: return QStringLiteral("browser");
    case PaneKind::thread: return QStringLiteral("thread");
    case PaneKind::simulator: return QStringLiteral("simulator");
    case PaneKind::files: return QStringLiteral("files");
    case PaneKind::canvas: return QStringLiteral("canvas");
    }
    return {};
}

std::optional<PaneKind> paneKindFromRawValue(const QString& raw)
{
    for (PaneKind kind : allPaneKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

size_t qHash(PaneKind kind, size_t seed) { return ::qHash(rawValue(kind), seed); }

} // namespace qv
