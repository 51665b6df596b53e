#pragma once

#include "PaneLayout.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <optional>

namespace qv {

// The pane canvas's memo of its layout, one per pane area, living as long as its view.
// The canvas lays out on every view update; `resolve` computes only when the tree or the
// bounds changed since the last call.
class LayoutBox {
public:
    // The layout the canvas last showed; the move-focus command reads it.
    std::optional<PaneLayout> layout;
    // The last frame the canvas gave each session's pane, for a session the current layout
    // does not place.
    QHash<QUuid, PaneRect> paneFrames;

    PaneLayout resolve(const PaneNode& root, const PaneRect& bounds);
    // Drops the frames of panes that are gone, so the memo never outgrows the live panes.
    void keepFramesOf(const QSet<QUuid>& livePanes);
    // How many layouts were computed rather than served from the memo.
    int resolveCount() const { return m_resolveCount; }

private:
    struct Key {
        PaneNode root;
        PaneRect bounds;
    };
    std::optional<Key> m_resolveKey;
    std::optional<PaneLayout> m_resolveValue;
    int m_resolveCount = 0;
};

} // namespace qv
