// SPDX-License-Identifier: MIT
// The angle rules of the heading rules and the sensing cone, decided in integers. Angles are whole
// degrees, 0 toward increasing column, 90 toward increasing row; conversions take pi as
// 3.141592654. Each rule gives what the real computation (arc tangent, cosine and sine in
// extended precision, the cone's half-degree edges) gives for every argument, without calling the
// maths library: the headings and edges a step makes are read from constant tables.
#pragma once

#include "agents/cell_offset.h"

#include <array>
#include <cstdint>

namespace ambrevil {

// Round(atan2(dy, dx) x 180 / pi): the heading toward (dx, dy), -180 .. 180 (180 for dx < 0,
// dy = 0; 0 for (0, 0)).
inline int32_t DegreesToward(int32_t dx, int32_t dy);

// (Round(cos a), Round(sin a)) for a = Heading in radians: the step of a random walk along
// Heading. At a border between two steps (30, 60, 120, ... degrees) the angle, made with pi a
// hair too large, lies a hair beyond the border, away from heading 0.
inline TCellOffset StepForHeading(int32_t Heading);

// The sector (1 .. 8) in which a cone edge at whole-degree direction Edge falls, after the shift
// back by 22.5 degrees, NormalizeAngle and Round. An edge outside -337 .. 742, which a step never
// makes and which one correction each way would leave off the circle, is first reduced into
// 0 .. 359.
inline int32_t SectorOfEdge(int32_t Edge);

// Brings Angle into 0 .. 360 with at most one correction each way; 0 and 360 stay.
void NormalizeAngle(double& Angle);

namespace angle_rules {

// The rules for any argument, without tables.
int32_t DegreesTowardOffset(int64_t dx, int64_t dy);

// atan(t) for 0 <= t <= 1 within 1e-5 radians, without the maths library: an estimate that the
// heading toward an offset checks wherever it matters.
double RoughArcTangent(double t);
// How far, in degrees, an estimate made with it may lie from the true degrees, with room to
// spare (1e-5 radians is 0.00057 degrees).
inline constexpr double kRoughDegrees = 0.01;

constexpr TCellOffset StepForHeadingRule(int32_t Heading) {
    // Twice the angle in 0 .. 719, plus one toward the side the hair puts it on.
    const int32_t whole = ((Heading % 360) + 360) % 360;
    const int32_t hair = Heading > 0 ? 1 : Heading < 0 ? -1 : 0;
    const int32_t twice = (2 * whole + hair + 720) % 720;
    // cos a > 0.5 within 60 degrees of 0, < -0.5 within 60 of 180; sin likewise about 90, 270.
    const int32_t x = twice < 120 || twice > 600 ? 1 : twice > 240 && twice < 480 ? -1 : 0;
    const int32_t y = twice > 60 && twice < 300 ? 1 : twice > 420 && twice < 660 ? -1 : 0;
    return {x, y};
}

constexpr int32_t SectorOfEdgeRule(int32_t Edge) {
    if (Edge < -337 || Edge > 742)
        Edge = ((Edge % 360) + 360) % 360;
    // Twice the shifted edge, an odd number, normalised into 1 .. 719 as NormalizeAngle does.
    int32_t twice = 2 * Edge - 45;
    if (twice < 0)
        twice += 720;
    if (twice > 720)
        twice -= 720;
    // Round(twice / 2): a tie, to the even neighbour.
    const int32_t below = (twice - 1) / 2;
    const int32_t rounded = below % 2 == 0 ? below : below + 1;
    return rounded <= 45 ? 1 : (rounded - 1) / 45 + 1; // 46 .. 90 -> 2, ..., 316 .. 360 -> 8
}

// Every heading and cone edge that a step makes lies in kLow .. kHigh (headings -360 .. 720,
// thresholds up to 180), with room to spare.
inline constexpr int32_t kLow = -1080;
inline constexpr int32_t kHigh = 1440;

// A step as two bytes, so that the table stays small in the cache.
struct TSmallStep {
    int8_t DX;
    int8_t DY;
};

inline constexpr auto kSteps = [] {
    std::array<TSmallStep, kHigh - kLow + 1> table{};
    for (int32_t h = kLow; h <= kHigh; ++h) {
        const TCellOffset step = StepForHeadingRule(h);
        table[static_cast<std::size_t>(h - kLow)] = {static_cast<int8_t>(step.DX),
                                                     static_cast<int8_t>(step.DY)};
    }
    return table;
}();

inline constexpr auto kSectors = [] {
    std::array<int8_t, kHigh - kLow + 1> table{};
    for (int32_t e = kLow; e <= kHigh; ++e)
        table[static_cast<std::size_t>(e - kLow)] = static_cast<int8_t>(SectorOfEdgeRule(e));
    return table;
}();

// The headings toward the eight neighbours (and 0 toward (0, 0)), at (dx + 1) * 3 + (dy + 1).
inline constexpr std::array<int16_t, 9> kNeighbourDegrees{-135, 180, 135, -90, 0, 90, -45, 0, 45};

} // namespace angle_rules

inline int32_t DegreesToward(int32_t dx, int32_t dy) {
    if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1)
        return angle_rules::kNeighbourDegrees[static_cast<std::size_t>((dx + 1) * 3 + (dy + 1))];
    return angle_rules::DegreesTowardOffset(dx, dy);
}

inline TCellOffset StepForHeading(int32_t Heading) {
    if (Heading >= angle_rules::kLow && Heading <= angle_rules::kHigh) {
        const angle_rules::TSmallStep step =
            angle_rules::kSteps[static_cast<std::size_t>(Heading - angle_rules::kLow)];
        return {step.DX, step.DY};
    }
    return angle_rules::StepForHeadingRule(Heading);
}

inline int32_t SectorOfEdge(int32_t Edge) {
    if (Edge >= angle_rules::kLow && Edge <= angle_rules::kHigh)
        return angle_rules::kSectors[static_cast<std::size_t>(Edge - angle_rules::kLow)];
    return angle_rules::SectorOfEdgeRule(Edge);
}

} // namespace ambrevil
