#pragma once

#include "app/workspaces/CodingAgent.h"
#include "ui/kit/ThemePalette.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qv {

class LogoPictureCache;

// The drawing behind AgentLogo: an engine's logo picture for the current appearance when
// the resources carry one, else its fallback symbol at 0.92 of the square in the engine's
// tint (the shell's in the palette's secondary text colour), centred in the item.
class AgentLogoMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Raw value of the engine ("claude", ...); anything else draws nothing.
    Q_PROPERTY(QString agent READ agent WRITE setAgent NOTIFY agentChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY agentChanged)
    // What is drawn: the picture's resource name, or "" when the symbol is.
    Q_PROPERTY(QString pictureName READ pictureName NOTIFY drawingChanged)
    Q_PROPERTY(QString symbolName READ symbolName NOTIFY drawingChanged)
    Q_PROPERTY(QColor symbolColor READ symbolColor NOTIFY drawingChanged)
public:
    explicit AgentLogoMark(QQuickItem* parent = nullptr);

    QString agent() const;
    void setAgent(const QString& raw);
    ThemePalette* theme() const { return m_theme; }
    void setTheme(ThemePalette* theme);
    QString displayName() const;
    QString pictureName() const;
    QString symbolName() const;
    QColor symbolColor() const;

    // The pictures come from the application's cache unless a test hands in its own.
    void setPictureCache(LogoPictureCache* cache);

    // The application's logo picture of that resource name, or a null image.
    static QImage bundledImage(const QString& name);

    void paint(QPainter* painter) override;

signals:
    void agentChanged();
    void themeChanged();
    void drawingChanged();

private:
    bool isDark() const;
    QImage picture() const;

    std::optional<CodingAgent> m_agent;
    QPointer<ThemePalette> m_theme;
    LogoPictureCache* m_cache;
};

} // namespace qv
