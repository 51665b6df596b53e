/*
 * Supplies the fixed card texts for the routines destination and an empty list for any other, so a
 * caller can tell from the list alone whether there are cards to show.
 */
#include "PlannedCapability.h"

namespace qv {

QList<PlannedCapability> PlannedCapability::of(AppDestination destination)
{
    if (destination.value() != AppDestination::routines)
        return {};
    // The texts are plain literals that do not pass through tr(), so they stay in English under
    // any locale.
    return {
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("On a schedule"),
         QStringLiteral("Nightly dependency sweeps, morning PR triage, an hourly test run — spawned in the workspace "
                        "you point them at.")},
        {QStringLiteral("bolt.badge.clock"), QStringLiteral("On an event"),
         QStringLiteral("Fire when a branch lands, a build breaks, or a watched file changes.")},
        {QStringLiteral("clock.badge.checkmark"), QStringLiteral("With a run log"),
         QStringLiteral("Every run keeps its transcript and exit status, so you can read what shipped while you were "
                        "away.")},
    };
}

} // namespace qv
