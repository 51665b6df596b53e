#pragma once

#include "ui/kit/ThemePalette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

// A sidebar drop slot's colours for its highlight ("active", "armed" or "" for unlit), all
// from the palette's accent.
class WorkspaceDropSlotLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY changed)
    Q_PROPERTY(QString highlight READ highlight WRITE setHighlight NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(double borderWidth READ borderWidth NOTIFY changed)
    Q_PROPERTY(QColor glow READ glow NOTIFY changed)
public:
    explicit WorkspaceDropSlotLook(QObject* parent = nullptr) : QObject(parent) {}

    ThemePalette* theme() const { return m_theme.data(); }
    void setTheme(ThemePalette* theme);
    QString highlight() const { return m_highlight; }
    void setHighlight(const QString& highlight);

    QColor fill() const { return accentAt(active() ? 0.14 : armed() ? 0.06 : 0); }
    QColor border() const { return accentAt(active() ? 1 : armed() ? 0.45 : 0); }
    double borderWidth() const { return active() ? 1.5 : 1; }
    QColor glow() const { return accentAt(active() ? 0.26 : 0); }

signals:
    void changed();

private:
    bool active() const { return m_highlight == QLatin1String("active"); }
    bool armed() const { return m_highlight == QLatin1String("armed"); }
    QColor accentAt(double opacity) const;

    QPointer<ThemePalette> m_theme;
    QString m_highlight;
};

} // namespace qv
