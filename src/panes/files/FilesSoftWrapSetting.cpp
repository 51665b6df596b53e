#include "panes/files/FilesSoftWrapSetting.h"

#include "base/Preferences.h"

namespace qv {

FilesSoftWrapSetting::FilesSoftWrapSetting(QObject* parent) : FilesSoftWrapSetting(Preferences::standard(), parent) {}

FilesSoftWrapSetting::FilesSoftWrapSetting(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences)
{
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == kKey)
            reload();
    });
    reload();
}

void FilesSoftWrapSetting::setOn(bool on)
{
    m_preferences.setBool(kKey, on);
    reload();
}

void FilesSoftWrapSetting::reload()
{
    const bool on = m_preferences.boolValue(kKey).value_or(true);
    if (on == m_on)
        return;
    m_on = on;
    emit onChanged();
}

} // namespace qv
