#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "ui/kit/ThemePalette.h"

namespace qv {

struct Palette;

// How a selectable thing is filled and outlined, for the three kinds the kit draws:
//
//   RailRow     a sidebar row: selected fill, else hover fill, else nothing; no border.
//               A dimmed selected row shows its fill at half opacity; dimming an unselected
//               row changes nothing.
//   BudgetChip  a chip of a small choice: selected fill, else hover fill, else block fill;
//               the border marks selection only, hovering never changes it.
//   Surface     a selectable card: selected fill and an accent border, else block fill and
//               block stroke; it has no hover look.
//   Switch      a settings switch's track, "selected" meaning on: the accent, else the chip
//               fill outlined in block stroke; no hover look.
//
// In every kind selection wins over hover, so a selected thing under the pointer looks the
// same as one beside it.
class SelectionLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(qv::ThemePalette* theme READ theme WRITE setTheme NOTIFY changed)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY changed)
    Q_PROPERTY(bool dimmed READ dimmed WRITE setDimmed NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY changed)

    // Transparent when nothing is drawn.
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY changed)
    Q_PROPERTY(double fillOpacity READ fillOpacity NOTIFY changed)
    // Transparent with width 0 for a kind without a border.
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY changed)
    Q_PROPERTY(double borderWidth READ borderWidth NOTIFY changed)
    // The weight of a label on the fill: semibold when selected, medium otherwise.
    Q_PROPERTY(int labelWeight READ labelWeight NOTIFY changed)
public:
    enum class Kind { RailRow, BudgetChip, Surface, Switch };
    Q_ENUM(Kind)

    struct Look {
        QColor fill;
        double fillOpacity = 1;
        QColor border;
        double borderWidth = 0;
        QFont::Weight labelWeight = QFont::Medium;
    };
    static Look lookFor(Kind kind, const Palette& palette, bool selected, bool dimmed, bool hovering);

    explicit SelectionLook(QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    ThemePalette* theme() const { return m_theme; }
    void setTheme(ThemePalette* theme);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool dimmed() const { return m_dimmed; }
    void setDimmed(bool dimmed);
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);

    QColor fillColor() const { return look().fill; }
    double fillOpacity() const { return look().fillOpacity; }
    QColor borderColor() const { return look().border; }
    double borderWidth() const { return look().borderWidth; }
    int labelWeight() const { return look().labelWeight; }

    Look look() const;

signals:
    void changed();

private:
    Kind m_kind = Kind::Surface;
    QPointer<ThemePalette> m_theme;
    bool m_selected = false;
    bool m_dimmed = false;
    bool m_hovering = false;
};

} // namespace qv
