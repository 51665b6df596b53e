#pragma once

#include <QObject>
#include <QString>

namespace qv {

// Whether the simulator pane can run. The probe of the simulator tools is not part of this
// build yet: the verdict stays unknown, which offers the pane, and a probe changes nothing.
// Menus observe `verdictChanged`, so a real probe only has to publish.
class SimulatorAvailability : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ isAvailable NOTIFY verdictChanged)
public:
    enum class Verdict { unknown, ready, missingXcode, missingNode };
    Q_ENUM(Verdict)

    explicit SimulatorAvailability(QObject* parent = nullptr) : QObject(parent) {}
    static SimulatorAvailability& shared();

    Verdict verdict() const { return m_verdict; }
    // Unknown or ready.
    bool isAvailable() const { return m_verdict == Verdict::unknown || m_verdict == Verdict::ready; }
    bool isProbing() const { return m_probing; }
    int probeRequests() const { return m_probeRequests; }

    // Without `force` nothing happens once the verdict is known or while a probe runs.
    void probe(bool force = false);

    // Published by the probe; tests set it directly.
    void setVerdict(Verdict verdict);

signals:
    void verdictChanged();

private:
    Verdict m_verdict = Verdict::unknown;
    bool m_probing = false;
    int m_probeRequests = 0;
};

} // namespace qv
