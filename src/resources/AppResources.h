#pragma once

#include <QString>

namespace qv::AppResources {

// The app's icon and its bare logo mark, as SVG resources.
QString appIconPath();
QString logoSymbolPath();

} // namespace qv::AppResources
