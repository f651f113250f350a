// SPDX-License-Identifier: MIT
// Every setting of a run, once: its name, its type, the range each front end accepts, its
// default and what it sets. The runner's parser, --help (and through it the manual page and the
// completion's check), the Python module's keywords and the web page's URL values all read their
// rules and the words of their errors here.
//
// A setting has up to three ranges, one per kind of front end:
//   World   what a world can hold at all, the core's own checks (setup and step refuse the rest);
//   Range   what the runner, the module, the page's URL and a state file accept;
//   Window  what the window's control gives, where it has one.
// Each lies within World; a test holds them to that.
#pragma once

#include "app/state/step_values.h"
#include "base/extended.h"
#include "base/range.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ambrevil::app {

enum class ESettingType : uint8_t {
    Flag,        // given or not, no value
    WholeNumber, // a decimal integer
    Decimal,     // digits with at most one full stop, read exactly (TExtended)
    Choice,      // one of the sniffing methods' names
    FileName,    // a file name, or '-' for standard output
    Block,       // a whole number K or a block K-L of them, K <= L
};

// Which front ends take a setting, besides the runner, which takes them all.
enum ESettingUse : uint8_t {
    kRunnerOnly = 0,
    kBuild = 1,  // builds a world: the module's World(...), the page's URL
    kStep = 2,   // a step value: the module's step(...) and run(...), the page's URL
    kSteps = 4,  // how many steps: the module's step and run, the page's URL
    kSweeps = 8, // the runner takes a list of values for it, a sweep
};

struct TSetting {
    std::string_view Name; // the runner's option without "--", the page's URL key; with '_' for
                           // '-', the module's keyword
    ESettingType Type;
    uint8_t Uses;             // ESettingUse bits
    TRange World;             // what the core holds (empty for settings that are no world's)
    TRange Range;             // what the runner, module, page and state files accept
    TRange Window;            // the window's control; the evaporation rate's in hundredths
    std::string_view Default; // as --help shows it
    std::string_view Help;    // what it sets, one line
};

// Every setting, in the order --help lists them.
std::span<const TSetting> Settings();

// The setting called Name in Table: its option name ("cell-size") or the module's keyword
// ("cell_size"); nullptr when there is none.
const TSetting* FindSetting(std::string_view Name, std::span<const TSetting> Table = Settings());
// The setting Name most likely misspells (a letter or two wrong, left out, added or swapped,
// '_' for '-'), or nullptr when none is that near.
const TSetting* NearestSetting(std::string_view Name, std::span<const TSetting> Table = Settings());
// The same for a name that must be there (the front ends' own names for their settings).
const TSetting& SettingNamed(std::string_view Name, std::span<const TSetting> Table = Settings());

// How a front end names settings in its messages: the runner by its options ("--cell-size"),
// the module by its keywords ("cell_size"; the page's URL keys are the options' names).
enum class ENaming : uint8_t { Option, Keyword };
// Names (setting names, ", " between them) as Naming calls them: "width, height" as an option
// is "--width, --height".
std::string CalledAs(std::string_view Names, ENaming Naming);

// What Setting's value may be: "a whole number from 1 to 1000000", "a decimal from 0 to 1 (e.g.
// 0.25)", "hill, roulette or none", "a file name or '-'", "no value".
std::string Accepts(const TSetting& Setting);

// Text as a message shows a value: in single quotes ('5x').
std::string Quoted(std::string_view Text);

// The words of a refused value: "CALLED: expected ACCEPTS, got 'GOT'", where Called is the name
// the front end gives the setting ("--agents", "agents").
std::string Refusal(std::string_view Called, const TSetting& Setting, std::string_view Got);

// A setting's value read from text.
struct TSettingValue {
    int64_t Integer = 0; // WholeNumber; Block: its first
    int64_t Last = 0;    // Block: its last
    TExtended Decimal;   // Decimal
    int32_t Method = 0;  // Choice: kRouletteWheel, kHillClimbing or 0 (none)
    std::string Text;    // FileName (and every other type's text as given)
};

// Reads Text as Setting's value (not for flags): "" and Out filled when it is one within the
// setting's Range, else Refusal(Called, ...).
std::string ReadSetting(const TSetting& Setting, std::string_view Called, std::string_view Text,
                        TSettingValue& Out);

// Setting's default on the scale of its window control: the control's starting position (the
// evaporation rate's bar counts hundredths of the rate). For settings with a Window range.
int32_t WindowStart(const TSetting& Setting);

// Whether a decimal lies in Setting's Range.
bool DecimalInRange(const TSetting& Setting, TExtended Value);

} // namespace ambrevil::app
