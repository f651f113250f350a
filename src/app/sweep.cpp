// SPDX-License-Identifier: MIT
#include "app/sweep.h"

#include "app/file_names.h"
#include "simulation/setup.h"

#include <charconv>
#include <limits>
#include <optional>

namespace ambrevil::app {
namespace {

// A decimal as a whole number of 10^-Scale: ranges count in these, so that 0.1 + 0.2 is 0.3.
struct TScaled {
    // The value is Units / 10^Scale: "0.25" is 25 at scale 2, and "0.250" is 250 at scale 3.
    int64_t Units = 0;
    int Scale = 0;
};

// Decimals with more digits after the point than this do not fit a range's counting.
constexpr int kMaxScale = 17;

// Exponent must be at most 18, as 10^19 does not fit an int64_t. The callers stay within
// kMaxScale.
int64_t PowerOfTen(int Exponent) {
    int64_t power = 1;
    for (int i = 0; i < Exponent; ++i)
        power *= 10;
    return power;
}

// Digits with at most one full stop, a minus sign first when Signed; nothing when Text is not
// that or does not fit.
std::optional<TScaled> ReadScaled(std::string_view Text, bool Signed) {
    // The sign is taken off first and put back at the end, so the digits are gathered as a
    // positive number.
    bool negative = false;
    if (Signed && Text.starts_with('-')) {
        negative = true;
        Text.remove_prefix(1);
    }
    TScaled value;
    bool afterStop = false;
    int digits = 0;
    for (const char c : Text) {
        // Only the first full stop is taken here. A second one falls through to the digit check
        // and is refused there.
        if (c == '.' && !afterStop) {
            afterStop = true;
            continue;
        }
        // Tested before the multiplication, so that Units * 10 + 9 can't overflow. This refuses a
        // few numbers close to the largest int64_t that would still have fitted.
        if (c < '0' || c > '9' || value.Units > (std::numeric_limits<int64_t>::max() - 9) / 10)
            return std::nullopt;
        value.Units = value.Units * 10 + (c - '0');
        ++digits;
        if (afterStop && ++value.Scale > kMaxScale)
            return std::nullopt;
    }
    // Refuses "", "-" and ".", which have no digit, while "5." and ".5" are accepted.
    if (digits == 0)
        return std::nullopt;
    if (negative)
        value.Units = -value.Units;
    return value;
}

// Value on a finer Scale; nothing when it does not fit.
std::optional<int64_t> Rescaled(TScaled Value, int Scale) {
    // Scale must not be below Value.Scale. For example, 0.5 is 5 at scale 1 and becomes 5 * 10 =
    // 50 at scale 2.
    const int64_t factor = PowerOfTen(Scale - Value.Scale);
    int64_t units = 0;
    if (__builtin_mul_overflow(Value.Units, factor, &units))
        return std::nullopt;
    return units;
}

// Units of 10^-Scale as a decimal without trailing zeros: 30 at scale 2 is "0.3".
std::string ScaledText(int64_t Units, int Scale) {
    if (Scale == 0)
        return std::to_string(Units);
    // Units must not be negative, since the remainder would carry a sign into the fraction. The
    // callers pass numbers read without a sign, or values lying between two of them.
    const int64_t power = PowerOfTen(Scale);
    std::string text = std::to_string(Units / power);
    std::string fraction = std::to_string(Units % power);
    // The remainder loses its leading zeros as a number and gets them back here: 5 at scale 2
    // gives "0" and "05", so "0.05" and not "0.5".
    fraction.insert(0, static_cast<std::size_t>(Scale) - fraction.size(), '0');
    // A fraction of zeros alone vanishes with its point: 200 at scale 2 is "2".
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text += "." + fraction;
    return text;
}

// The values of the range Text ("from:to:step") of Setting, appended to Values as text.
std::string ReadRange(const TSetting& Setting, std::string_view Called, std::string_view Text,
                      std::vector<std::string>& Values) {
    const std::string whole = std::string(Called) + ": the range " + Quoted(Text);
    // Exactly two colons are wanted: a missing second one and a third one are both refused.
    const std::size_t first = Text.find(':');
    const std::size_t second = Text.find(':', first + 1);
    if (second == std::string_view::npos || Text.find(':', second + 1) != std::string_view::npos)
        return whole + " is not from:to:step";
    if (Setting.Type != ESettingType::WholeNumber && Setting.Type != ESettingType::Decimal)
        return whole + ": only numbers have ranges; list the values (a,b,c)";
    // The ends are read without a sign, so they can't be negative. The step may be, to count down:
    // "5:1:-2" gives 5, 3 and 1.
    const std::optional<TScaled> from = ReadScaled(Text.substr(0, first), false);
    const std::optional<TScaled> to = ReadScaled(Text.substr(first + 1, second - first - 1), false);
    const std::optional<TScaled> step = ReadScaled(Text.substr(second + 1), true);
    const bool whole_numbers = Setting.Type == ESettingType::WholeNumber;
    // Checks the three parts in order and names the first bad one. After the loop all three hold a
    // value. For a whole-number setting even "5.0" is refused, because it has a digit after the
    // point.
    for (const auto& [part, value] : {std::pair{"from", &from}, {"to", &to}, {"step", &step}})
        if (!*value || (whole_numbers && (*value)->Scale > 0) ||
            (!whole_numbers && (*value)->Scale > kMaxScale))
            return whole + ": its " + part + " is not " +
                   (whole_numbers ? "a whole number"
                                  : "a decimal with at most 17 digits after "
                                    "the point");
    // All three are brought to the finest scale among them, so the counting is done in exact
    // integers: "0.1:0.5:0.05" becomes 10, 50 and 5 at scale 2.
    const int scale = std::max({from->Scale, to->Scale, step->Scale});
    const std::optional<int64_t> a = Rescaled(*from, scale);
    const std::optional<int64_t> b = Rescaled(*to, scale);
    const std::optional<int64_t> s = Rescaled(*step, scale);
    if (!a || !b || !s)
        return whole + " has numbers too large";
    // Has to be ruled out before the division by the stride below.
    if (*s == 0)
        return whole + " has a step of zero";
    // Equal ends pass with a step of either sign and give a single value.
    if (*a != *b && (*b > *a) != (*s > 0))
        return whole + (*s > 0 ? " is empty: a positive step counts up, away from its end"
                               : " is empty: a negative step counts down, away from its end");
    // From a to b in s, b included when reached: |b - a| / |s| + 1 values.
    const uint64_t span = *b > *a ? static_cast<uint64_t>(*b) - static_cast<uint64_t>(*a)
                                  : static_cast<uint64_t>(*a) - static_cast<uint64_t>(*b);
    // The size of the step, taken in unsigned arithmetic, where the negation can't overflow.
    const uint64_t stride = *s > 0 ? static_cast<uint64_t>(*s) : 0 - static_cast<uint64_t>(*s);
    // "0.1:0.9:0.2" has span 8 and stride 2, so 5 values up to 0.9. "0.1:0.8:0.2" has span 7,
    // which gives 3 + 1 = 4 values and ends at 0.7.
    const uint64_t count = span / stride + 1;
    // Checked before anything is appended, so a huge range is refused without filling memory.
    // Values already holds what earlier items of the same list gave, and they count too.
    if (count + Values.size() > static_cast<uint64_t>(MostWorlds()))
        return whole + " gives " + std::to_string(count) + " values; a sweep holds at most " +
               std::to_string(MostWorlds()) + " worlds";
    // Each value is computed from the start, and i * s never exceeds the span, so the sum stays
    // between the two ends.
    for (uint64_t i = 0; i < count; ++i)
        Values.push_back(ScaledText(*a + static_cast<int64_t>(i) * *s, scale));
    return {};
}

// Text of a list's item (one value) as the sweep keeps it: whole numbers and decimals written
// out plainly ("05" is "5", "0.50" is "0.5").
std::string Canonical(const TSetting& Setting, const TSettingValue& Value) {
    if (Setting.Type == ESettingType::WholeNumber)
        return std::to_string(Value.Integer);
    if (Setting.Type == ESettingType::Decimal)
        if (const std::optional<TScaled> scaled = ReadScaled(Value.Text, false))
            return ScaledText(scaled->Units, scaled->Scale);
    // Also reached by a decimal that ReadScaled does not take, such as one with more than 17
    // digits after the point; it keeps the text it was given.
    return Value.Text;
}

// Which value of each of Options.Sweep world WorldIndex takes.
std::vector<std::size_t> ValueIndices(const TRunOptions& Options, int64_t WorldIndex) {
    // Reads the combination's number as digits of mixed base, one digit per setting. With 2 runs
    // and lists of 3 and 4 values, world 13 is combination 6: the last setting takes 6 % 4 = 2 and
    // the first takes 6 / 4 = 1. No list may be empty, or the remainder would divide by zero.
    std::vector<std::size_t> indices(Options.Sweep.size());
    int64_t combination = WorldIndex / std::max<int32_t>(Options.Runs, 1);
    // Goes from the last setting to the first, which makes the last one change fastest. Turning
    // this round would renumber the worlds.
    for (std::size_t i = Options.Sweep.size(); i-- > 0;) {
        const auto count = static_cast<int64_t>(Options.Sweep[i].Values.size());
        indices[i] = static_cast<std::size_t>(combination % count);
        combination /= count;
    }
    return indices;
}

} // namespace

bool Sweepable(const TSetting& Setting) {
    return (Setting.Uses & kSweeps) != 0;
}

std::string ReadSweepValues(const TSetting& Setting, std::string_view Called, std::string_view Text,
                            std::vector<std::string>& Values) {
    // Values is filled as the items are read, so after an error it can hold part of the list.
    Values.clear();
    // Decides between the two forms of message, and lets a single empty text go on to the
    // setting's own check instead of being called an empty item.
    const bool list = Text.find_first_of(",:") != std::string_view::npos;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = Text.find(',', start);
        const std::string_view item = Text.substr(start, comma - start);
        // Marks where this item's values begin, as one range can add many. The loop below checks
        // only these, since the earlier ones are checked and rewritten already.
        const std::size_t before = Values.size();
        if (item.empty() && list)
            return std::string(Called) + ": the list " + Quoted(Text) + " has an empty item";
        if (item.find(':') != std::string_view::npos) {
            if (std::string why = ReadRange(Setting, Called, item, Values); !why.empty())
                return why;
        } else {
            Values.emplace_back(item);
        }
        // Every value checked against the setting's range, named by its place in the list.
        for (std::size_t i = before; i < Values.size(); ++i) {
            const std::string& value = Values[i];
            const auto refused = [&](const std::string& Accepted) {
                return list ? std::string(Called) + ": value " + std::to_string(i + 1) + " of " +
                                  Quoted(Text) + ": expected " + Accepted + ", got " + Quoted(value)
                            : std::string(Called) + ": expected " + Accepted + ", got " +
                                  Quoted(value);
            };
            // Flags are kept as the words themselves, because WorldOptions and SettingText compare
            // them with "on" and "off".
            if (Setting.Type == ESettingType::Flag) {
                if (value != "on" && value != "off")
                    return refused("on, off or a list of them (on,off)");
                continue;
            }
            // Values made by a range pass through here too. ReadRange checks only the form and the
            // count, not the setting's limits.
            TSettingValue read;
            if (!ReadSetting(Setting, Called, value, read).empty())
                return refused(Accepts(Setting));
            // One spelling for a number matters because this text goes into the summary's rows,
            // which are compared as text, and into file names.
            Values[i] = Canonical(Setting, read);
        }
        // ReadRange limits its own values, so this catches long lists of single items. It is
        // tested after each item, before the list can grow much further.
        if (Values.size() > static_cast<std::size_t>(MostWorlds()))
            return std::string(Called) + ": the list " + Quoted(Text) + " has more than " +
                   std::to_string(MostWorlds()) + " values, more than a sweep's worlds";
        if (comma == std::string_view::npos)
            return {};
        start = comma + 1;
    }
}

