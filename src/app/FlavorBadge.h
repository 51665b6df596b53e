#pragma once

#include "base/AppFlavor.h"

#include <QImage>

namespace qv {

// The dock icon for a flavour: dev gets an amber "DEV" band near the bottom edge; the
// other flavours get the image unchanged.
QImage badgedDockIcon(const QImage& icon, AppFlavor flavor);

// The picture of an SVG resource at `pixels` square; null when it is missing or does not load.
QImage renderedIcon(const QString& resource, int pixels);

// The application's icon with the flavour's badge: the app icon, else the logo mark, drawn at
// `pixels` square; null when neither loads, so the platform's default stays.
QImage applicationIcon(AppFlavor flavor, int pixels = 256);

} // namespace qv
