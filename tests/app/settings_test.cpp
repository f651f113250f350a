// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include <gtest/gtest.h>

#include <set>

namespace ambrevil::app {
namespace {

// Every front end's range lies within what a world can hold, and the defaults are values the
// front ends accept.
TEST(Settings, EveryFrontEndsRangeLiesWithinTheWorlds) {
    std::set<std::string_view> names;
    // insert reports false in second when the name is already in the set, so two table rows
    // sharing a name fail here. Lookup by name could not tell such rows apart.
    for (const TSetting& s : Settings()) {
        EXPECT_TRUE(names.insert(s.Name).second) << s.Name << " twice";
        // A setting with an empty World has no bounds to compare with and is passed over; one with
        // bounds must have a Range too, and both of its ends must lie inside.
        if (!s.World.Empty()) {
            EXPECT_FALSE(s.Range.Empty()) << s.Name;
            EXPECT_TRUE(s.World.Holds(s.Range.Min) && s.World.Holds(s.Range.Max)) << s.Name;
        }
        // Decimal settings are left out because their window scale differs from the world's:
        // evaporation's window runs to 100 where its range ends at 1.
        if (!s.Window.Empty() && s.Type == ESettingType::WholeNumber) {
            EXPECT_TRUE(s.World.Holds(s.Window.Min) && s.World.Holds(s.Window.Max)) << s.Name;
        }
        TSettingValue value;
        // Defaults that do not begin with a digit are skipped. The rest go through the same reader
        // as typed text, so a default outside its own range fails here.
        if ((s.Type == ESettingType::WholeNumber || s.Type == ESettingType::Decimal) &&
            !s.Default.empty() && s.Default[0] >= '0' && s.Default[0] <= '9') {
            EXPECT_EQ(ReadSetting(s, s.Name, s.Default, value), "") << s.Name;
        }
    }
    // The window's evaporation bar counts hundredths of the rate.
    const TSetting& rate = SettingNamed("evaporation");
    EXPECT_EQ(rate.Window.Max, 100 * rate.Range.Max);
}

// The window's controls start at the defaults, on their own scales.
TEST(Settings, WindowControlsStartAtTheDefaults) {
    const std::pair<const char*, int32_t> starts[] = {{"agents", 200}, {"cell-size", 6},
                                                      {"angle", 45},   {"wiggle", 25},
                                                      {"mark", 50},    {"evaporation", 50}};
    for (const auto& [name, start] : starts)
        EXPECT_EQ(WindowStart(SettingNamed(name)), start) << name;
}

TEST(Settings, FoundByOptionNameOrKeyword) {
    // Addresses are compared, not contents: both spellings must lead to the same table entry.
    EXPECT_EQ(&SettingNamed("cell-size"), &SettingNamed("cell_size"));
    EXPECT_EQ(FindSetting("cell size"), nullptr);
    EXPECT_EQ(FindSetting("cellsize"), nullptr);
    EXPECT_EQ(FindSetting("--cell-size"), nullptr);
    // The two lookups fail differently: FindSetting returns null for an unknown name, SettingNamed
    // throws.
    EXPECT_THROW(SettingNamed("pictures"), std::logic_error);
    EXPECT_EQ(CalledAs("width, height, cell-size", ENaming::Option),
              "--width, --height, --cell-size");
    EXPECT_EQ(CalledAs("width, height, cell-size", ENaming::Keyword), "width, height, cell_size");
}

TEST(Settings, TextsAreReadByTypeAndRange) {
    // The form of a text counts as well as its value: "+5" and "-0" are refused for their sign
    // although 5 and 0 lie in range, while "0." passes without digits after the point.
    const struct {
        const char* Setting;
        const char* Text;
        const char* Error; // "" when accepted
    } cases[] = {
        {"agents", "1", ""},
        {"agents", "1000000", ""},
        {"agents", "1000001", "agents: expected a whole number from 1 to 1000000, got '1000001'"},
        {"agents", "99999999999999999999999",
         "agents: expected a whole number from 1 to 1000000, got '99999999999999999999999'"},
        {"agents", "+5", "agents: expected a whole number from 1 to 1000000, got '+5'"},
        {"seed", "4294967295", ""},
        {"evaporation", "1", ""},
        // Read in extended precision: 1 + 10^-19 is above 1 there, 1 + 10^-20 is 1.
        {"evaporation", "1.0000000000000000001",
         "evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got '1.0000000000000000001'"},
        {"evaporation", "1.00000000000000000001", ""},
        {"evaporation", "0.", ""},
        {"evaporation", "-0", "evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got '-0'"},
        {"method", "roulette", ""},
        {"method", "Hill", "method: expected hill, roulette or none, got 'Hill'"},
        {"dump", "-", ""},
        {"dump", "", "dump: expected a file name or '-', got ''"},
        {"plain", "1", "plain: takes no value"},
    };
    for (const auto& c : cases) {
        TSettingValue value;
        // The second argument is the name that opens the message. Here it equals the table's name,
        // so the wanted texts begin with it.
        EXPECT_EQ(ReadSetting(SettingNamed(c.Setting), c.Setting, c.Text, value), c.Error)
            << c.Setting << " " << c.Text;
    }
    TSettingValue value;
    ASSERT_EQ(ReadSetting(SettingNamed("evaporation"), "evaporation", "0.05", value), "");
    EXPECT_EQ(value.Decimal, *TExtended::FromDecimal("0.05"));
    ASSERT_EQ(ReadSetting(SettingNamed("method"), "method", "none", value), "");
    // An accepted text must also give the right value: "none" is stored as method 0.
    EXPECT_EQ(value.Method, 0);
}

} // namespace
} // namespace ambrevil::app
