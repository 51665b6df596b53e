#pragma once

#include <QObject>

namespace qv {

// Whether the application is the active one on the desktop, as the GUI side learns it; core
// code follows this instead of the GUI application object. Main thread.
class ApplicationActivity : public QObject {
    Q_OBJECT
public:
    explicit ApplicationActivity(bool active = false, QObject* parent = nullptr) : QObject(parent), m_active(active) {}

    bool isActive() const { return m_active; }
    void setActive(bool active)
    {
        if (m_active == active)
            return;
        m_active = active;
        emit activeChanged(active);
    }

signals:
    void activeChanged(bool active);

private:
    bool m_active;
};

} // namespace qv