// A name that is not listed changes nothing. The flag "plain" works in reverse: on turns SetupMode
// off.
void ApplySetting(TRunOptions& Options, const TSetting& Setting, const TSettingValue& Value) {
    const std::string_view name = Setting.Name;
    // Narrows to 32 bits without a check, so the value must have been held to the setting's range
    // before.
    const auto whole = [&Value] { return static_cast<int32_t>(Value.Integer); };
    if (name == "width")
        Options.Setup.PanelWidth = whole();
    else if (name == "height")
        Options.Setup.PanelHeight = whole();
    else if (name == "cell-size")
        Options.Setup.CellSize = whole();
    else if (name == "agents")
        Options.Setup.NumberOfAgents = whole();
    else if (name == "plain")
        Options.Setup.SetupMode = Value.Integer == 0;
    else if (name == "knows-center")
        Options.Setup.KnowsCenter = Value.Integer != 0;
    else if (name == "angle")
        Options.Step.AngleThreshold = whole();
    else if (name == "wiggle")
        Options.Step.WiggleThreshold = whole();
    else if (name == "mark")
        Options.Step.MarkStrength = whole();
    else if (name == "evaporation")
        Options.Step.EvaporationRate = Value.Decimal;
    else if (name == "method") {
        // Set along with the method, so that WorldOptions does not replace a swept method with the
        // one of the setup.
        Options.MethodGiven = true;
        Options.Step.SniffMethod = Value.Method;
    }
}

