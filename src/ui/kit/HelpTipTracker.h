#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace qv {

class HelpTipGate;

// Decides when one help tip is open. The tip is `wanted` while the pointer rests on its
// `control` and there is something to say; it opens only while the control can be reached
// (in a window, shown and enabled, ancestors included) and the application-wide gate lets
// tips show.
//
// Once the tip has been sent away while still wanted, it stays away until the pointer has
// left the control and come back (`wanted` falls and rises again). It is sent away by the
// gate closing (a drag starting, a menu opening), and, while it shows or waits out its
// delay, by the control being disabled or hidden or moving in its window (it or an ancestor
// moved, scrolled or was reparented, or it went to another window): a tip that stayed would
// point at where its control was, not where it is. A tip wanted while the gate is closed
// waits for the pointer to come back too.
class HelpTipTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* control READ control WRITE setControl NOTIFY controlChanged)
    Q_PROPERTY(bool wanted READ isWanted WRITE setWanted NOTIFY wantedChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
public:
    explicit HelpTipTracker(QObject* parent = nullptr);
    HelpTipTracker(HelpTipGate& gate, QObject* parent = nullptr);
    ~HelpTipTracker() override;

    QQuickItem* control() const { return m_control; }
    void setControl(QQuickItem* control);
    bool isWanted() const { return m_wanted; }
    void setWanted(bool wanted);
    bool isOpen() const { return m_open; }

signals:
    void controlChanged();
    void wantedChanged();
    void openChanged();

private:
    void dismiss();
    void followControl();
    void watch();
    void unwatch();
    void update();
    bool reachable() const;

    HelpTipGate& m_gate;
    QPointer<QQuickItem> m_control;
    bool m_wanted = false;
    // Cleared by whatever sends the tip away; set again only when the pointer comes back.
    bool m_armed = false;
    bool m_open = false;
    // Where the control stood when the tip opened.
    QPointer<QQuickWindow> m_openWindow;
    QPointF m_openAt;
    QList<QMetaObject::Connection> m_watches;
};

} // namespace qv
