#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "ui/kit/ThemePalette.h"

namespace qv {

struct Palette;

// Text, colours and metrics of a rail count badge (RailCountBadge.qml).
//
// The count is written as it is: "%lld", no separators, no abbreviation, zero and negative
// numbers too; the rows decide when a badge is shown at all. The font is the system font at
// 10 points, semibold, set with tabular figures (TabularText).
class RailCountBadgeStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 count READ count WRITE setCount NOTIFY changed)
    Q_PROPERTY(Tone tone READ tone WRITE setTone NOTIFY changed)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY changed)

    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY changed)
    Q_PROPERTY(QFont font READ font CONSTANT)
    Q_PROPERTY(double minimumWidth READ minimumWidth CONSTANT)
    Q_PROPERTY(double verticalPadding READ verticalPadding CONSTANT)
public:
    enum class Tone { Live, Quiet };
    Q_ENUM(Tone)

    static QString textFor(qint64 count);
    static QColor textColorFor(Tone tone, const Palette& palette);
    static QColor fillColorFor(Tone tone, const Palette& palette);

    explicit RailCountBadgeStyle(QObject* parent = nullptr);

    qint64 count() const { return m_count; }
    void setCount(qint64 count);
    Tone tone() const { return m_tone; }
    void setTone(Tone tone);
    ThemePalette* theme() const { return m_theme; }
    void setTheme(ThemePalette* theme);

    QString text() const { return textFor(m_count); }
    QColor textColor() const;
    QColor fillColor() const;
    static QFont font();
    static double minimumWidth() { return 16; }
    static double verticalPadding() { return 1.5; }

signals:
    void changed();

private:
    const Palette& palette() const;

    qint64 m_count = 0;
    Tone m_tone = Tone::Live;
    QPointer<ThemePalette> m_theme;
};

} // namespace qv