int64_t SweepWorlds(const TRunOptions& Options) {
    // The product of the runs and the lengths of all lists: 2 runs with lists of 3 and 4 values
    // make 24 worlds. A list of one value changes nothing.
    int64_t worlds = std::max<int32_t>(Options.Runs, 1);
    for (const TSweepValues& values : Options.Sweep)
        if (__builtin_mul_overflow(worlds, static_cast<int64_t>(values.Values.size()), &worlds))
            return std::numeric_limits<int64_t>::max();
    return worlds;
}

// The runs don't count: 5 runs without lists are a plain batch, whose summary has a run column but
// no world column.
bool IsSweep(const TRunOptions& Options) {
    for (const TSweepValues& values : Options.Sweep)
        if (values.Values.size() > 1)
            return true;
    return false;
}

TRunOptions WorldOptions(const TRunOptions& Options, int64_t WorldIndex) {
    TRunOptions world = Options;
    const std::vector<std::size_t> indices = ValueIndices(Options, WorldIndex);
    for (std::size_t i = 0; i < Options.Sweep.size(); ++i) {
        const TSweepValues& values = Options.Sweep[i];
        if (values.Values.size() < 2)
            continue; // as the options hold it already
        const TSetting& setting = SettingNamed(values.Name);
        const std::string& text = values.Values[indices[i]];
        // The result of the reading below is not looked at, so the texts must have passed
        // ReadSweepValues before.
        TSettingValue value;
        if (setting.Type == ESettingType::Flag)
            value.Integer = text == "on" ? 1 : 0;
        else
            ReadSetting(setting, setting.Name, text, value);
        ApplySetting(world, setting, value);
    }
    // Has to follow the loop: a swept "plain" may have changed SetupMode, and a swept method has
    // set MethodGiven.
    if (!world.MethodGiven)
        world.Step.SniffMethod = SniffMethodAfterSetup(world.Setup.SetupMode);
    return world;
}

