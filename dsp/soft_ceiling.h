// A soft ceiling for what a feedback loop keeps: a loop that would grow
// without bound settles at a steady level instead, as analogue circuits do
// when they saturate, while everything below the threshold passes to the bit.
#pragma once

#include <cmath>

#include "dsp/limited.h"

namespace dsp {

// Identity up to `threshold` in magnitude. Above it a cubic knee, starting
// with the identity's value and slope, bends over to `ceiling`, which it
// reaches with zero slope at threshold + 1.5 * (ceiling - threshold) and
// keeps beyond. Odd, so both polarities saturate alike. A value beyond the
// state bound, infinite or NaN is bad input rather than a loop singing: it
// gives silence, as the state rule stores it.
class SoftCeiling {
public:
    constexpr SoftCeiling(float thresholdLevel, float ceilingLevel)
        : threshold(thresholdLevel), ceiling(ceilingLevel),
          kneeWidth(1.5 * (static_cast<double>(ceilingLevel) - thresholdLevel)), perKneeWidth(1.0 / kneeWidth) {}

    // For float or double values; a value within the threshold comes back
    // as it is, to the bit, at the cost of one comparison.
    template <class Value>
    Value operator()(Value value) const {
        if (std::fabs(value) <= threshold) [[likely]] return value;
        return static_cast<Value>(beyondThreshold(value));
    }

    const float threshold;
    const float ceiling;

private:
    // In double precision, so that a float result at the knee's end rounds
    // to the ceiling itself.
    double beyondThreshold(double value) const {
        const double magnitude = std::fabs(value);
        if (!(magnitude <= kStateBound)) return 0.0;
        const double across = (magnitude - threshold) * perKneeWidth;  // 0 .. 1 over the knee
        const double eased =
            across < 1.0 ? threshold + kneeWidth * (across - across * across * across * (1.0 / 3.0)) : ceiling;
        return std::copysign(eased, value);
    }

    const double kneeWidth;
    const double perKneeWidth;
};

}  // namespace dsp
