#include "AppResources.h"

namespace qv::AppResources {

QString appIconPath()
{
    return QStringLiteral(":/qv/resources/AppIcon.svg");
}

QString logoSymbolPath()
{
    return QStringLiteral(":/qv/resources/LogoSymbol.svg");
}

} // namespace qv::AppResources
