#pragma once

#include "app/shell/AppDestination.h"
#include "panes/PaneOverlay.h"

#include <optional>

namespace qv {

// Which of the window's work areas exist and which one is shown, and what the overlay
// layer above them shows, for one state of the window.
//
// Vocabulary: an area is *built* once it is in the view tree (the code area always; the
// agent and chat areas from their first visit on, never torn down), and *shown* when it is
// opaque, takes input and is announced by accessibility. An overlay *cannot be shown* when
// what it needs is missing (the launch wizard without a workspace, the hand-off without a
// draft whose workspace is stored); the layer then falls back to the route content.
struct WorkAreaInputs {
    AppRoute route = AppRoute::make(AppRoute::workspace);
    std::optional<PaneOverlay::Case> overlay;
    bool hasSelectedWorkspace = false;
    // A hand-off draft is published and its workspace is in the store.
    bool handoffShowable = false;
    bool agentPaneMounted = false;
    bool chatPaneMounted = false;
};

struct WorkAreas {
    enum class Layer { routeContent, agentEditor, launchWizard, handoff };
    enum class RouteContent { none, destination, settings };

    bool codeShown = false;
    bool agentBuilt = false;
    bool agentShown = false;
    bool chatBuilt = false;
    bool chatShown = false;
    // No overlay, or one that cannot be shown.
    bool overlayIsInactive = true;
    Layer layer = Layer::routeContent;
    // What the route content is, when the layer shows it.
    RouteContent routeContent = RouteContent::none;

    bool operator==(const WorkAreas&) const = default;

    static WorkAreas of(const WorkAreaInputs& inputs);
};

} // namespace qv
