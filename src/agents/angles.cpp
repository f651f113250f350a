#include "agents/angles.h"

#include "agents/aim_boundaries.h"
#include "base/extended.h"

namespace ambrevil {
namespace {

// The sign of A x B - C x D, exactly.
int CompareProducts(int64_t A, int64_t B, int64_t C, int64_t D) {
    const auto magnitude = [](int64_t V) {
        return V < 0 ? 0 - static_cast<uint64_t>(V) : static_cast<uint64_t>(V);
    };
    const bool leftNegative = (A < 0) != (B < 0) && A != 0 && B != 0;
    const bool rightNegative = (C < 0) != (D < 0) && C != 0 && D != 0;
    const extended_detail::TWide left = extended_detail::MultiplyWide(magnitude(A), magnitude(B));
    const extended_detail::TWide right = extended_detail::MultiplyWide(magnitude(C), magnitude(D));
    const bool leftZero = left.Hi == 0 && left.Lo == 0;
    const bool rightZero = right.Hi == 0 && right.Lo == 0;
    const int leftSign = leftZero ? 0 : leftNegative ? -1 : 1;
    const int rightSign = rightZero ? 0 : rightNegative ? -1 : 1;
    if (leftSign != rightSign)
        return leftSign > rightSign ? 1 : -1;
    if (leftSign == 0)
        return 0;
    int magnitudeOrder = 0;
    if (left.Hi != right.Hi)
        magnitudeOrder = left.Hi < right.Hi ? -1 : 1;
    else if (left.Lo != right.Lo)
        magnitudeOrder = left.Lo < right.Lo ? -1 : 1;
    return leftSign * magnitudeOrder;
}

} // namespace

int32_t angle_rules::DegreesTowardOffset(int64_t dx, int64_t dy) {
    // The arc tangent is odd in dy, and so is the rounding to even.
    if (dy < 0)
        return -DegreesTowardOffset(dx, -dy);
    if (dx == 0 && dy == 0)
        return 0;
    // The offset lies beyond the first `count` boundary directions (they turn from 0.5 to 179.5
    // degrees; with dy >= 0 the offset's angle is 0 .. 180): the cross product of boundary and
    // offset is positive exactly for those.
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(aim_boundaries::kDirections.size());
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        const aim_boundaries::TDirection& b =
            aim_boundaries::kDirections[static_cast<std::size_t>(middle)];
        if (CompareProducts(b.Cos, dy, b.Sin, dx) > 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void NormalizeAngle(double& Angle) {
    if (Angle < 0)
        Angle += 360.0;
    if (Angle > 360.0)
        Angle -= 360.0;
}

} // namespace ambrevil
