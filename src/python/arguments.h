// SPDX-License-Identifier: MIT
// The module's arguments, checked before a world is touched: each keyword by its rule in the
// settings table, refused with the table's words and the keyword's name (ValueError for a value
// out of range, TypeError for a value of the wrong type); paths as Python's own file calls take
// them.
#pragma once

#include "app/state/step_values.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ambrevil::python {

// A whole number (int, or anything with __index__ but a bool) within the range of the setting
// Keyword names.
int64_t WholeNumber(pybind11::handle Value, const char* Keyword);

// The same for a keyword of the module's own that takes the rule of the runner's Setting
// (record_every that of csv-every).
int64_t WholeNumberAs(pybind11::handle Value, const char* Setting, const char* Keyword);

// True or False, nothing else.
bool Flag(pybind11::handle Value, const char* Keyword);

// The randomize seed: None, or a whole number in its range.
std::optional<uint32_t> RandomizeSeed(pybind11::handle Value);

// The evaporation rate as the runner reads it: its decimal text, written plainly ("0.50" is
// "0.5"). A str is taken as written; a float stands for its shortest decimal, so that
// evaporation=0.05 is --evaporation 0.05.
std::string EvaporationRate(pybind11::handle Value);

// The sniffing method a name gives; None gives what a setup (SetupMode or not) chooses.
int32_t SniffMethod(pybind11::handle Value, bool SetupMode);

// Step values given as keywords, each held to its rule; those given as None are left out.
struct TStepKeywords {
    std::optional<int32_t> Angle;
    std::optional<int32_t> Wiggle;
    std::optional<int32_t> Mark;
    std::optional<std::string> Evaporation;
    std::optional<int32_t> Method;
    // Puts the values given in the place of Values' own.
    void ApplyTo(app::TStepValues& Values) const;
};
TStepKeywords StepKeywords(pybind11::handle Angle, pybind11::handle Wiggle, pybind11::handle Mark,
                           pybind11::handle Evaporation, pybind11::handle Method);

// Whole numbers, one or a 1-D sequence, for a painting's coordinates.
std::vector<int64_t> Coordinates(pybind11::handle Value, const char* Keyword);

// Which button paints: true for 'left', false for 'right'.
bool LeftButton(pybind11::handle Value);

// A value of a sweep's list as the runner's text: a str as written, a whole number's digits,
// a float's shortest decimal, True and False as on and off.
std::string SweepItemText(pybind11::handle Value, const std::string& Keyword, bool FlagSetting);

// A file's name as os.fsencode gives it from a str, bytes or os.PathLike: the bytes the system
// calls take, so that a name that is not UTF-8 names its own file.
std::string FileName(pybind11::handle Value, const char* Keyword);

// The rules of the keywords of World, step and run, for ambrevil.SETTINGS: a read-only mapping
// from keyword to its type, range, words of refusal, default and help.
pybind11::object KeywordRules();

} // namespace ambrevil::python
