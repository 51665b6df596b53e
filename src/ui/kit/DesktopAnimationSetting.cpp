#include "ui/kit/DesktopAnimationSetting.h"

#include "ui/kit/DesktopPortalSetting.h"

#include <QCoreApplication>

namespace qv {

DesktopAnimationSetting::DesktopAnimationSetting(QObject* parent)
    : QObject(parent)
    , m_setting(new DesktopPortalSetting(QStringLiteral("org.gnome.desktop.interface"),
                                         QStringLiteral("enable-animations"), this))
{
    connect(m_setting, &DesktopPortalSetting::changed, this, &DesktopAnimationSetting::update);
}

DesktopAnimationSetting& DesktopAnimationSetting::shared()
{
    static DesktopAnimationSetting* const reader = [] {
        auto* made = new DesktopAnimationSetting(QCoreApplication::instance());
        made->follow();
        return made;
    }();
    return *reader;
}

void DesktopAnimationSetting::follow()
{
    m_setting->follow();
}

void DesktopAnimationSetting::apply(const QVariant& value)
{
    m_setting->apply(value);
}

void DesktopAnimationSetting::update()
{
    const auto& value = m_setting->value();
    if (!value || value->typeId() != QMetaType::Bool || value->toBool() == m_enabled)
        return;
    m_enabled = value->toBool();
    emit changed();
}

} // namespace qv
