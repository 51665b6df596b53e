#pragma once

#include <QString>

#include <array>

namespace qv {

// How much width a pane's chrome has. Views that classify their width keep it as state
// and hand it to nested views; where nothing was handed down it is `roomy`.
enum class PaneRoom { roomy, tight, cramped };

constexpr std::array<PaneRoom, 3> allPaneRooms = {PaneRoom::roomy, PaneRoom::tight, PaneRoom::cramped};

// At least 340 points, or a width that is not a positive finite number (a view not yet
// measured): roomy; at least 260: tight; less: cramped.
PaneRoom paneRoomForWidth(double width);

// "roomy", "tight" or "cramped", as views read it from PaneRoomKey.
QString paneRoomName(PaneRoom room);

} // namespace qv
