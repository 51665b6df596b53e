/*
 * Exercises the kit's look from the stored preference down to drawn pixels. The theme is tested
 * against a private preferences file, the symbol table against the compiled-in resources, and the
 * QML items through a test window whose grabbed image is probed at computed points. The last test
 * uses the process-wide preferences instead, because QML items without a palette follow those, so
 * it has to clear the key it sets.
 */
#include "ui/kit/Palette.h"
#include "ui/kit/SymbolTable.h"
#include "ui/kit/Theme.h"

#include "base/Preferences.h"
#include "support/ViewHarness.h"

#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// A statically linked QML module is dropped by the linker unless something refers to its plugin.
// Without this, `import Qv.Kit` would not resolve in a static build.
Q_IMPORT_QML_PLUGIN(Qv_KitPlugin)

using namespace qv;
using qv::test::ViewHarness;
using qv::test::expectPixelNear;

TEST(Theme, FollowsTheStoredAppearance)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    Theme theme(prefs);
    EXPECT_EQ(theme.palette(), theme.dark());
    EXPECT_EQ(theme.appearance(), QStringLiteral("dark"));
    // The spies are attached after construction, so their counts cover only the changes made
    // below.
    QSignalSpy changed(&theme, &Theme::paletteChanged);
    QSignalSpy appearance(&theme, &Theme::appearanceChanged);

    theme.setAppearance(QStringLiteral("light"));
    EXPECT_EQ(prefs.textValue(QStringLiteral("qvone.appearance")), QStringLiteral("light"));
    EXPECT_EQ(theme.palette(), theme.light());
    EXPECT_EQ(changed.count(), 1);

    // Changed behind the theme's back, to a value that is not exactly "light".
    prefs.setText(QStringLiteral("qvone.appearance"), QStringLiteral("Light"));
    // The comparison is exact and case-sensitive: "Light" counts as not light and brings the dark
    // palette back. That is the second palette change, and removing the key later stays on dark.
    EXPECT_EQ(theme.palette(), theme.dark());
    prefs.setText(QStringLiteral("qvone.zoom"), QStringLiteral("unrelated"));
    prefs.remove(QStringLiteral("qvone.appearance"));
    EXPECT_EQ(changed.count(), 2) << "unrelated keys and unchanged choices announce nothing";
    // The stored text itself changed three times, twice without a new palette.
    EXPECT_EQ(appearance.count(), 3);
    EXPECT_EQ(theme.appearance(), QStringLiteral("dark"));
    // Addresses are compared, so the theme must expose the shared dark palette itself and not an
    // equal copy.
    EXPECT_EQ(&theme.palette()->value(), &Palette::dark());
}

TEST(Theme, GradientStopsForQml)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    Theme theme(prefs);
    const QVariantList stops = theme.brandGradientStops(2);
    ASSERT_EQ(stops.size(), 9);
    // Index 4 is the middle of the nine stops, with four on either side, so it has to sit at
    // exactly half the length.
    EXPECT_DOUBLE_EQ(stops[4].toMap().value(QStringLiteral("position")).toDouble(), 0.5);
    EXPECT_EQ(stops[4].toMap().value(QStringLiteral("color")).value<QColor>(), theme.brandDeepBlue());
}

