/*
 * Evaluates an underdamped spring's step response directly from the elapsed time.
 */
#include "ui/kit/SpringEasing.h"

#include <cmath>
#include <numbers>

namespace qv {

double springStep(double response, double dampingFraction, double seconds)
{
    if (seconds <= 0)
        return 0;
    const double omega = 2.0 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    // The damping fraction must be below 1: at 1 the root is zero and divides below.
    const double root = std::sqrt(1.0 - zeta * zeta);
    const double wd = omega * root;
    return 1.0 - std::exp(-zeta * omega * seconds) * (std::cos(wd * seconds) + zeta / root * std::sin(wd * seconds));
}

} // namespace qv
