#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QSvgRenderer>
#include <QtQml/qqmlregistration.h>

namespace qv {

// A system symbol drawn from the icon table (SymbolTable), tinted with `color`. An unknown
// name draws nothing and says so once in the log.
class SymbolIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)
    // Line width in units of the 24-unit icon box; 0 keeps the icon's own (2).
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
public:
    explicit SymbolIcon(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool valid() const { return m_renderer.isValid(); }
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void colorChanged();
    void lineWidthChanged();
    void validChanged();

protected:
    void componentComplete() override;

private:
    void reload();

    QString m_name;
    QColor m_color = Qt::white;
    double m_lineWidth = 0;
    QSvgRenderer m_renderer;
    QString m_reportedUnknown; // a tint or width change must not repeat the warning
};

} // namespace qv
