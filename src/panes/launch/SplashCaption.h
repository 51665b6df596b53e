#pragma once

#include <QString>

#include <optional>

namespace qv {

// The line under the start-up mark: a status text shown as it comes, or the fixed claim.
struct SplashCaption {
    static constexpr const char* kClaimLine = "Direct your agents";

    std::optional<QString> status; // none: the claim

    static SplashCaption claim() { return {}; }
    static SplashCaption withStatus(QString text) { return {std::move(text)}; }

    bool isClaim() const { return !status.has_value(); }
    QString text() const { return status ? *status : QString::fromLatin1(kClaimLine); }

    bool operator==(const SplashCaption&) const = default;
};

} // namespace qv
