#pragma once

#include <QObject>

namespace qv {

class DesktopPortalSetting;

// Whether the desktop wants animations, as the settings portal publishes it
// (org.gnome.desktop.interface enable-animations), followed as it changes. Until the
// portal answers, and when it never does, animations are on.
class DesktopAnimationSetting : public QObject {
    Q_OBJECT
public:
    explicit DesktopAnimationSetting(QObject* parent = nullptr);

    // The application's one reader, following the portal from its first use: the theme's
    // reduceMotion and the window's state both read it. Lives as long as the application.
    static DesktopAnimationSetting& shared();

    bool animationsEnabled() const { return m_enabled; }
    // Asks the session bus's portal, asynchronously, and subscribes to its changes.
    void follow();
    // What the portal said (a boolean, perhaps wrapped in variants); anything else is ignored.
    void apply(const QVariant& value);

signals:
    void changed();

private:
    void update();
    DesktopPortalSetting* m_setting;
    bool m_enabled = true;
};

} // namespace qv
