#pragma once

#include <QObject>
#include <QHash>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace qv {

// Whether help tips may show at all, for the whole application. Whatever takes the pointer's
// attention away from resting on a control (a pane drag, an open menu) holds the gate while
// it lasts; every tip goes away when the gate closes and none opens while it stays closed.
// Holders are weak: one destroyed while holding lets go. Main thread only.
class HelpTipGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool quiet READ isQuiet NOTIFY quietChanged)
public:
    explicit HelpTipGate(QObject* parent = nullptr);

    static HelpTipGate& shared();
    static HelpTipGate* create(QQmlEngine*, QJSEngine*);

    // Adds or removes `holder`; holding twice is holding once.
    void setHolding(const QObject* holder, bool holding);
    bool isQuiet() const { return !m_holders.isEmpty(); }

signals:
    void quietChanged();

private:
    QHash<const QObject*, QMetaObject::Connection> m_holders;
};

} // namespace qv
