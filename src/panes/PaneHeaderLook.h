#pragma once

#include "PaneRoom.h"
#include "ui/kit/ThemePalette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

// What a pane header shows for its state: the background (focused, hovered while it can be
// dragged, hovered, or clear), the lead's tooltip, and the width class it hands its content.
class PaneHeaderLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY changed)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY changed)
    Q_PROPERTY(bool dragEnabled READ dragEnabled WRITE setDragEnabled NOTIFY changed)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(QString dragLabel READ dragLabel WRITE setDragLabel NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QString leadHelp READ leadHelp NOTIFY changed)
    // "roomy", "tight" or "cramped"
    Q_PROPERTY(QString room READ roomName NOTIFY changed)
    Q_PROPERTY(QString closeHelp READ closeHelp CONSTANT)
public:
    explicit PaneHeaderLook(QObject* parent = nullptr) : QObject(parent) {}

    ThemePalette* theme() const { return m_theme.data(); }
    void setTheme(ThemePalette* theme);
    bool focused() const { return m_focused; }
    void setFocused(bool focused);
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    bool dragEnabled() const { return m_dragEnabled; }
    void setDragEnabled(bool enabled);
    double width() const { return m_width; }
    void setWidth(double width);
    QString dragLabel() const { return m_dragLabel; }
    void setDragLabel(const QString& label);

    QColor background() const;
    QString leadHelp() const;
    PaneRoom room() const { return paneRoomForWidth(m_width); }
    QString roomName() const;
    // The close button's tooltip every header shows, with the chord from the one table.
    static QString closeHelp();

signals:
    void changed();

private:
    QPointer<ThemePalette> m_theme;
    bool m_focused = false;
    bool m_hovering = false;
    bool m_dragEnabled = false;
    double m_width = 0;
    QString m_dragLabel;
};

} // namespace qv
