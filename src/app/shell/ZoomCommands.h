#pragma once

#include <QObject>

namespace qv {

class Preferences;

// The View menu's zoom commands. They share nothing with the zoom container but the
// "qvone.zoom" default: a command writes it, the container observes it.
//
// The factor steps by ×1.1 or ÷1.1 and is clamped to 0.6…2.0, so In and Out undo each
// other and the values reachable from 1.0 are powers of 1.1, capped at both ends.
class ZoomCommands : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kZoomKey = "qvone.zoom";
    static constexpr double kMinimum = 0.6;
    static constexpr double kMaximum = 2.0;
    static constexpr double kStep = 1.1;

    explicit ZoomCommands(Preferences& defaults, QObject* parent = nullptr);

    static double clamp(double z);
    static double zoomedIn(double z) { return clamp(z * kStep); }
    static double zoomedOut(double z) { return clamp(z / kStep); }

    // The stored factor, 1.0 when none is stored.
    double zoom() const;

    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void actualSize();

private:
    Preferences& m_defaults;
};

// The zoom container's side: the factor as stored, observed live. A stored factor of zero
// or below (no command makes one) is drawn as actual size.
class ZoomSetting : public QObject {
    Q_OBJECT
    Q_PROPERTY(double zoom READ zoom NOTIFY zoomChanged)
public:
    explicit ZoomSetting(Preferences& defaults, QObject* parent = nullptr);
    double zoom() const { return m_zoom; }

signals:
    void zoomChanged();

private:
    void reload();
    Preferences& m_defaults;
    double m_zoom = 1.0;
};

} // namespace qv
