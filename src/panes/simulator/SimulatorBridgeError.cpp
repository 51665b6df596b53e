/*
 * Turns a bridge failure into the sentence the pane shows, choosing by `kind` and putting `detail`
 * in where that kind carries one.
 */
#include "SimulatorBridgeError.h"

namespace qv {

QString SimulatorBridgeError::message() const
{
    switch (kind) {
    case Kind::bootFailed:
        return detail + QStringLiteral(" didn't finish booting. Try again, or boot it once in Simulator.app.");
    case Kind::helperLaunchFailed:
        // The detail may be empty, and this form then avoids a sentence that ends in a dangling
        // colon.
        if (detail.isEmpty())
            return QStringLiteral("The serve-sim streaming helper could not be started.");
        return QStringLiteral("The serve-sim streaming helper could not be started: ") + detail;
    case Kind::helperNeverReady:
        return QStringLiteral("The streaming helper started but never began serving. It may be incompatible with this Xcode version.");
    case Kind::helperConsentNeeded:
        return QStringLiteral("Streaming uses the serve-sim helper %1 from the npm registry. It is downloaded and run on this computer.").arg(detail);
    // Falls through to the empty string, so a caller can treat empty text as nothing to show.
    case Kind::cancelled:
        break;
    }
    return {};
}

} // namespace qv
