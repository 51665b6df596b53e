#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The telemetry hook of views written in QML, as the singleton Perf of Qv.Window:
// `Perf.bodyEval("WelcomeView")` where the view rebuilds its content. Qt Quick has no body
// evaluations of its own, so each view calls it where its content depends on new state.
class ViewBodyHook : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Perf)
    QML_SINGLETON
public:
    using QObject::QObject;

    // Counts one rebuild of a view the telemetry knows; other names are ignored.
    Q_INVOKABLE void bodyEval(const QString& name) const;
};

} // namespace qv
