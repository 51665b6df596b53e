#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

class Preferences;

// Soft wrap in the files panes' editors, one setting for every pane: stored as
// "qvone.filesSoftWrap" in the preferences, on when nothing (or no boolean) is stored. Every
// instance follows a change made through any other.
class FilesSoftWrapSetting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool on READ isOn WRITE setOn NOTIFY onChanged)
public:
    static inline const QString kKey = QStringLiteral("qvone.filesSoftWrap");

    // On the application's preferences.
    explicit FilesSoftWrapSetting(QObject* parent = nullptr);
    FilesSoftWrapSetting(Preferences& preferences, QObject* parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    Q_INVOKABLE void toggle() { setOn(!m_on); }

signals:
    void onChanged();

private:
    void reload();

    Preferences& m_preferences;
    bool m_on = true;
};

} // namespace qv
