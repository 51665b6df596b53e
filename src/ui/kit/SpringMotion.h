#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace qv {

// What a SpringAnimation needs to move like a spring described by its response (the period
// of the undamped oscillation, in seconds) and its damping fraction (1 is critical).
//
// SpringAnimation steps a unit mass in fixed 16 ms steps, adding spring × offset − damping ×
// velocity to the velocity once per step; the two numbers are chosen so that each step moves
// the offset exactly as the described spring moves it in 16 ms.
struct SpringAnimationParameters {
    double spring = 0;
    double damping = 0;
    double mass = 1;
    double epsilon = 0.25;
};

SpringAnimationParameters springAnimationParameters(double response, double dampingFraction);

// The same for views: `SpringMotion.parameters(0.22, 0.82).spring`.
class SpringMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static SpringMotion* create(QQmlEngine*, QJSEngine*) { return new SpringMotion; }

    // {spring, damping, mass, epsilon}
    Q_INVOKABLE static QVariantMap parameters(double response, double dampingFraction);
};

} // namespace qv
