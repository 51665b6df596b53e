#pragma once

#include "chat/ChatProviderOptionDescriptor.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv {

// A short tick under the pointer for a committed step. The desktop has no such device, so the
// standard performer does nothing; tests put one in that counts.
class HapticPerformer {
public:
    virtual ~HapticPerformer() = default;
    virtual void performAlignment() = 0;

    static HapticPerformer& standard();
};

// What the effort picker shows and where its choices go: the option, the owner's current
// values, and the owner's setter, which gets each committed choice as a string value.
struct ChatEffortOption {
    ChatProviderOptionDescriptor descriptor;
    QList<ChatProviderOptionSelection> selections;
    std::function<void(const ChatProviderOptionValue&)> onSelect;
};

// The reasoning level an option holds now, derived from the owner's selections every time.
namespace ChatEffortChoice {

// The selected value's id; a switch value stands for the default's id when that is a
// choice id, else for the first choice, else for nothing ("").
QString selectedID(const ChatProviderOptionDescriptor& option, const QList<ChatProviderOptionSelection>& selections);
// The choice with the selected id, else the first choice; none without choices.
std::optional<ChatProviderOptionChoice> selected(const ChatProviderOptionDescriptor& option,
                                                 const QList<ChatProviderOptionSelection>& selections);
// The choice id one step up (+1) or down (-1) from the selected one; none at either end and
// when the selected id names no choice (no first-choice fallback for stepping).
std::optional<QString> stepped(const ChatProviderOptionDescriptor& option,
                               const QList<ChatProviderOptionSelection>& selections, int direction);

} // namespace ChatEffortChoice

// Where the slider draws its parts, for a track W points wide and n steps.
namespace ChatEffortGeometry {

inline constexpr double kThumbDiameter = 26;
inline constexpr double kRailHeight = 22;
inline constexpr double kLabelHeight = 16;
inline constexpr double kPanelWidth = 322;
inline constexpr double kSliderWidth = 290;

// The centre of step `index` (also of a dot): 13 plus its share of W − 26.
double thumbCenterX(double width, int count, int index);
// The step nearest to a pointer at x; halves go up. A position or width that is not finite
// gives the first step.
int stepIndex(double x, double width, int count);
// The fill reaches the thumb's centre but is never narrower than the rail is high.
double fillWidth(double thumbCenterX);
// The value label's centre: on the thumb, but kept inside the row.
double valueLabelCenterX(double width, double thumbCenterX, double labelWidth);
// The gauge's share: (index + 1) / max(n, 1).
double gaugeLevel(int index, int count);
// The sweep's band, opacity and offset at progress p of a pass over a fill w wide.
double sweepBand(double fillWidth);
double sweepOpacity(double progress);
double sweepOffset(double fillWidth, double progress);

} // namespace ChatEffortGeometry

// The slider's steps: the index, the commit of every step the thumb reaches, the drag flag and
// the sweep counter. A commit writes the index, raises the sweep, plays one haptic tick and
// calls onCommit, in that order; a request for the current step does none of it.
class ChatEffortSteps {
public:
    ChatEffortSteps() = default;
    ChatEffortSteps(QStringList labels, int index);

    const QStringList& labels() const { return m_labels; }
    int count() const { return int(m_labels.size()); }
    int index() const { return m_index; }
    // The owner's write of the index (the panel's binding); no commit.
    void setIndexQuietly(int index) { m_index = index; }
    int sweep() const { return m_sweep; }
    bool isDragging() const { return m_dragging; }

    // Clamped into the steps; true when it committed.
    bool setIndex(int index);
    // A press or drag position on a track `width` wide, and its release.
    bool drag(double x, double width);
    bool release(double x, double width);
    bool increment() { return setIndex(m_index + 1); }
    bool decrement() { return setIndex(m_index - 1); }

    // The label of the current step, or "Automatic" out of range.
    QString valueLabel() const;
    QString firstLabel() const;
    QString lastLabel() const;
    bool firstLabelShown() const;
    bool lastLabelShown() const;

    std::function<void(int)> onCommit;
    HapticPerformer* haptics = nullptr; // the standard performer when none

private:
    QStringList m_labels;
    int m_index = 0;
    int m_sweep = 0;
    bool m_dragging = false;
};

} // namespace qv

Q_DECLARE_METATYPE(qv::ChatEffortOption)
