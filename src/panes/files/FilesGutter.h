#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

class FilesEditorController;

// The line numbers beside a files pane's editor, read from the editor's document layout:
// one number per line at its first row (rows that continue a wrapped line have none), the
// caret's line in the active colour, a separator along the right edge. A click selects the
// whole line and gives the editor the focus.
class FilesGutter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("panes/files/FilesEditorController.h")
    Q_PROPERTY(qv::FilesEditorController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor separator READ separator WRITE setSeparator NOTIFY colorsChanged)
    // Room for the digits of the line count (two at least) in the gutter's font, plus 18.
    Q_PROPERTY(double preferredWidth READ preferredWidth NOTIFY preferredWidthChanged)
public:
    explicit FilesGutter(QQuickItem* parent = nullptr);

    FilesEditorController* controller() const { return m_controller; }
    void setController(FilesEditorController* controller);
    QColor background() const { return m_background; }
    void setBackground(const QColor& color);
    QColor separator() const { return m_separator; }
    void setSeparator(const QColor& color);
    double preferredWidth() const { return m_preferredWidth; }
    QFont numberFont() const;

    // Each drawn number and the 1-based line it stands for, top to bottom, in the gutter's
    // coordinates (the top of the row it labels).
    struct Number {
        qsizetype line;
        double y;
        bool active;
    };
    QList<Number> visibleNumbers() const;

    void paint(QPainter* painter) override;

signals:
    void controllerChanged();
    void colorsChanged();
    void preferredWidthChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<FilesEditorController> m_controller;
    QColor m_background = Qt::transparent;
    QColor m_separator = QColor(128, 128, 128, 80);
    double m_preferredWidth = 0;
};

} // namespace qv
