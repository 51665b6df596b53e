#include "ZoomCommands.h"

#include "base/Preferences.h"

#include <cmath>

namespace qv {

ZoomCommands::ZoomCommands(Preferences& defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {}

double ZoomCommands::clamp(double z)
{
    if (z <= kMinimum || std::isnan(z))
        z = kMinimum;
    if (z > kMaximum)
        z = kMaximum;
    return z;
}

double ZoomCommands::zoom() const
{
    return m_defaults.numberValue(QString::fromLatin1(kZoomKey)).value_or(1.0);
}

void ZoomCommands::zoomIn()
{
    m_defaults.setNumber(QString::fromLatin1(kZoomKey), zoomedIn(zoom()));
}

void ZoomCommands::zoomOut()
{
    m_defaults.setNumber(QString::fromLatin1(kZoomKey), zoomedOut(zoom()));
}

void ZoomCommands::actualSize()
{
    m_defaults.setNumber(QString::fromLatin1(kZoomKey), 1.0);
}

ZoomSetting::ZoomSetting(Preferences& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    reload();
    connect(&m_defaults, &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(ZoomCommands::kZoomKey))
            reload();
    });
}

void ZoomSetting::reload()
{
    double z = m_defaults.numberValue(QString::fromLatin1(ZoomCommands::kZoomKey)).value_or(1.0);
    if (!(z > 0) || !std::isfinite(z))
        z = 1.0;
    if (z != m_zoom) {
        m_zoom = z;
        emit zoomChanged();
    }
}

} // namespace qv
