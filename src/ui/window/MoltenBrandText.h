#pragma once

#include "ui/kit/ThemePalette.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QElapsedTimer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace qv {

// The brand word of the title bar: its glyphs filled with the brand gradient of two cycles,
// sliding with `phase` (1 moves it by one cycle, so the loop has no seam), a gloss from top to
// bottom over it and a soft brandBlue glow around the glyphs.
//
// The glow reaches past the text, so the item is `margin` larger than the text on every
// side: place it `margin` up and to the left of where the text goes, or align baselines.
// From each appearance on screen the phase loops from 0 to 1 in 7 s, unless reduce motion
// is on at that moment; it pauses while the item is off screen.
//
// The gradient slides only a few points a second, so the phase steps as often as it takes
// to move half a device pixel (`stepInterval`), not on every frame of the display: each
// step makes the window draw a frame, and a step finer than that is not seen.
class MoltenBrandText : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(double margin READ margin CONSTANT)
    Q_PROPERTY(double textWidth READ textWidth NOTIFY textChanged)
    Q_PROPERTY(double textHeight READ textHeight NOTIFY textChanged)
public:
    static constexpr int kLoopMs = 7000;

    explicit MoltenBrandText(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    ThemePalette* theme() const { return m_theme; }
    void setTheme(ThemePalette* theme);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    double phase() const { return m_phase; }
    void setPhase(double phase);
    bool running() const { return m_tick.isActive(); }
    // Milliseconds between two steps of the loop at the window's scale.
    int stepInterval() const;
    static double margin() { return kMargin; }
    double textWidth() const { return m_textWidth; }
    double textHeight() const { return m_textHeight; }

    // The 13-point semibold system font of the word.
    static QFont font();
    // One frame as drawn at the current phase, at `devicePixelRatio` device pixels per point.
    QImage frame(double devicePixelRatio) const;

    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void themeChanged();
    void reduceMotionChanged();
    void phaseChanged();
    void runningChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    static constexpr double kMargin = 4;
    bool isDark() const;
    bool onScreen() const;
    void appearanceChanged();
    void step();
    void measure();
    QImage glyphMask(double dpr) const;
    QImage glow(const QImage& mask, double dpr) const;

    QString m_text;
    QPointer<ThemePalette> m_theme;
    bool m_reduceMotion = false;
    double m_phase = 0;
    double m_textWidth = 0;
    double m_textHeight = 0;
    double m_ascent = 0;
    bool m_shown = false;
    QTimer m_tick;
    QElapsedTimer m_clock;   // since the loop last started or resumed
    double m_phaseAtStart = 0;
    // The glow depends on the glyphs only, not on the phase: drawn once per text, scale and
    // appearance.
    struct GlyphKey {
        QString text;
        double dpr = 0;
        bool dark = false;
        QSizeF size;
        bool operator==(const GlyphKey&) const = default;
    };
    mutable QImage m_glow;
    mutable QImage m_mask;
    mutable GlyphKey m_glyphKey;
};

} // namespace qv
