/*
 * Passes QML view rebuilds to the telemetry, skipping the name lookup at level 0.
 */
#include "ui/window/ViewBodyHook.h"

#include "telemetry/Perf.h"

namespace qv {

void ViewBodyHook::bodyEval(const QString& name) const
{
    if (Perf::level() == 0)
        return;
    if (const char* known = Perf::viewBodyName(name))
        Perf::bodyEval(known);
}

} // namespace qv
