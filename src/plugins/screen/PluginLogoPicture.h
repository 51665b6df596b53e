#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

// A plugin's logo picture from the application's resources, scaled to fit the item with
// smooth sampling and centred. `hasPicture` is false when the resources carry none, and the
// card then draws the plugin's symbol in its place.
class PluginLogoPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY nameChanged)
public:
    explicit PluginLogoPicture(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    bool hasPicture() const { return !m_picture.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void nameChanged();

private:
    QString m_name;
    QImage m_picture;
};

} // namespace qv
