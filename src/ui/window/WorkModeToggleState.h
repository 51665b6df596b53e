#pragma once

#include "ui/window/WorkMode.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qv {

// What the work-mode toggle shows and does, for its view (WorkModeToggle.qml).
//
// The mode belongs to the binding's owner: the toggle reads it through `mode` (a raw value)
// and asks for another through `modeRequested`, keeping no copy; the owner stores it and
// feeds it back. Segments are told by their index in allWorkModes(). Each change of what the
// toggle draws (the mode, the hovered segment) is one evaluation of its body for the
// telemetry, as is its creation.
class WorkModeToggleState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    // {raw, title, help} for each segment, in order.
    Q_PROPERTY(QVariantList segments READ segments CONSTANT)
    // The index of the current mode's segment; -1 for a text that is no mode.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY modeChanged)
    // The segment under the pointer; -1 for none.
    Q_PROPERTY(int hoveredIndex READ hoveredIndex NOTIFY hoveredIndexChanged)
    // The current mode's title, the toggle's accessible value.
    Q_PROPERTY(QString valueText READ valueText NOTIFY modeChanged)
public:
    explicit WorkModeToggleState(QObject* parent = nullptr);

    QString mode() const { return m_mode; }
    void setMode(const QString& raw);
    QVariantList segments() const;
    int selectedIndex() const;
    int hoveredIndex() const { return m_hovered ? indexOf(*m_hovered) : -1; }
    std::optional<WorkMode> hoveringSegment() const { return m_hovered; }
    QString valueText() const;

    // A click on a segment: asks for its mode unless it is the current one.
    Q_INVOKABLE void activate(int index);
    // The accessibility actions: the next or previous mode, stopping at the ends.
    Q_INVOKABLE void increment();
    Q_INVOKABLE void decrement();
    // The pointer entered or left a segment. Leaving clears the hover only when it is that
    // segment's, so the reports of a move from one segment to its neighbour may come in
    // either order.
    Q_INVOKABLE void hoverEntered(int index);
    Q_INVOKABLE void hoverLeft(int index);

signals:
    void modeChanged();
    void hoveredIndexChanged();
    void modeRequested(const QString& mode);

private:
    static int indexOf(WorkMode mode);
    static std::optional<WorkMode> modeAt(int index);
    void request(WorkMode mode);
    void evaluate();

    QString m_mode = QStringLiteral("agent");
    std::optional<WorkMode> m_hovered;
};

} // namespace qv
