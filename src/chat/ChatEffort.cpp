#include "chat/ChatEffort.h"

#include "base/NumericClamp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {
class SilentHaptics final : public HapticPerformer {
public:
    void performAlignment() override {}
};

const QString kAutomatic = QStringLiteral("Automatic");
} // namespace

HapticPerformer& HapticPerformer::standard()
{
    static SilentHaptics performer;
    return performer;
}

namespace ChatEffortChoice {

QString selectedID(const ChatProviderOptionDescriptor& option, const QList<ChatProviderOptionSelection>& selections)
{
    const ChatProviderOptionValue value = option.selectedValue(selections);
    if (value.isString())
        return value.stringValue();
    if (option.defaultValue.isString())
        return option.defaultValue.stringValue();
    return option.choices.isEmpty() ? QString() : option.choices.first().id;
}

std::optional<ChatProviderOptionChoice> selected(const ChatProviderOptionDescriptor& option,
                                                 const QList<ChatProviderOptionSelection>& selections)
{
    const QString id = selectedID(option, selections);
    for (const ChatProviderOptionChoice& choice : option.choices) {
        if (choice.id == id)
            return choice;
    }
    if (option.choices.isEmpty())
        return std::nullopt;
    return option.choices.first();
}

std::optional<QString> stepped(const ChatProviderOptionDescriptor& option,
                               const QList<ChatProviderOptionSelection>& selections, int direction)
{
    const QString id = selectedID(option, selections);
    qsizetype at = -1;
    for (qsizetype i = 0; i < option.choices.size(); ++i) {
        if (option.choices.at(i).id == id) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return std::nullopt;
    const qsizetype next = at + (direction > 0 ? 1 : -1);
    if (next < 0 || next >= option.choices.size())
        return std::nullopt;
    return option.choices.at(next).id;
}

} // namespace ChatEffortChoice

namespace ChatEffortGeometry {

double thumbCenterX(double width, int count, int index)
{
    const double fraction = count > 1 ? double(index) / double(count - 1) : 0;
    const double usable = std::max(0.0, width - kThumbDiameter);
    return kThumbDiameter / 2 + usable * fraction;
}

int stepIndex(double x, double width, int count)
{
    if (count < 2 || !std::isfinite(x) || !std::isfinite(width))
        return 0;
    const double usable = std::max(1.0, width - kThumbDiameter);
    const double offset = x - kThumbDiameter / 2;
    const double clamped = offset <= 0 ? 0 : std::min(offset, usable);
    // Halves away from zero: the pointer midway between two steps takes the higher one.
    return clampToInt(std::round(clamped / usable * double(count - 1)), 0, count - 1);
}

double fillWidth(double thumbCenterX)
{
    return std::max(thumbCenterX, kRailHeight);
}

double valueLabelCenterX(double width, double thumbCenterX, double labelWidth)
{
    return std::min(width - labelWidth / 2, std::max(thumbCenterX, labelWidth / 2));
}

double gaugeLevel(int index, int count)
{
    return double(index + 1) / double(std::max(count, 1));
}

double sweepBand(double fillWidth)
{
    return std::max(16.0, std::min(40.0, 0.35 * fillWidth));
}

double sweepOpacity(double progress)
{
    return std::sin(std::numbers::pi * progress) * 0.38;
}

double sweepOffset(double fillWidth, double progress)
{
    const double band = sweepBand(fillWidth);
    return (band + fillWidth) * progress - band;
}

} // namespace ChatEffortGeometry

ChatEffortSteps::ChatEffortSteps(QStringList labels, int index)
    : m_labels(std::move(labels))
    , m_index(index)
{
}

bool ChatEffortSteps::setIndex(int index)
{
    if (m_labels.isEmpty())
        return false;
    const int step = std::clamp(index, 0, count() - 1);
    if (step == m_index)
        return false;
    m_index = step;
    ++m_sweep;
    (haptics ? *haptics : HapticPerformer::standard()).performAlignment();
    if (onCommit)
        onCommit(step);
    return true;
}

bool ChatEffortSteps::drag(double x, double width)
{
    m_dragging = true;
    return setIndex(ChatEffortGeometry::stepIndex(x, width, count()));
}

bool ChatEffortSteps::release(double x, double width)
{
    const bool committed = setIndex(ChatEffortGeometry::stepIndex(x, width, count()));
    m_dragging = false;
    return committed;
}

QString ChatEffortSteps::valueLabel() const
{
    return m_index >= 0 && m_index < count() ? m_labels.at(m_index) : kAutomatic;
}

QString ChatEffortSteps::firstLabel() const
{
    return m_labels.isEmpty() ? QStringLiteral("Low") : m_labels.first();
}

QString ChatEffortSteps::lastLabel() const
{
    return m_labels.isEmpty() ? QStringLiteral("Max") : m_labels.last();
}

bool ChatEffortSteps::firstLabelShown() const
{
    return m_index != 0;
}

bool ChatEffortSteps::lastLabelShown() const
{
    return m_index != std::max(count() - 1, 0);
}

} // namespace qv
