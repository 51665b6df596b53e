#pragma once

#include <QFlags>
#include <QString>

namespace qv {

// The footer controls an owner lets its composer show. A member only allows its control:
// the control also needs the owner's callback and the data it shows.
enum class ComposerCapability {
    provider = 1,
    model = 2,
    traits = 4,
    mode = 8,
    plan = 16,
};
Q_DECLARE_FLAGS(ComposerCapabilities, ComposerCapability)
Q_DECLARE_OPERATORS_FOR_FLAGS(ComposerCapabilities)

// How the footer lays itself out: always full-width pickers beside the actions, or the first
// of full, compact, icon-only and icon-only with the actions on their own row that fits.
enum class ComposerLayout { fixed, adaptive };

QString rawValue(ComposerLayout layout);

// What one owner of a composer asks of it: its footer controls, its layout, what the empty
// editor says before and during a turn, and whether the editor takes the focus when shown.
struct ComposerConfiguration {
    ComposerCapabilities capabilities;
    ComposerLayout layout = ComposerLayout::fixed;
    QString placeholder;
    QString runningPlaceholder;
    bool focusOnAppear = false;

    bool operator==(const ComposerConfiguration&) const = default;

    static inline const QString kPlaceholder = QStringLiteral("Ask anything…");
    static inline const QString kRunningPlaceholder = QStringLiteral("Working — send when it's done, or stop it.");

    // The chat pane: every control, a fixed footer, focus on appear.
    static const ComposerConfiguration& chatPane();
    // A thread pane among other panes: no provider picker, a footer that adapts to a narrow
    // pane, and focus only when the pane is focused.
    static const ComposerConfiguration& threadPane();
    // An agent's chat screen: no provider picker, a fixed footer, focus on appear.
    static const ComposerConfiguration& agentChat();
};

} // namespace qv
