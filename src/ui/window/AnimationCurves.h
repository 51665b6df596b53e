#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The window's shared animations for the views (the QML singleton AnimationCurves of
// Qv.Window): each as an easing curve and a duration in milliseconds, for a NumberAnimation.
class AnimationCurves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QEasingCurve appSpringEasing READ appSpringEasing CONSTANT)
    Q_PROPERTY(int appSpringDuration READ appSpringDuration CONSTANT)
    Q_PROPERTY(QEasingCurve workModeThumbEasing READ workModeThumbEasing CONSTANT)
    Q_PROPERTY(int workModeThumbDuration READ workModeThumbDuration CONSTANT)
    Q_PROPERTY(QEasingCurve workModeHoverEasing READ workModeHoverEasing CONSTANT)
    Q_PROPERTY(int workModeHoverDuration READ workModeHoverDuration CONSTANT)
public:
    using QObject::QObject;

    static QEasingCurve appSpringEasing();
    static int appSpringDuration();
    static QEasingCurve workModeThumbEasing();
    static int workModeThumbDuration();
    static QEasingCurve workModeHoverEasing();
    static int workModeHoverDuration();
};

} // namespace qv
