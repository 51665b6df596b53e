#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace qv {

// One piece of a text set with tabular figures: a single digit in a cell as wide as the
// font's widest digit, or a run of other characters at its natural width (kept together so
// that its kerning survives).
struct TabularRun {
    QString text;
    double width = 0;
    bool figure = false;
};

// Cuts `text` into runs for `font`. The widths add up to the text's tabular width.
std::vector<TabularRun> tabularRuns(const QString& text, const QFont& font);

// Tabular figures for QML (TabularText.qml). The system font's figures are proportional and
// Qt 6.4 has no way to switch on a font's tabular figures, so the view places each digit in
// a fixed cell instead: a count or a size then keeps its width while its digits change.
class TabularTextLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
    // A list of {text, width, figure} maps, in reading order.
    Q_PROPERTY(QVariantList runs READ runs NOTIFY changed)
    Q_PROPERTY(double width READ width NOTIFY changed)
public:
    explicit TabularTextLayout(QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);

    QVariantList runs() const;
    double width() const;

signals:
    void changed();

private:
    QString m_text;
    QFont m_font;
};

} // namespace qv
