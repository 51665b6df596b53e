/*
 * Turns an occupant's unsaved documents into a close request carrying its id, kind and document
 * names.
 */
#include "PaneCloseRequest.h"

#include "PaneOccupant.h"

namespace qv {

std::optional<PaneCloseRequest> PaneCloseRequest::forOccupant(const PaneOccupant& occupant)
{
    auto names = occupant.unsavedDocumentNames();
    if (!names)
        return std::nullopt;
    return PaneCloseRequest{occupant.id(), occupant.kind(), std::move(*names)};
}

} // namespace qv
