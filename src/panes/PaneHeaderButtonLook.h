#pragma once

#include "ui/kit/ThemePalette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The glyph button's colours: the glyph faint at rest, primary (or the failure colour for a
// destructive button) while hovered or pinned, on a rounded hover fill.
class PaneHeaderButtonLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY changed)
    Q_PROPERTY(bool destructive READ destructive WRITE setDestructive NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY changed)
    Q_PROPERTY(bool pinned READ pinned WRITE setPinned NOTIFY changed)
    Q_PROPERTY(bool lit READ lit NOTIFY changed)
    Q_PROPERTY(QColor glyph READ glyph NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
public:
    explicit PaneHeaderButtonLook(QObject* parent = nullptr) : QObject(parent) {}

    ThemePalette* theme() const { return m_theme.data(); }
    void setTheme(ThemePalette* theme);
    bool destructive() const { return m_destructive; }
    void setDestructive(bool destructive);
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    bool pinned() const { return m_pinned; }
    void setPinned(bool pinned);

    bool lit() const { return m_hovering || m_pinned; }
    QColor glyph() const;
    // Clear while not lit.
    QColor fill() const;

signals:
    void changed();

private:
    QPointer<ThemePalette> m_theme;
    bool m_destructive = false;
    bool m_hovering = false;
    bool m_pinned = false;
};

} // namespace qv
