// Every plugin's logo picture and its symbol, drawn on both palettes (and at twice the
// scale) into view-shots/plugin-marks-<theme>.png for a person to look at; the test itself
// checks that each picture and each symbol the catalogue names exists.
#include "plugins/Plugin.h"
#include "ui/kit/LogoPictureCache.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SymbolTable.h"

#include "support/ViewHarness.h"

#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(PluginMarks, EveryLogoAndSymbolExistsAndIsDrawnOnBothPalettes)
{
    for (const Palette* palette : {&Palette::dark(), &Palette::light()}) {
        for (int scale : {1, 2}) {
            const int cell = 48 * scale;
            QImage image(QSize(cell * 5 + 8 * scale, cell * 10 + 8 * scale), QImage::Format_ARGB32_Premultiplied);
            image.fill(palette->background);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            int index = 0;
            for (const Plugin& plugin : Plugin::all()) {
                SCOPED_TRACE(plugin.id.toStdString());
                const std::optional<QString> logo = plugin.logoImageName(palette->isDark);
                ASSERT_TRUE(logo);
                const QImage picture = LogoPictureCache::shared().image(*logo);
                EXPECT_FALSE(picture.isNull()) << logo->toStdString();
                QSvgRenderer symbol(SymbolTable::tintedSvg(plugin.symbolName(), palette->textSecondary.name()));
                EXPECT_TRUE(symbol.isValid()) << plugin.symbolName().toStdString();

                // Two rows of cells per plugin row: the logo above, the symbol below.
                const int column = index % 5;
                const int row = (index / 5) * 2;
                const QPoint origin(4 * scale + column * cell, 4 * scale + row * cell);
                painter.drawImage(QRect(origin + QPoint(8 * scale, 8 * scale), QSize(32 * scale, 32 * scale)), picture);
                symbol.render(&painter, QRectF(origin + QPoint(14 * scale, cell + 14 * scale), QSizeF(20 * scale, 20 * scale)));
                ++index;
            }
            painter.end();
            const QString name = QStringLiteral("plugin-marks-%1%2")
                                     .arg(palette->isDark ? QStringLiteral("dark") : QStringLiteral("light"),
                                          scale == 2 ? QStringLiteral("@2x") : QString());
            EXPECT_FALSE(test::ViewHarness::saveImage(image, name).isEmpty());
        }
    }
    // An unknown card draws the puzzle piece.
    EXPECT_TRUE(QSvgRenderer(SymbolTable::tintedSvg(Plugin{"nope", "", "", ""}.symbolName(), "#ffffff")).isValid());
}

} // namespace
} // namespace qv
