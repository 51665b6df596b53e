#include "ui/kit/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace qv {

namespace {
QString familyOr(const QString& wanted, QFontDatabase::SystemFont fallback)
{
    if (QFontDatabase::families().contains(wanted))
        return wanted;
    return QFontDatabase::systemFont(fallback).family();
}
} // namespace

QString systemFontFamily()
{
    static const QString family = familyOr(QStringLiteral("Inter"), QFontDatabase::GeneralFont);
    return family;
}

QString monospaceFontFamily()
{
    static const QString family = familyOr(QStringLiteral("JetBrains Mono"), QFontDatabase::FixedFont);
    return family;
}

double fontPointSize(double interfacePoints)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return interfacePoints * 72.0 / (dpi > 0 ? dpi : 96.0);
}

QFont interfaceFont(const QString& family, double interfacePoints, QFont::Weight weight)
{
    QFont font(family);
    font.setPointSizeF(fontPointSize(interfacePoints));
    font.setWeight(weight);
    return font;
}

void applyInterfaceFont()
{
    QFont font = QGuiApplication::font();
    font.setFamily(systemFontFamily());
    QGuiApplication::setFont(font);
}

} // namespace qv
