#include "WorkAreaTable.h"

namespace qv {

WorkAreas WorkAreas::of(const WorkAreaInputs& in)
{
    WorkAreas out;
    if (in.overlay) {
        switch (*in.overlay) {
        case PaneOverlay::Case::agentEditor: out.layer = Layer::agentEditor; break;
        case PaneOverlay::Case::launchWizard:
            out.layer = in.hasSelectedWorkspace ? Layer::launchWizard : Layer::routeContent;
            break;
        case PaneOverlay::Case::handoff: out.layer = in.handoffShowable ? Layer::handoff : Layer::routeContent; break;
        }
    }
    out.overlayIsInactive = out.layer == Layer::routeContent;
    if (out.layer == Layer::routeContent) {
        if (in.route.kind() == AppRoute::destination)
            out.routeContent = RouteContent::destination;
        else if (in.route.kind() == AppRoute::settings)
            out.routeContent = RouteContent::settings;
    }
    // The code area hides under any overlay, even one the layer cannot show; the other two
    // stay up under such an overlay.
    const auto kind = in.route.kind();
    out.codeShown = kind == AppRoute::workspace && !in.overlay;
    out.agentBuilt = kind == AppRoute::agent || in.agentPaneMounted;
    out.agentShown = kind == AppRoute::agent && out.overlayIsInactive;
    out.chatBuilt = kind == AppRoute::chat || in.chatPaneMounted;
    out.chatShown = kind == AppRoute::chat && out.overlayIsInactive;
    return out;
}

} // namespace qv
