// SPDX-License-Identifier: MIT
// File names with fields: {run} becomes the run's number, padded with zeros to the width of the
// last run's; {world} a sweep's world's, likewise (app/sweep.h also fills in the settings' values);
// {step} the steps completed, padded to the width of the largest count a world can reach, so that
// the frames of a run and of its continuations sort in step order together.
#pragma once

#include <cstdint>
#include <string>

namespace ambrevil::app {

inline constexpr const char* kRunField = "{run}";
inline constexpr const char* kStepField = "{step}";
inline constexpr const char* kWorldField = "{world}";

bool HasField(const std::string& Pattern, const char* Field);

// Replaces every Field in Pattern by Value, padded with zeros to the digits of Largest.
std::string ExpandField(const std::string& Pattern, const char* Field, int64_t Value,
                        int64_t Largest);
// Replaces every Field in Pattern by Text.
std::string ExpandText(const std::string& Pattern, const char* Field, const std::string& Text);
// Replaces every {step} in Pattern by Step, padded to ten digits.
std::string ExpandStep(const std::string& Pattern, int64_t Step);

} // namespace ambrevil::app
