#include "ui/kit/SpringMotion.h"

#include <algorithm>
#include <numbers>

namespace qv {

namespace {
constexpr double kStep = 0.016; // SpringAnimation's fixed step, in seconds
}

SpringAnimationParameters springAnimationParameters(double response, double dampingFraction)
{
    // A response of zero or less would be an infinitely stiff spring: take the shortest the
    // step can follow without overshooting wildly.
    const double r = std::max(response, 2 * kStep);
    const double omega = 2 * std::numbers::pi / r;
    SpringAnimationParameters p;
    p.spring = omega * omega * kStep;
    // SpringAnimation caps damping at 1 per step.
    p.damping = std::clamp(2 * omega * std::max(dampingFraction, 0.0) * kStep, 0.0, 1.0);
    return p;
}

QVariantMap SpringMotion::parameters(double response, double dampingFraction)
{
    const SpringAnimationParameters p = springAnimationParameters(response, dampingFraction);
    return {{QStringLiteral("spring"), p.spring},
            {QStringLiteral("damping"), p.damping},
            {QStringLiteral("mass"), p.mass},
            {QStringLiteral("epsilon"), p.epsilon}};
}

} // namespace qv
