#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

// What the window needs to know about this build, for QML bindings.
class AppInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT)
    Q_PROPERTY(QString flavor READ flavor CONSTANT)
public:
    explicit AppInfo(QObject* parent = nullptr);
    QString windowTitle() const;
    QString flavor() const;
};

} // namespace qv
