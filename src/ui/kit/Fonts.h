#pragma once

#include <QFont>
#include <QString>

namespace qv {

// The interface's fonts: "the system font" is Inter and the monospaced font JetBrains Mono,
// each falling back to the desktop's default when it is not installed.
QString systemFontFamily();
QString monospaceFontFamily();

// Sizes in the layout are given in interface points, one per logical pixel. QFont's point
// size is measured at the screen's logical DPI, so this converts one to the other.
double fontPointSize(double interfacePoints);

// Makes the system font the application's default, so Qt's own controls (a dialog the app
// shows when the desktop offers none) read in the interface's font too.
void applyInterfaceFont();

// A font of the given family at an interface-point size and weight.
QFont interfaceFont(const QString& family, double interfacePoints, QFont::Weight weight = QFont::Normal);

} // namespace qv