std::string SettingText(const TRunOptions& Options, const TSetting& Setting, int64_t WorldIndex) {
    const std::vector<std::size_t> indices = ValueIndices(Options, WorldIndex);
    // Starts from the options and is replaced when the sweep has an entry for "plain", so a method
    // that was not given follows this world's setup and not the first world's.
    bool setupMode = Options.Setup.SetupMode;
    for (std::size_t i = 0; i < Options.Sweep.size(); ++i) {
        // Lists of one value are found here too. A setting without an entry in the sweep falls
        // through to its default, whatever its field in Options holds.
        if (Options.Sweep[i].Name == Setting.Name)
            return Options.Sweep[i].Values[indices[i]];
        if (Options.Sweep[i].Name == "plain")
            setupMode = Options.Sweep[i].Values[indices[i]] == "off";
    }
    // The method a world's setup forces, unless one was given.
    if (Setting.Type == ESettingType::Choice)
        return std::string(SniffMethodName(Options.MethodGiven ? Options.Step.SniffMethod
                                                               : SniffMethodAfterSetup(setupMode)));
    return std::string(Setting.Default);
}

std::string ExpandWorldFields(const std::string& Pattern, const TRunOptions& Options,
                              int64_t WorldIndex) {
    // Both fields are padded by the largest number they can take, which is one less than the
    // count. In a sweep of 12 worlds that is 11, so world 3 is written "03" and the names sort in
    // order.
    const int32_t runs = std::max<int32_t>(Options.Runs, 1);
    std::string name = ExpandField(Pattern, kRunField, WorldIndex % runs, runs - 1);
    name = ExpandField(name, kWorldField, WorldIndex, SweepWorlds(Options) - 1);
    for (const TSetting& setting : Settings()) {
        if (!Sweepable(setting))
            continue;
        std::string field = "{";
        field += setting.Name;
        field += '}';
        // The value is looked up only for fields that the pattern has. Each replacement works on
        // the result of the one before.
        if (HasField(name, field.c_str()))
            name = ExpandText(name, field.c_str(), SettingText(Options, setting, WorldIndex));
    }
    return name;
}

