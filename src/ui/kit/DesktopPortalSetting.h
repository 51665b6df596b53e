#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

class QDBusVariant;

namespace qv {

// One setting of the desktop as the settings portal (org.freedesktop.portal.Settings on the
// session bus) publishes it, read once asynchronously and followed as it changes. Without a
// session bus, a portal or the setting, it stays unanswered.
class DesktopPortalSetting : public QObject {
    Q_OBJECT
public:
    DesktopPortalSetting(QString group, QString key, QObject* parent = nullptr);

    // The portal's answer with its variant wrappers taken off; empty until it answers.
    const std::optional<QVariant>& value() const { return m_value; }
    std::optional<QString> text() const;

    // Asks the portal and subscribes to its changes.
    void follow();
    // Takes an answer (wrapped in variants as Read and SettingChanged give it).
    void apply(const QVariant& value);

signals:
    void changed();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    QString m_group;
    QString m_key;
    std::optional<QVariant> m_value;
};

} // namespace qv
