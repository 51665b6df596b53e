#pragma once

#include "app/shell/UpdateController.h"

#include <QString>

#include <optional>

namespace qv {

// What the sidebar offers while an update waits to be installed: its row's title, the
// version as its pill, the tooltip and what accessibility reads. There is none for any
// other state of the updater.
struct UpdateActionModel {
    QString title;
    QString label;
    QString help;
    QString accessibilityLabel;
    QString accessibilityValue;

    static std::optional<UpdateActionModel> of(UpdateController::State state, const QString& readyVersion)
    {
        if (state != UpdateController::State::readyToInstall)
            return std::nullopt;
        return UpdateActionModel{QStringLiteral("Update"), readyVersion,
                                 QStringLiteral("Restart to update to ") + readyVersion,
                                 QStringLiteral("Update available"),
                                 QStringLiteral("Version ") + readyVersion + QStringLiteral(" ready to install")};
    }

    bool operator==(const UpdateActionModel&) const = default;
};

} // namespace qv
