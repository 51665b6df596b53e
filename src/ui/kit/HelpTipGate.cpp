#include "ui/kit/HelpTipGate.h"

#include <QJSEngine>

namespace qv {

HelpTipGate::HelpTipGate(QObject* parent)
    : QObject(parent)
{
}

HelpTipGate& HelpTipGate::shared()
{
    static HelpTipGate* gate = new HelpTipGate;
    return *gate;
}

HelpTipGate* HelpTipGate::create(QQmlEngine*, QJSEngine*)
{
    HelpTipGate* gate = &shared();
    QJSEngine::setObjectOwnership(gate, QJSEngine::CppOwnership);
    return gate;
}

void HelpTipGate::setHolding(const QObject* holder, bool holding)
{
    if (!holder || m_holders.contains(holder) == holding)
        return;
    const bool wasQuiet = isQuiet();
    if (holding) {
        m_holders.insert(holder, connect(holder, &QObject::destroyed, this, [this, holder] { setHolding(holder, false); }));
    } else {
        disconnect(m_holders.take(holder));
    }
    if (isQuiet() != wasQuiet)
        emit quietChanged();
}

} // namespace qv
