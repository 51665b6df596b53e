#include "SimulatorAvailability.h"

namespace qv {

SimulatorAvailability& SimulatorAvailability::shared()
{
    static SimulatorAvailability* availability = new SimulatorAvailability;
    return *availability;
}

void SimulatorAvailability::probe(bool force)
{
    if (!force && (m_verdict != Verdict::unknown || m_probing))
        return;
    // Counted so the menus' start-up probes can be checked; the tools are not looked for yet.
    ++m_probeRequests;
}

void SimulatorAvailability::setVerdict(Verdict verdict)
{
    if (m_verdict == verdict)
        return;
    m_verdict = verdict;
    emit verdictChanged();
}

} // namespace qv
