#include "PaneTab.h"

namespace qv {

size_t qHash(const PaneTab& tab, size_t seed)
{
    size_t h = ::qHashMulti(seed, tab.id(), tab.workspaceID(), tab.root(), tab.focusedSessionID(),
                            tab.customTitle().has_value());
    return tab.customTitle() ? ::qHash(*tab.customTitle(), h) : h;
}

} // namespace qv
