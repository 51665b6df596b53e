#pragma once

#include <QSizeF>

#include <optional>

namespace qv {

// Holds a terminal's size changes back while its pane's layout changes live, so that a
// burst of layout passes costs one reflow of the grid instead of one per pass.
struct TerminalResizeGate {
    bool coalescing = false;
    std::optional<QSizeF> pending; // the last size asked for while coalescing

    // Whether a new size applies now; while coalescing it is kept as pending instead.
    bool admit(const QSizeF& size)
    {
        if (!coalescing)
            return true;
        pending = size;
        return false;
    }

    // Starts or ends coalescing. Ending it returns the pending size when it differs from
    // `current`, the size applied last; the caller applies it.
    std::optional<QSizeF> setCoalescing(bool on, const QSizeF& current)
    {
        coalescing = on;
        if (on || !pending)
            return std::nullopt;
        const QSizeF size = *pending;
        pending.reset();
        if (size == current)
            return std::nullopt;
        return size;
    }
};

} // namespace qv
