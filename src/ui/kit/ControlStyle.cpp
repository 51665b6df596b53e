#include "ControlStyle.h"

#include <QQuickStyle>

namespace qv {

void applyControlStyle()
{
    // The style the app's controls are built on, so a dialog Qt draws matches them.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}

} // namespace qv
