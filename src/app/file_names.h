// File names with fields: {run} becomes the run's number, {step} the steps completed, each padded
// with zeros to the width of the largest value so that the names sort in order.
#pragma once

#include <cstdint>
#include <string>

namespace ambrevil::app {

inline constexpr const char* kRunField = "{run}";
inline constexpr const char* kStepField = "{step}";

bool HasField(const std::string& Pattern, const char* Field);

// Replaces every Field in Pattern by Value, padded with zeros to the digits of Largest.
std::string ExpandField(const std::string& Pattern, const char* Field, int64_t Value,
                        int64_t Largest);

} // namespace ambrevil::app