TEST(SymbolTable, EveryMappedSymbolHasItsIconCompiledIn)
{
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(SymbolTable::entries().isEmpty());
    for (auto it = SymbolTable::entries().cbegin(); it != SymbolTable::entries().cend(); ++it) {
        const QString path = SymbolTable::resourcePath(it.key());
        EXPECT_TRUE(QFile::exists(path)) << it.key().toStdString() << " -> " << path.toStdString();
        // A file that exists may still be broken, so the tinted text is also parsed. This catches
        // a colour substitution that damages the SVG.
        QSvgRenderer renderer(SymbolTable::tintedSvg(it.key(), QStringLiteral("#123456")));
        EXPECT_TRUE(renderer.isValid()) << it.key().toStdString();
    }
    EXPECT_EQ(SymbolTable::resourcePath(QStringLiteral("plus")), QStringLiteral(":/qv/kit/symbols/plus.svg"));
    EXPECT_TRUE(SymbolTable::resourcePath(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(SymbolTable::tintedSvg(QStringLiteral("no.such.symbol"), QStringLiteral("#FFFFFF")).isEmpty());

    const QByteArray tinted = SymbolTable::tintedSvg(QStringLiteral("plus"), QStringLiteral("#ff6568"));
    EXPECT_TRUE(tinted.contains("#ff6568"));
    // The placeholder has to be replaced everywhere, or part of the icon would ignore the
    // requested tint.
    EXPECT_FALSE(tinted.contains("currentColor"));
    EXPECT_TRUE(SymbolTable::tintedSvg(QStringLiteral("plus"), QStringLiteral("#000000"), 2.5).contains("stroke-width=\"2.5\""));
}

namespace {
// A Qt message handler is a plain function pointer and cannot capture anything, so the collected
// warnings live at file scope.
QStringList g_warnings;
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings.append(message);
}
} // namespace

TEST(SymbolIcon, AnUnknownNameIsReportedOncePerName)
{
    ViewHarness view(QSize(40, 40));
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    // The result is kept and asserted only after the old handler is back. A failing ASSERT returns
    // from the test at once and would leave `keepWarnings` installed for the tests that follow.
    const bool loaded = view.load("import Qv.Kit\nSymbolIcon { width: 16; height: 16; name: \"no.such.symbol\" }");
    if (loaded) {
        QQuickItem* icon = view.root();
        icon->setProperty("color", QColor(Qt::red));
        // A new colour or line width makes the icon redo its work under the same name, which must
        // not report again. Only the new name below adds a second warning, and the colour set
        // after it adds none.
        icon->setProperty("lineWidth", 2.5);
        icon->setProperty("name", QStringLiteral("another.missing.symbol"));
        icon->setProperty("color", QColor(Qt::blue));
    }
    qInstallMessageHandler(previous);
    ASSERT_TRUE(loaded) << view.errors().toStdString();
    EXPECT_FALSE(view.root()->property("valid").toBool());
    EXPECT_EQ(g_warnings.filter(QStringLiteral("no icon for the symbol")).size(), 2) << g_warnings.join('\n').toStdString();
}

TEST(PaneSurface, DrawsACardOnlyWhenEnabled)
{
    for (bool dark : {true, false}) {
        const Palette& p = dark ? Palette::dark() : Palette::light();
        ViewHarness view(QSize(260, 140), p.background);
        // The row puts the first card at x 10 to 120 and the second at 10 + 110 + 20 = 140, both
        // from y 10 to 130. The probe points below depend on these sizes. `arg` replaces every
        // `%1`, so one call sets all four places.
        const QByteArray qml = QStringLiteral(R"(
import QtQuick
import Qv.Kit
Row {
    spacing: 20
    padding: 10
    PaneSurface {
        objectName: "on"
        width: 110; height: 120
        theme: Theme.%1
        Text { anchors.centerIn: parent; text: "pane"; color: Theme.%1.textPrimary }
    }
    PaneSurface {
        objectName: "off"
        surfaceEnabled: false
        width: 110; height: 120
        theme: Theme.%1
        Text { anchors.centerIn: parent; text: "bare"; color: Theme.%1.textPrimary }
    }
}
)")
                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                   .toUtf8();
        ASSERT_TRUE(view.load(qml)) << view.errors().toStdString();
        const QImage shot = view.grab();
        // Saved before the pixel checks, so a failing run still leaves a picture to look at.
        ViewHarness::saveImage(shot, dark ? QStringLiteral("pane-surface-dark") : QStringLiteral("pane-surface-light"));
        // Inside the card its own fill; the switched-off one shows the window behind.
        expectPixelNear(shot, QPoint(30, 30), paneSurfaceFill(p), "card fill");
        expectPixelNear(shot, QPoint(160, 30), p.background, "no card");
        // The outline runs along the inside of the edge, clear of the rounded corners.
        const QColor edge = shot.pixelColor(10, 70);
        // `QColor` equality also compares the colour model, so the fill is converted to RGB to
        // match what `pixelColor` returns.
        EXPECT_NE(edge, paneSurfaceFill(p).toRgb()) << "the border is drawn";
        expectPixelNear(shot, QPoint(140, 70), p.background, "no border when off");
    }
}

TEST(PaneSurface, ViewsWithoutAGivenPaletteFollowTheTheme)
{
    // The stored appearance picks what every view draws in, and a change re-themes them.
    Preferences::standard().remove(QStringLiteral("qvone.appearance"));
    // Magenta belongs to neither expected fill, so a card that was not drawn cannot pass for one.
    ViewHarness view(QSize(140, 140), Qt::magenta);
    ASSERT_TRUE(view.load(R"(
import QtQuick
import Qv.Kit
PaneSurface { width: 120; height: 120; x: 10; y: 10 }
)")) << view.errors().toStdString();
    expectPixelNear(view.grab(), QPoint(70, 70), paneSurfaceFill(Palette::dark()), "dark by default");
    // The view stays loaded, so the second grab proves that a living item repaints on the change
    // and does not just read the setting at creation.
    Preferences::standard().setText(QStringLiteral("qvone.appearance"), QStringLiteral("light"));
    expectPixelNear(view.grab(), QPoint(70, 70), paneSurfaceFill(Palette::light()), "light once chosen");
    Preferences::standard().remove(QStringLiteral("qvone.appearance"));
}
