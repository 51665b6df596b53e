#include "ui/kit/SpringMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {
constexpr double kStep = 0.016; // SpringAnimation's fixed step, in seconds
}

SpringAnimationParameters springAnimationParameters(double response, double dampingFraction)
{
    // A response of zero or less would be an infinitely stiff spring: take the shortest the
    // step can follow.
    const double r = std::max(response, 2 * kStep);
    const double zeta = std::max(dampingFraction, 0.0);
    const double omega = 2 * std::numbers::pi / r;
    // One step of SpringAnimation, with e the offset from the target, is
    //   v' = (1 − damping) v − spring e,   e' = e + step v'
    // whose two eigenvalues multiply to 1 − damping and add up to 2 − damping − step × spring.
    // Placing them where one step of the real spring moves its poles, e^(s × step) for
    // s = −ζω ± ω√(ζ² − 1), makes the stepper follow the spring at every step; scaling the
    // spring's constants by the step instead would damp it far too much at 16 ms.
    const double decay = std::exp(-zeta * omega * kStep);
    const double spread = omega * std::sqrt(std::abs(zeta * zeta - 1)) * kStep;
    const double sum = 2 * decay * (zeta < 1 ? std::cos(spread) : std::cosh(spread));
    SpringAnimationParameters p;
    p.damping = 1 - decay * decay;
    p.spring = (2 - p.damping - sum) / kStep;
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
