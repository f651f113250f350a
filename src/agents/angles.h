// Angle conversions of the heading rules and the sensing cone. Pi is taken as 3.141592654. The
// values for whole-degree headings and the eight neighbour offsets are computed once, with the
// same functions as the direct path, so the hot loop reads tables instead of calling the maths
// library (and gets identical results).
#pragma once

#include "agents/cell_offset.h"

#include <cstdint>

namespace ambrevil {

inline constexpr long double kRadToDeg = 180.0L / 3.141592654L;
inline constexpr long double kDegToRad = 3.141592654L / 180.0L;

// Round(atan2(dy, dx) x 180 / pi): the heading toward (dx, dy), -180 .. 180 (180 for dx < 0, dy =
// 0).
inline int32_t DegreesToward(int32_t dx, int32_t dy);

// (Round(cos a), Round(sin a)) for a = Heading in radians, stored as a double: the step of a
// random walk along Heading.
inline TCellOffset StepForHeading(int32_t Heading);

// The sector (1 .. 8) in which a cone edge at whole-degree direction Edge falls, after the shift
// back by 22.5 degrees, NormalizeAngle and Round. An edge outside -337 .. 742, which a step never
// makes and which one correction each way would leave off the circle, is first reduced into
// 0 .. 359.
inline int32_t SectorOfEdge(int32_t Edge);

// Brings Angle into 0 .. 360 with at most one correction each way; 0 and 360 stay.
void NormalizeAngle(double& Angle);

// Clears the upper halves of the vector registers where the CPU has AVX: a toolkit that leaves
// them dirty makes every later call into the maths library several times slower.
void ClearVectorState();

// The tables behind the three functions above, read inline by the step; values outside them take
// the direct computation.
namespace angle_tables {
inline constexpr int32_t kLow = -1080; // every heading and cone edge a step makes, with room
inline constexpr int32_t kHigh = 1440;
extern const TCellOffset* const Steps;  // StepForHeading from kLow to kHigh
extern const int8_t* const Sectors;     // SectorOfEdge from kLow to kHigh
extern const int16_t* const Neighbours; // DegreesToward at (dx + 1) * 3 + (dy + 1)
int32_t DegreesTowardDirect(int32_t dx, int32_t dy);
TCellOffset StepForHeadingDirect(int32_t Heading);
int32_t SectorOfEdgeDirect(int32_t Edge);
} // namespace angle_tables

inline int32_t DegreesToward(int32_t dx, int32_t dy) {
    if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1)
        return angle_tables::Neighbours[(dx + 1) * 3 + (dy + 1)];
    return angle_tables::DegreesTowardDirect(dx, dy);
}

inline TCellOffset StepForHeading(int32_t Heading) {
    if (Heading >= angle_tables::kLow && Heading <= angle_tables::kHigh)
        return angle_tables::Steps[Heading - angle_tables::kLow];
    return angle_tables::StepForHeadingDirect(Heading);
}

inline int32_t SectorOfEdge(int32_t Edge) {
    if (Edge >= angle_tables::kLow && Edge <= angle_tables::kHigh)
        return angle_tables::Sectors[Edge - angle_tables::kLow];
    return angle_tables::SectorOfEdgeDirect(Edge);
}

} // namespace ambrevil
