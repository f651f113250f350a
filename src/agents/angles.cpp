#include "agents/angles.h"

#include "world/round.h"

#include <array>
#include <cmath>

namespace ambrevil {
namespace {

int32_t DegreesTowardExtended(int32_t dx, int32_t dy) {
    return Round(std::atan2(static_cast<long double>(dy), static_cast<long double>(dx)) *
                 kRadToDeg);
}

} // namespace

// The double arc tangent is several times faster than the extended one and lies within a few
// units of 1e-14 degrees of it, so it rounds the same unless the value is within a hair of a
// half degree; only then is the extended value computed.
int32_t angle_tables::DegreesTowardDirect(int32_t dx, int32_t dy) {
    const double degrees = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) *
                           static_cast<double>(kRadToDeg);
    const double rounded = std::nearbyint(degrees);
    if (std::fabs(std::fabs(degrees - rounded) - 0.5) < 1e-9)
        return DegreesTowardExtended(dx, dy);
    return static_cast<int32_t>(rounded);
}

TCellOffset angle_tables::StepForHeadingDirect(int32_t Heading) {
    const double angle = static_cast<double>(Heading * kDegToRad);
    return {Round(std::cos(static_cast<long double>(angle))),
            Round(std::sin(static_cast<long double>(angle)))};
}

namespace {

int32_t SectorOfRounded(int32_t r) {
    if (r <= 45)
        return 1;
    return (r - 1) / 45 + 1; // 46 .. 90 -> 2, ..., 316 .. 360 -> 8
}

} // namespace

int32_t angle_tables::SectorOfEdgeDirect(int32_t Edge) {
    // One correction each way brings an edge of -337 .. 742 degrees into 0 .. 360 after the
    // shift; anything farther out (never made by a step) is reduced into 0 .. 359 first.
    if (Edge < -337 || Edge > 742)
        Edge = ((Edge % 360) + 360) % 360;
    double angle = static_cast<double>(Edge) - 22.5;
    NormalizeAngle(angle);
    return SectorOfRounded(Round(angle));
}

namespace {

using namespace angle_tables;

// Whole-degree values from kTableLow to kTableHigh cover every heading and cone edge that a step
// can produce (headings -360 .. 720, thresholds up to 180) with room to spare.
constexpr int32_t kTableLow = angle_tables::kLow;
constexpr int32_t kTableHigh = angle_tables::kHigh;
constexpr std::size_t kTableSize = kTableHigh - kTableLow + 1;

struct TAngleTables {
    std::array<TCellOffset, kTableSize> Steps{};
    std::array<int8_t, kTableSize> Sectors{};
    std::array<int16_t, 9> NeighbourDegrees{}; // (dx + 1) * 3 + (dy + 1)

    TAngleTables() {
        for (int32_t h = kTableLow; h <= kTableHigh; ++h) {
            Steps[h - kTableLow] = StepForHeadingDirect(h);
            Sectors[h - kTableLow] = static_cast<int8_t>(SectorOfEdgeDirect(h));
        }
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dy = -1; dy <= 1; ++dy)
                NeighbourDegrees[(dx + 1) * 3 + (dy + 1)] =
                    static_cast<int16_t>(DegreesTowardDirect(dx, dy));
    }
};

// Built when the program loads, so the hot path reads it without a guard.
const TAngleTables kTables;

} // namespace

const TCellOffset* const angle_tables::Steps = kTables.Steps.data();
const int8_t* const angle_tables::Sectors = kTables.Sectors.data();
const int16_t* const angle_tables::Neighbours = kTables.NeighbourDegrees.data();

void NormalizeAngle(double& Angle) {
    if (Angle < 0)
        Angle += 360.0;
    if (Angle > 360.0)
        Angle -= 360.0;
}

void ClearVectorState() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx)
        __asm__ volatile("vzeroupper" ::: "memory");
#endif
}

} // namespace ambrevil
