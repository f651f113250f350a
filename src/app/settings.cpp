// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include "agents/agent.h"
#include "simulation/setup.h"
#include "simulation/step.h"
#include "world/cell.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <vector>

namespace ambrevil::app {
namespace {

using enum ESettingType;

// Stands in a row of the table where a range does not apply to the setting.
constexpr TRange kNone{};
constexpr TRange kDegrees{0, kMaxDegrees};
// Seeds are kept as uint32_t, so 4294967295 is the largest and 4294967296 is refused.
constexpr TRange kSeeds{0, UINT32_MAX};
// Starts at 1 because TRunOptions uses 0 for an interval that was not given.
constexpr TRange kEvery{1, kMaxStepCount};

// The row order has meaning: TakeStepValues places a resumed setting in the sweep by its position
// here. A default is text, for some rows a value that ReadSetting accepts ("45") and for others
// words for the help ("the clock"), so code that parses one must know which kind it has.
constexpr std::array kSettings{
    TSetting{"width",
             WholeNumber,
             kBuild | kSweeps,
             {1, kMaxPanelPixels},
             {1, 4040},
             kNone,
             "404",
             "the drawing panel's width in pixels"},
    TSetting{"height",
             WholeNumber,
             kBuild | kSweeps,
             {1, kMaxPanelPixels},
             {1, 4040},
             kNone,
             "404",
             "the drawing panel's height in pixels"},
    TSetting{"cell-size",
             WholeNumber,
             kBuild | kSweeps,
             {kMinCellSize, kMaxPanelPixels},
             {2, 20},
             {2, 20},
             "6",
             "cell pitch in pixels"},
    TSetting{"agents",
             WholeNumber,
             kBuild | kSweeps,
             {0, INT32_MAX},
             {1, 1000000},
             {1, 10000},
             "200",
             "number of agents"},
    TSetting{"plain", Flag, kBuild | kSweeps, kNone, kNone, kNone, "off",
             "no origins or resource block; every move marks"},
    TSetting{"knows-center", Flag, kBuild | kSweeps, kNone, kNone, kNone, "off",
             "searching agents head for the centre (setup mode only)"},
    TSetting{"angle", WholeNumber, kStep | kSweeps, kDegrees, kDegrees, kDegrees, "45",
             "angle threshold in degrees"},
    TSetting{"wiggle", WholeNumber, kStep | kSweeps, kDegrees, kDegrees, kDegrees, "25",
             "wiggle threshold in degrees"},
    TSetting{"mark",
             WholeNumber,
             kStep | kSweeps,
             {0, INT32_MAX},
             {0, 100},
             {0, 100},
             "50",
             "mark strength"},
    TSetting{"evaporation",
             Decimal,
             kStep | kSweeps,
             {0, 1},
             {0, 1},
             {0, 100},
             "0.5",
             "evaporation rate"},
    TSetting{"method", Choice, kStep | kSweeps, kNone, kNone, kNone,
             "hill in setup mode, roulette with --plain", "sniffing method"},
    TSetting{"steps",
             WholeNumber,
             kSteps,
             {0, kMaxStepCount},
             {0, kMaxStepCount},
             kNone,
             "1000",
             "steps to run"},
    TSetting{"seed", WholeNumber, kBuild, kSeeds, kSeeds, kNone, "0",
             "the generator's state before the setup (0: as at program start)"},
    TSetting{"randomize-seed", WholeNumber, kBuild, kSeeds, kSeeds, kNone, "the clock",
             "V, the state every reseed sets (run r: V + r, modulo 2^32)"},
    TSetting{"dump", FileName, kRunnerOnly, kNone, kNone, kNone, "none",
             "write the state after the run as JSON to FILE (gzip-compressed if FILE ends in "
             ".gz)"},
    TSetting{"png", FileName, kRunnerOnly, kNone, kNone, kNone, "none",
             "write the picture (cells, agents above) as PNG to FILE after the run; with "
             "--png-every, FILE holds {step}"},
    TSetting{"png-every", WholeNumber, kRunnerOnly, kNone, kEvery, kNone, "none",
             "write a picture after the setup and every N steps (needs --png with {step})"},
    TSetting{"csv", FileName, kRunnerOnly, kNone, kNone, kNone, "none",
             "write one row per step to FILE: step, searching, carrying, found_resource, "
             "returned_home, total_chemical, dark_cells"},
    TSetting{"csv-every", WholeNumber, kRunnerOnly, kNone, kEvery, kNone, "none",
             "write only the --csv and --series rows of every N-th step and of the last (N, 2N, "
             "...)"},
    TSetting{"series", FileName, kRunnerOnly, kNone, kNone, kNone, "none",
             "write every world's series to FILE as one long table: world, run, the values the "
             "sweep varies, then the --csv columns; each world's rows in step order"},
    TSetting{"runs",
             WholeNumber,
             kRunnerOnly,
             kNone,
             {1, 1000000},
             kNone,
             "1",
             "independent worlds, the r-th (from 0) with randomize seed V + r, of each "
             "combination of values in a sweep; file names then hold {run} or {world}"},
    TSetting{"worlds",
             Block,
             kRunnerOnly,
             kNone,
             {0, 999999},
             kNone,
             "all",
             "run only world K, or worlds K to L, of the sweep (e.g. one array job's share)"},
    TSetting{"list", Flag, kRunnerOnly, kNone, kNone, kNone, "off",
             "print each world of the sweep (its number, values and the command that runs it "
             "alone) instead of running"},
    TSetting{"jobs",
             WholeNumber,
             kRunnerOnly,
             kNone,
             {1, 1024},
             kNone,
             "the number of cores",
             "threads running the worlds"},
    TSetting{"threads",
             WholeNumber,
             kRunnerOnly,
             kNone,
             {1, 1024},
             kNone,
             "as fits the world; 1 when several worlds run at once",
             "threads stepping each world (the worlds are the same on any number)"},
    TSetting{"summary", FileName, kRunnerOnly, kNone, kNone, kNone, "none",
             "write one row per run to FILE: seeds, steps, final counts, totals, hash; a sweep's "
             "rows start with the world, its run and the values it varies"},
    TSetting{"merge-summaries", FileName, kRunnerOnly, kNone, kNone, kNone, "none",
             "first and alone: write to FILE the --summary files that follow, one sweep's parts, "
             "as one table in world order"},
    TSetting{"resume", FileName, kRunnerOnly, kNone, kNone, kNone, "none",
             "continue the world in FILE, a state written by --dump, for --steps more steps with "
             "its step values where no option gives others (the world's own options cannot be "
             "given with it)"},
    TSetting{"checkpoint-every", WholeNumber, kRunnerOnly, kNone, kEvery, kNone, "none",
             "write the state to the --dump FILE every N steps too, so that a stopped run can be "
             "resumed"},
    TSetting{"continue", Flag, kRunnerOnly, kNone, kNone, kNone, "off",
             "go on with the stopped sweep of the same command: keep the worlds that its record "
             "beside the --summary FILE (FILE.progress) holds, run the others"},
    TSetting{"quiet", Flag, kRunnerOnly, kNone, kNone, kNone, "off",
             "no progress bar on a terminal"},
    TSetting{"version", Flag, kRunnerOnly, kNone, kNone, kNone, "", "show the version"},
    TSetting{"help", Flag, kRunnerOnly, kNone, kNone, kNone, "", "show this help"},
};

// Digits with at most one full stop and at least one digit: no sign, exponent or blanks.
std::optional<TExtended> PlainDecimal(std::string_view Text) {
    // Counted so that ".5" and "5." pass while "." and the empty text, which have no digit, do
    // not. "1e-1" and "-0" stop at their first other character.
    int digits = 0;
    int stops = 0;
    for (const char c : Text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++stops;
        else
            return std::nullopt;
    }
    if (digits == 0 || stops > 1)
        return std::nullopt;
    return TExtended::FromDecimal(Text);
}

} // namespace

// The array lives as long as the program, so pointers to its rows can be kept and subtracted to
// get a row's position.
std::span<const TSetting> Settings() {
    return kSettings;
}

// An underscore in Name matches a hyphen in the table, so "cell_size" and "cell-size" find the
// same row; the reverse does not hold. Null when no row matches.
const TSetting* FindSetting(std::string_view Name, std::span<const TSetting> Table) {
    for (const TSetting& setting : Table) {
        // Equal lengths also keep the index below inside both names.
        if (setting.Name.size() != Name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < Name.size() && same; ++i)
            same = Name[i] == setting.Name[i] || (Name[i] == '_' && setting.Name[i] == '-');
        if (same)
            return &setting;
    }
    return nullptr;
}

namespace {

// The edits (a letter changed, left out, added, or two swapped) that make A into B.
std::size_t EditDistance(std::string_view A, std::string_view B) {
    // d[i][j] holds the edits that turn the first i letters of A into the first j of B, each cell
    // built from shorter prefixes. The extra row and column are for empty prefixes, whose cost is
    // the other's length.
    std::vector<std::vector<std::size_t>> d(A.size() + 1, std::vector<std::size_t>(B.size() + 1));
    for (std::size_t i = 0; i <= A.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= B.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= A.size(); ++i)
        for (std::size_t j = 1; j <= B.size(); ++j) {
            const std::size_t changed = A[i - 1] == B[j - 1] ? 0 : 1;
            // In order: leave out a letter of A, add one of B, or change one, which costs nothing
            // when the letters agree.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
            // Two neighbours in swapped order count as one edit: "setps" is 1 away from "steps",
            // where two changes would make it 2. The index checks keep i - 2 and j - 2 from going
            // below 0.
            if (i > 1 && j > 1 && A[i - 1] == B[j - 2] && A[i - 2] == B[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[A.size()][B.size()];
}

} // namespace

// Finds a row to suggest for a name that FindSetting did not match. The limit grows with the row's
// own name: "steps" allows 5 / 3 = 1 edit, "evaporation" 11 / 3 = 3. Null when every row is too
// far away.
const TSetting* NearestSetting(std::string_view Name, std::span<const TSetting> Table) {
    std::string name(Name);
    // FindSetting takes underscores for hyphens, so they must not cost edits here either.
    std::replace(name.begin(), name.end(), '_', '-');
    const TSetting* nearest = nullptr;
    std::size_t best = 0;
    for (const TSetting& setting : Table) {
        const std::size_t distance = EditDistance(name, setting.Name);
        // A third of the letters at most: "--evaporaton", not "--evil".
        if (distance <= std::max<std::size_t>(1, setting.Name.size() / 3) &&
            (nearest == nullptr || distance < best)) {
            // Only a strictly smaller distance replaces the choice, so of equally near rows the
            // first in the table wins.
            nearest = &setting;
            best = distance;
        }
    }
    return nearest;
}

// For names written in the code or already checked: a miss is a programming error and throws.
// Names typed by a user go through FindSetting, which reports a miss as null.
const TSetting& SettingNamed(std::string_view Name, std::span<const TSetting> Table) {
    const TSetting* setting = FindSetting(Name, Table);
    if (setting == nullptr)
        throw std::logic_error("no setting " + std::string(Name));
    return *setting;
}

// Names may hold several names with blanks between them. As options "csv png" becomes "--csv
// --png"; as keywords "cell-size" becomes "cell_size".
std::string CalledAs(std::string_view Names, ENaming Naming) {
    std::string called;
    bool atStart = true;
    for (const char c : Names) {
        if (atStart && Naming == ENaming::Option)
            called += "--";
        called += Naming == ENaming::Keyword && c == '-' ? '_' : c;
        // A blank makes the next letter the start of a name, which is how each name gets its own
        // dashes.
        atStart = c == ' ';
    }
    return called;
}

// Worded to follow "expected " in Refusal, and built from the row's own range, so a changed limit
// changes the message with it.
std::string Accepts(const TSetting& Setting) {
    switch (Setting.Type) {
    case WholeNumber:
        return "a whole number from " + std::to_string(Setting.Range.Min) + " to " +
               std::to_string(Setting.Range.Max);
    case Decimal:
        return "a decimal from " + std::to_string(Setting.Range.Min) + " to " +
               std::to_string(Setting.Range.Max) + " (e.g. 0.25)";
    case Choice: {
        std::string names;
        const std::size_t count = std::size(kSniffMethodNames);
        // Joins the names as "a, b or c". The first is tested before the last, so a lone name gets
        // no "or".
        for (std::size_t i = 0; i < count; ++i)
            names += (i == 0           ? ""
                      : i + 1 == count ? " or "
                                       : ", ") +
                     std::string(kSniffMethodNames[i]);
        return names;
    }
    case FileName:
        return "a file name or '-'";
    case Block:
        return "a whole number K or a block K-L, from " + std::to_string(Setting.Range.Min) +
               " to " + std::to_string(Setting.Range.Max);
    case Flag:
        break;
    }
    // Reached by flags only; the cases above all return.
    return "no value";
}

// For example, "--jobs: expected a whole number from 1 to 1024, got 'x'". Called is the name as
// the user knows it, an option or a keyword.
std::string Refusal(std::string_view Called, const TSetting& Setting, std::string_view Got) {
    std::string words(Called);
    words += ": expected ";
    words += Accepts(Setting);
    words += ", got ";
    words += Quoted(Got);
    return words;
}

// Both ends belong to the range, so an evaporation of exactly 0 or 1 is accepted. The limits are
// converted to TExtended so that the value is compared without being rounded first.
bool DecimalInRange(const TSetting& Setting, TExtended Value) {
    return Compare(Value, TExtended::FromInteger(Setting.Range.Min)) >= 0 &&
           Compare(Value, TExtended::FromInteger(Setting.Range.Max)) <= 0;
}

// The default of a setting on the scale of its Window. The reader's answer is dropped, so the
// setting must be a whole number or decimal whose default is a readable value, not words.
int32_t WindowStart(const TSetting& Setting) {
    TSettingValue value;
    ReadSetting(Setting, Setting.Name, Setting.Default, value);
    // A decimal is stretched to the window's whole numbers: evaporation has the range 0 to 1 and
    // the window 0 to 100, so 0.5 becomes 0.5 * (100 / 1) = 50. The quotient is one of whole
    // numbers, so Window.Max should be a multiple of Range.Max, which must not be 0.
    if (Setting.Type == Decimal)
        return static_cast<int32_t>(
            (value.Decimal * TExtended::FromInteger(Setting.Window.Max / Setting.Range.Max))
                .RoundToInteger());
    return static_cast<int32_t>(value.Integer);
}

// Returns "" on success, else the message for the user. Only the fields that belong to the
// setting's type are written, besides Text. Use Out only after success, since a refused number may
// already have been stored in it.
std::string ReadSetting(const TSetting& Setting, std::string_view Called, std::string_view Text,
                        TSettingValue& Out) {
    Out.Text = std::string(Text);
    switch (Setting.Type) {
    case WholeNumber: {
        const char* const last = Text.data() + Text.size();
        // from_chars takes no leading blank or plus sign and needs no terminating null, which a
        // string_view need not have. A number too large for the field comes back as an error.
        const auto [end, error] = std::from_chars(Text.data(), last, Out.Integer);
        // The end must be reached, or "12x" would be read as 12. The range is checked last, once
        // there is a number to check.
        if (Text.empty() || error != std::errc{} || end != last ||
            !Setting.Range.Holds(Out.Integer))
            return Refusal(Called, Setting, Text);
        return {};
    }
    case Decimal: {
        // The form is checked before the range, so signs and exponents are refused even where
        // their value would fit.
        const std::optional<TExtended> value = PlainDecimal(Text);
        if (!value || !DecimalInRange(Setting, *value))
            return Refusal(Called, Setting, Text);
        Out.Decimal = *value;
        return {};
    }
    case Choice: {
        const std::optional<int32_t> method = SniffMethodNamed(Text);
        if (!method)
            return Refusal(Called, Setting, Text);
        Out.Method = *method;
        return {};
    }
    case FileName:
        // Any text but the empty one will do; whether the file can be opened is not looked at
        // here.
        return Text.empty() ? Refusal(Called, Setting, Text) : "";
    case Block: {
        const char* const last = Text.data() + Text.size();
        const auto [dash, error] = std::from_chars(Text.data(), last, Out.Integer);
        // A single number K is the block K to K, so Last is set before a second number is looked
        // for.
        Out.Last = Out.Integer;
        bool good = !Text.empty() && error == std::errc{} && Setting.Range.Holds(Out.Integer);
        // Text remains after the first number, so reading the character at dash is within bounds.
        if (good && dash != last) {
            // Anything but a hyphen after the first number is turned into a parse error, so one
            // test below covers both cases.
            const auto [end, lastError] =
                *dash == '-' ? std::from_chars(dash + 1, last, Out.Last)
                             : std::from_chars_result{dash, std::errc::invalid_argument};
            // "3-7" gives 3 and 7. "3-" has no second number, "3-7x" does not end there and "7-3"
            // runs backwards; all three are refused.
            good = lastError == std::errc{} && end == last && dash + 1 != last &&
                   Setting.Range.Holds(Out.Last) && Out.Integer <= Out.Last;
        }
        return good ? "" : Refusal(Called, Setting, Text);
    }
    case Flag:
        break;
    }
    // Flags end here, and any text for one is refused, the empty text included, so a caller must
    // set a flag without reading a value.
    return std::string(Called) + ": takes no value";
}

// Text goes between the marks unchanged, without escapes, as the messages show names and values
// just as they were given.
std::string Quoted(std::string_view Text) {
    std::string quoted;
    quoted.reserve(Text.size() + 2);
    quoted += '\'';
    quoted += Text;
    quoted += '\'';
    return quoted;
}

} // namespace ambrevil::app
