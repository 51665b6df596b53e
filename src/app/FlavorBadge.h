#pragma once

#include "base/AppFlavor.h"

#include <QImage>

namespace qv {

// The dock icon for a flavour: dev gets an amber "DEV" band near the bottom edge; the
// other flavours get the image unchanged.
QImage badgedDockIcon(const QImage& icon, AppFlavor flavor);

} // namespace qv
