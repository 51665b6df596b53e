#pragma once

#include "ui/kit/Palette.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

// One of the two palettes as QML sees it: constant colour properties over the C++ value.
// Views take it as their `theme`; a C++ item (a terminal, an editor) reads value().
class ThemePalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The two palettes come from Theme.dark and Theme.light")
    Q_PROPERTY(bool isDark READ isDark CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor textFaint READ textFaint CONSTANT)
    Q_PROPERTY(QColor panelFill READ panelFill CONSTANT)
    Q_PROPERTY(QColor blockFill READ blockFill CONSTANT)
    Q_PROPERTY(QColor blockStroke READ blockStroke CONSTANT)
    Q_PROPERTY(QColor chipFill READ chipFill CONSTANT)
    Q_PROPERTY(QColor hoverFill READ hoverFill CONSTANT)
    Q_PROPERTY(QColor selectedFill READ selectedFill CONSTANT)
    Q_PROPERTY(QColor separator READ separator CONSTANT)
    Q_PROPERTY(QColor panelStroke READ panelStroke CONSTANT)
    Q_PROPERTY(QColor statusRunning READ statusRunning CONSTANT)
    Q_PROPERTY(QColor statusIdle READ statusIdle CONSTANT)
    Q_PROPERTY(QColor statusFailed READ statusFailed CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor paneSurfaceFill READ paneSurfaceFill CONSTANT)
    Q_PROPERTY(QColor terminalCanvas READ terminalCanvas CONSTANT)
public:
    explicit ThemePalette(const Palette& palette, QObject* parent = nullptr)
        : QObject(parent), m_palette(palette) {}

    const Palette& value() const { return m_palette; }

    bool isDark() const { return m_palette.isDark; }
    QColor background() const { return m_palette.background; }
    QColor accent() const { return m_palette.accent; }
    QColor textPrimary() const { return m_palette.textPrimary; }
    QColor textSecondary() const { return m_palette.textSecondary; }
    QColor textFaint() const { return m_palette.textFaint; }
    QColor panelFill() const { return m_palette.panelFill; }
    QColor blockFill() const { return m_palette.blockFill; }
    QColor blockStroke() const { return m_palette.blockStroke; }
    QColor chipFill() const { return m_palette.chipFill; }
    QColor hoverFill() const { return m_palette.hoverFill; }
    QColor selectedFill() const { return m_palette.selectedFill; }
    QColor separator() const { return m_palette.separator; }
    QColor panelStroke() const { return m_palette.panelStroke; }
    QColor statusRunning() const { return m_palette.statusRunning; }
    QColor statusIdle() const { return m_palette.statusIdle; }
    QColor statusFailed() const { return m_palette.statusFailed; }
    QColor warning() const { return m_palette.warning; }
    QColor paneSurfaceFill() const { return qv::paneSurfaceFill(m_palette); }
    QColor terminalCanvas() const { return m_palette.terminal.canvas; }

private:
    const Palette& m_palette;
};

} // namespace qv
