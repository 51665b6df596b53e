#pragma once

#include "ui/kit/Palette.h"

#include "support/ViewHarness.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <memory>

// Small helpers the settings and rail control tests share.
namespace qv::test {

inline const Palette& paletteFor(bool dark)
{
    return dark ? Palette::dark() : Palette::light();
}

inline QString themeName(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// QML with "%THEME%" replaced by the palette's name, loaded into a window of its background.
inline std::unique_ptr<ViewHarness> loadThemed(QSize size, bool dark, QString qml)
{
    auto view = std::make_unique<ViewHarness>(size, paletteFor(dark).background);
    qml.replace(QStringLiteral("%THEME%"), themeName(dark));
    if (!view->load(qml.toUtf8())) {
        ADD_FAILURE() << view->errors().toStdString();
        return nullptr;
    }
    return view;
}

inline QQuickItem* item(const ViewHarness& view, const char* objectName)
{
    auto* found = qobject_cast<QQuickItem*>(view.find(QString::fromLatin1(objectName)));
    EXPECT_TRUE(found) << objectName;
    return found;
}

inline QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// A point of an item, in window coordinates.
inline QPoint at(const QQuickItem* item, QPointF local)
{
    return item->mapToScene(local).toPoint();
}

inline QPoint centreOf(const QQuickItem* item)
{
    return at(item, QPointF(item->width() / 2, item->height() / 2));
}

// A grab that knows its device pixel ratio, so that a sheet of several grabs lays them out in
// points at any scale factor.
inline QImage grabScaled(ViewHarness& view)
{
    QImage shot = view.grab();
    shot.setDevicePixelRatio(view.window()->effectiveDevicePixelRatio());
    return shot;
}

// A blank sheet `logical` points large at the windows' device pixel ratio.
inline QImage makeSheet(QSize logical, const QColor& fill)
{
    const qreal dpr = qApp->devicePixelRatio();
    QImage sheet(logical * dpr, QImage::Format_ARGB32);
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(fill);
    return sheet;
}

} // namespace qv::test
