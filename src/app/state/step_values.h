// SPDX-License-Identifier: MIT
// The step values a state carries beside its world: those its last steps ran with, so that a run
// resumed from it, a module's loaded world and the page go on as it went. The evaporation rate is
// kept as the decimal text it was given as, which is what the step reads exactly (0.05 is no
// binary fraction); a state writes it as a JSON number of those digits.
#pragma once

#include "simulation/step.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ambrevil::app {

struct TStepValues {
    int32_t AngleThreshold = StepParameters{}.AngleThreshold;   // 0 .. 180 degrees
    int32_t WiggleThreshold = StepParameters{}.WiggleThreshold; // 0 .. 180 degrees
    int32_t MarkStrength = StepParameters{}.MarkStrength;       // 0 .. 100
    std::string EvaporationRate = "0.5"; // plain decimal digits ("0.05"), 0 .. 1
    int32_t SniffMethod = kHillClimbing; // kRouletteWheel, kHillClimbing or 0 (none)
    bool operator==(const TStepValues&) const = default;
};

// The values as a step takes them; the rate read from its text (which must be a decimal).
StepParameters StepParametersOf(const TStepValues& Values);

// Text, digits with at most one full stop (at least one digit), as a state writes it: without
// leading zeros but one before the point, without trailing zeros after it ("00.50" gives "0.5",
// ".5" gives "0.5", "2." gives "2"); nothing when Text is no such decimal.
std::optional<std::string> PlainDecimalText(std::string_view Text);

// The sniffing method called Name ("hill", "roulette", "none"), or nothing.
std::optional<int32_t> SniffMethodNamed(std::string_view Name);
// The name of the sniffing method Method ("hill", "roulette", "none"); any other is none.
std::string_view SniffMethodName(int32_t Method);
// The names, in the order messages list them.
inline constexpr std::string_view kSniffMethodNames[] = {"hill", "roulette", "none"};

} // namespace ambrevil::app
