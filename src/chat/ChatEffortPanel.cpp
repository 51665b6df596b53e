#include "chat/ChatEffortPanel.h"

namespace qv {

ChatEffortSlider::ChatEffortSlider(QQuickItem* parent)
    : QQuickItem(parent)
{
    m_steps.onCommit = [this](int step) { emit committed(step); };
    connect(this, &ChatEffortSlider::labelsChanged, this, &ChatEffortSlider::geometryChanged);
    connect(this, &ChatEffortSlider::indexChanged, this, &ChatEffortSlider::geometryChanged);
}

void ChatEffortSlider::setLabels(const QStringList& labels)
{
    if (labels == m_steps.labels())
        return;
    ChatEffortSteps steps(labels, m_steps.index());
    steps.onCommit = std::move(m_steps.onCommit);
    steps.haptics = m_steps.haptics;
    m_steps = std::move(steps);
    emit labelsChanged();
}

void ChatEffortSlider::setIndex(int index)
{
    if (index == m_steps.index())
        return;
    m_steps.setIndexQuietly(index);
    emit indexChanged();
}

void ChatEffortSlider::setValueLabelWidth(double width)
{
    if (width == m_valueLabelWidth)
        return;
    m_valueLabelWidth = width;
    emit geometryChanged();
}

double ChatEffortSlider::thumbCenterX() const
{
    return ChatEffortGeometry::thumbCenterX(width(), m_steps.count(), m_steps.index());
}

double ChatEffortSlider::fillWidth() const
{
    return ChatEffortGeometry::fillWidth(thumbCenterX());
}

double ChatEffortSlider::valueLabelCenterX() const
{
    return ChatEffortGeometry::valueLabelCenterX(width(), thumbCenterX(), m_valueLabelWidth);
}

QVariantList ChatEffortSlider::dots() const
{
    QVariantList out;
    const int n = m_steps.count();
    for (int i = 0; i < n; ++i) {
        if (i == m_steps.index())
            continue;
        out.append(QVariantMap{{QStringLiteral("x"), ChatEffortGeometry::thumbCenterX(width(), n, i)},
                               {QStringLiteral("onFill"), i < m_steps.index()}});
    }
    return out;
}

void ChatEffortSlider::stepped(bool wasDragging, bool committed)
{
    // The commit itself has already been signalled; the view follows after it.
    if (committed)
        emit indexChanged();
    if (wasDragging != m_steps.isDragging())
        emit draggingChanged();
}

void ChatEffortSlider::press(double x)
{
    const bool was = m_steps.isDragging();
    stepped(was, m_steps.drag(x, width()));
}

void ChatEffortSlider::release(double x)
{
    const bool was = m_steps.isDragging();
    stepped(was, m_steps.release(x, width()));
}

void ChatEffortSlider::increment()
{
    stepped(m_steps.isDragging(), m_steps.increment());
}

void ChatEffortSlider::decrement()
{
    stepped(m_steps.isDragging(), m_steps.decrement());
}

void ChatEffortSlider::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        emit geometryChanged();
}

ChatEffortPanel::ChatEffortPanel(QQuickItem* parent)
    : QQuickItem(parent)
{
    setImplicitWidth(ChatEffortGeometry::kPanelWidth);
}

void ChatEffortPanel::open(const ChatProviderOptionDescriptor& descriptor, const QString& initialSelectedID,
                           std::function<void(const QString&)> onSelect)
{
    m_descriptor = descriptor;
    m_onSelect = std::move(onSelect);
    m_index = 0;
    for (qsizetype i = 0; i < descriptor.choices.size(); ++i) {
        if (descriptor.choices.at(i).id == initialSelectedID) {
            m_index = int(i);
            break;
        }
    }
    emit optionChanged();
    emit indexChanged();
}

QStringList ChatEffortPanel::choiceLabels() const
{
    QStringList labels;
    for (const ChatProviderOptionChoice& choice : m_descriptor.choices)
        labels.append(choice.label);
    return labels;
}

void ChatEffortPanel::setIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    emit indexChanged();
}

QString ChatEffortPanel::description() const
{
    if (m_index >= 0 && m_index < m_descriptor.choices.size())
        return m_descriptor.choices.at(m_index).detail;
    return m_descriptor.detail;
}

double ChatEffortPanel::gaugeLevel() const
{
    return ChatEffortGeometry::gaugeLevel(m_index, int(m_descriptor.choices.size()));
}

void ChatEffortPanel::commit(int index)
{
    if (index < 0 || index >= m_descriptor.choices.size())
        return;
    setIndex(index);
    if (m_onSelect)
        m_onSelect(m_descriptor.choices.at(index).id);
}

} // namespace qv
