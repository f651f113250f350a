// SPDX-License-Identifier: MIT
#include "app/run_step_values.h"

#include "app/settings.h"
#include "app/sweep.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ambrevil::app {

// Carries a run's step values to and from a saved state. Saving copies three whole numbers and the
// method from Options.Step, but takes the evaporation rate as text for WorldIndex, so the state
// keeps its written digits. Resuming turns each saved value back into text and passes it through
// the reader and setter for settings, skipping those the command gave. Each value taken is also
// put in Options.Sweep, so that later lookups by setting find it.
TStepValues StepValuesOf(const TRunOptions& Options, int64_t WorldIndex) {
    TStepValues values;
    values.AngleThreshold = Options.Step.AngleThreshold;
    values.WiggleThreshold = Options.Step.WiggleThreshold;
    values.MarkStrength = Options.Step.MarkStrength;
    values.EvaporationRate = SettingText(Options, SettingNamed("evaporation"), WorldIndex);
    values.SniffMethod = Options.Step.SniffMethod;
    return values;
}

void TakeStepValues(TRunOptions& Options, const TStepValues& Saved) {
    const std::span<const TSetting> table = Settings();
    const std::pair<const char*, std::string> saved[] = {
        {"angle", std::to_string(Saved.AngleThreshold)},
        {"wiggle", std::to_string(Saved.WiggleThreshold)},
        {"mark", std::to_string(Saved.MarkStrength)},
        {"evaporation", Saved.EvaporationRate},
        {"method", std::string(SniffMethodName(Saved.SniffMethod))}};
    for (const auto& [name, text] : saved) {
        const TSetting& setting = SettingNamed(name);
        const bool given = std::ranges::any_of(
            Options.Sweep, [&setting](const TSweepValues& V) { return V.Name == setting.Name; });
        // The method counts as given through MethodGiven too, not only through an entry in Sweep.
        if (given || (setting.Type == ESettingType::Choice && Options.MethodGiven))
            continue;
        TSettingValue value;
        // A state's values lie in the settings' ranges: its reader holds them to those.
        if (const std::string why = ReadSetting(setting, setting.Name, text, value); !why.empty())
            throw std::logic_error("a state's step value: " + why);
        ApplySetting(Options, setting, value);
        // Among the values given, in the table's order.
        const auto place = [&table](std::string_view Name) {
            return FindSetting(Name, table) - table.data();
        };
        // Searched afresh for each setting, as the insert below invalidates iterators. With angle
        // and evaporation given, wiggle goes before evaporation, then mark between those two, and
        // method at the end.
        const auto at = std::ranges::find_if(Options.Sweep, [&](const TSweepValues& V) {
            return place(V.Name) > place(setting.Name);
        });
        Options.Sweep.insert(at, {std::string(setting.Name), {text}});
    }
}

} // namespace ambrevil::app
