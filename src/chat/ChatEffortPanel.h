#pragma once

#include "chat/ChatEffort.h"

#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv {

// The stepped slider of the reasoning effort panel (ChatEffortSliderView.qml draws it). The
// item's width is the track's. Presses and drags on the track arrive as `press` and
// `release` with the pointer's x in the item; every step the thumb reaches commits at once
// (`committed`), with a haptic tick and one more `sweep`.
class ChatEffortSlider : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList labels READ labels WRITE setLabels NOTIFY labelsChanged)
    // The panel's index; the slider writes it on each commit, the panel may write it back.
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY draggingChanged)
    Q_PROPERTY(int sweep READ sweep NOTIFY indexChanged)
    Q_PROPERTY(double valueLabelWidth READ valueLabelWidth WRITE setValueLabelWidth NOTIFY geometryChanged)
    Q_PROPERTY(double thumbCenterX READ thumbCenterX NOTIFY geometryChanged)
    Q_PROPERTY(double fillWidth READ fillWidth NOTIFY geometryChanged)
    Q_PROPERTY(double valueLabelCenterX READ valueLabelCenterX NOTIFY geometryChanged)
    // One {x, onFill} per step but the current one.
    Q_PROPERTY(QVariantList dots READ dots NOTIFY geometryChanged)
    Q_PROPERTY(QString valueLabel READ valueLabel NOTIFY indexChanged)
    Q_PROPERTY(QString firstLabel READ firstLabel NOTIFY labelsChanged)
    Q_PROPERTY(QString lastLabel READ lastLabel NOTIFY labelsChanged)
    Q_PROPERTY(bool firstLabelShown READ firstLabelShown NOTIFY indexChanged)
    Q_PROPERTY(bool lastLabelShown READ lastLabelShown NOTIFY indexChanged)
public:
    static constexpr double kHeight = ChatEffortGeometry::kThumbDiameter + 8 + ChatEffortGeometry::kLabelHeight;

    explicit ChatEffortSlider(QQuickItem* parent = nullptr);

    QStringList labels() const { return m_steps.labels(); }
    void setLabels(const QStringList& labels);
    int index() const { return m_steps.index(); }
    void setIndex(int index);
    bool isDragging() const { return m_steps.isDragging(); }
    int sweep() const { return m_steps.sweep(); }
    double valueLabelWidth() const { return m_valueLabelWidth; }
    void setValueLabelWidth(double width);
    double thumbCenterX() const;
    double fillWidth() const;
    double valueLabelCenterX() const;
    QVariantList dots() const;
    QString valueLabel() const { return m_steps.valueLabel(); }
    QString firstLabel() const { return m_steps.firstLabel(); }
    QString lastLabel() const { return m_steps.lastLabel(); }
    bool firstLabelShown() const { return m_steps.firstLabelShown(); }
    bool lastLabelShown() const { return m_steps.lastLabelShown(); }

    Q_INVOKABLE void press(double x);
    Q_INVOKABLE void release(double x);
    // The accessibility actions: one step, committed like a pointer step.
    Q_INVOKABLE void increment();
    Q_INVOKABLE void decrement();

    void setHaptics(HapticPerformer* haptics) { m_steps.haptics = haptics; }

signals:
    void labelsChanged();
    void indexChanged();
    void draggingChanged();
    void geometryChanged();
    void committed(int index);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void stepped(bool wasDragging, bool committed);

    ChatEffortSteps m_steps;
    double m_valueLabelWidth = 40;
};

// The panel's state (ChatEffortPanelView.qml draws it): the option, the index the slider
// moves, the description and gauge that follow it. Built once per opening; a later change
// of the owner's selections does not reach it.
class ChatEffortPanel : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList choiceLabels READ choiceLabels NOTIFY optionChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(QString description READ description NOTIFY indexChanged)
    Q_PROPERTY(double gaugeLevel READ gaugeLevel NOTIFY indexChanged)
public:
    explicit ChatEffortPanel(QQuickItem* parent = nullptr);

    // Sets the option and starts at the first choice with `initialSelectedID`, else at 0.
    void open(const ChatProviderOptionDescriptor& descriptor, const QString& initialSelectedID,
              std::function<void(const QString&)> onSelect);

    const ChatProviderOptionDescriptor& descriptor() const { return m_descriptor; }
    QStringList choiceLabels() const;
    int index() const { return m_index; }
    void setIndex(int index);
    QString description() const;
    double gaugeLevel() const;

    // The slider's commit: the step becomes the index and its choice id goes to onSelect.
    Q_INVOKABLE void commit(int index);

signals:
    void optionChanged();
    void indexChanged();

private:
    ChatProviderOptionDescriptor m_descriptor;
    std::function<void(const QString&)> m_onSelect;
    int m_index = 0;
};

} // namespace qv
