// SPDX-License-Identifier: MIT
#include "agents/angles.h"

#include "agents/aim_boundaries.h"
#include "base/extended.h"

#include <cmath>
#include <vector>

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

// The boundary directions again as doubles, for a quick decision away from them.
struct TDirectionReal {
    double Cos;
    double Sin;
};

constexpr auto kRealDirections = [] {
    std::array<TDirectionReal, aim_boundaries::kDirections.size()> real{};
    constexpr double scale = 1.0 / static_cast<double>(uint64_t{1} << 62);
    for (std::size_t k = 0; k < real.size(); ++k)
        real[k] = {static_cast<double>(aim_boundaries::kDirections[k].Cos) * scale,
                   static_cast<double>(aim_boundaries::kDirections[k].Sin) * scale};
    return real;
}();

constexpr int32_t kBoundaries = static_cast<int32_t>(aim_boundaries::kDirections.size());

// Whether the offset (dy >= 0) lies beyond boundary k, the direction of k + 0.5 degrees: the
// cross product of boundary and offset is positive. In doubles its error stays below the bound
// used here, however the compiler orders or fuses the operations; only within it is the exact
// product of the integers needed.
bool Beyond(int32_t k, int64_t dx, int64_t dy) {
    if (k < 0)
        return true;
    if (k >= kBoundaries)
        return false;
    const TDirectionReal& b = kRealDirections[static_cast<std::size_t>(k)];
    const auto x = static_cast<double>(dx);
    const auto y = static_cast<double>(dy);
    const double cross = b.Cos * y - b.Sin * x;
    const double bound = (std::abs(x) + y) * 0x1p-48;
    if (cross > bound)
        return true;
    if (cross < -bound)
        return false;
    const aim_boundaries::TDirection& exact =
        aim_boundaries::kDirections[static_cast<std::size_t>(k)];
    return CompareProducts(exact.Cos, dy, exact.Sin, dx) > 0;
}

} // namespace

double angle_rules::RoughArcTangent(double t) {
    const double t2 = t * t;
    return t *
           (0.9998660 + t2 * (-0.3302995 + t2 * (0.1801410 + t2 * (-0.0851330 + t2 * 0.0208351))));
}

namespace {

// The heading toward an offset with dy >= 0, worked out.
int32_t DegreesTowardUpper(int64_t dx, int64_t up);

// Headings toward the offsets within kAimReach either way (dy >= 0), 0 .. 180, built on first
// use: a carrying agent aims for home in every step, and its home is seldom farther.
constexpr int32_t kAimReach = 255;
constexpr std::size_t kAimRow = kAimReach + 1;

const std::vector<uint8_t>& AimTable() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> headings((2 * kAimReach + 1) * kAimRow);
        for (int32_t dx = -kAimReach; dx <= kAimReach; ++dx)
            for (int32_t dy = 0; dy <= kAimReach; ++dy)
                headings[static_cast<std::size_t>(dx + kAimReach) * kAimRow +
                         static_cast<std::size_t>(dy)] =
                    static_cast<uint8_t>(DegreesTowardUpper(dx, dy));
        return headings;
    }();
    return table;
}

} // namespace

int32_t angle_rules::DegreesTowardOffset(int64_t dx, int64_t dy) {
    // The arc tangent is odd in dy, and so is the rounding to even.
    const bool below = dy < 0;
    const int64_t up = below ? -dy : dy;
    int32_t heading = 0;
    if (dx >= -kAimReach && dx <= kAimReach && up <= kAimReach)
        heading = AimTable()[static_cast<std::size_t>(dx + kAimReach) * kAimRow +
                             static_cast<std::size_t>(up)];
    else
        heading = DegreesTowardUpper(dx, up);
    return below ? -heading : heading;
}

namespace {

int32_t DegreesTowardUpper(int64_t dx, int64_t up) {
    if (dx == 0 && up == 0)
        return 0;
    // An estimate of the degrees within kRoughDegrees. Nearer to a half than that, the heading is
    // the number of boundary directions (0.5 .. 179.5 degrees) that the offset lies beyond, and
    // only the two either side of the estimate need looking at; farther, the estimate rounds as
    // the degrees do.
    const double x = std::abs(static_cast<double>(dx));
    const auto y = static_cast<double>(up);
    const bool steep = y > x;
    double angle = angle_rules::RoughArcTangent(steep ? x / y : y / x);
    angle = steep ? 1.5707963267948966 - angle : angle;
    angle = dx < 0 ? 3.141592653589793 - angle : angle;
    const double degrees = angle * (180.0 / 3.141592654);
    const auto estimate = static_cast<int32_t>(degrees + 0.5);
    const double offHalf = 0.5 - std::abs(degrees - estimate);
    if (offHalf >= angle_rules::kRoughDegrees)
        return estimate;
    return estimate + (Beyond(estimate, dx, up) ? 1 : 0) - (Beyond(estimate - 1, dx, up) ? 0 : 1);
}

} // namespace

void NormalizeAngle(double& Angle) {
    if (Angle < 0)
        Angle += 360.0;
    if (Angle > 360.0)
        Angle -= 360.0;
}

} // namespace ambrevil