std::string WorldValues(const TRunOptions& Options, int64_t WorldIndex) {
    std::string text;
    const std::vector<std::size_t> indices = ValueIndices(Options, WorldIndex);
    for (std::size_t i = 0; i < Options.Sweep.size(); ++i) {
        // A setting with one value is the same in every world and tells none of them apart.
        if (Options.Sweep[i].Values.size() < 2)
            continue;
        text += (text.empty() ? "" : ", ") + Options.Sweep[i].Name + " " +
                Options.Sweep[i].Values[indices[i]];
    }
    return text;
}

// Taken from the settings table, so changing the range of "runs" also changes the limits on lists
// and ranges.
int64_t MostWorlds() {
    return SettingNamed("runs").Range.Max;
}

std::string CheckWorldGrid(const TRunOptions& Options, int64_t WorldIndex) {
    // The check needs the world's own setup, as the panel's size, the cell size and the agents may
    // differ from world to world.
    const TRunOptions world = WorldOptions(Options, WorldIndex);
    const std::string why = CheckSetupValues(world.Setup);
    if (why.empty())
        return {};
    const std::string values = WorldValues(Options, WorldIndex);
    return "world " + std::to_string(WorldIndex) + (values.empty() ? "" : " (" + values + ")") +
           ": " + why;
}

std::string CheckSweepGrids(const TRunOptions& Options) {
    const int64_t worlds = SweepWorlds(Options);
    // Steps from one combination to the next: with 3 runs and 4 combinations it checks worlds 0,
    // 3, 6 and 9, and stops at the first that fails.
    for (int64_t world = 0; world < worlds; world += Options.Runs)
        if (std::string why = CheckWorldGrid(Options, world); !why.empty())
            return why;
    return {};
}

} // namespace ambrevil::app
