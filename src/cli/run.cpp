/*
 * Sets up a world from the options, steps it with null layers in place of drawn ones, and boils
 * the final state down to one line of counts and a hash.
 */
#include "cli/run.h"

#include "simulation/null_canvas.h"
#include "simulation/world_hash.h"

#include <cstdio>
#include <sstream>

namespace ambrevil::cli {

void RunWorld(TWorld& World, const RunOptions& Options) {
    // The seeds and the layer factory go in first, so that SetupWorld runs with them in place.
    World.Rng.State = Options.Seed;
    World.Rng.SeedSource = Options.RandomizeSeed ? FixedSeed(*Options.RandomizeSeed) : ClockSeed;
    World.LayerFactory = MakeNullLayer;
    SetupWorld(World, Options.Setup);
    for (int32_t i = 0; i < Options.Steps; ++i)
        DoStep(World, Options.Step);
}

int64_t TotalChemical(const TWorld& World) {
    int64_t total = 0;
    for (const TCell& cell : World.Cells())
        total += cell.Chemical;
    return total;
}

std::string Summary(const TWorld& World) {
    // Only carrying agents are counted; the searching ones are the rest, so 3 carrying of 10 leave
    // 7.
    int32_t carrying = 0;
    for (const TAgent& agent : World.Agents)
        carrying += agent.Searching ? 0 : 1;
    // Sixteen hex digits and the closing zero.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(WorldHash(World)));
    std::ostringstream out;
    out << "steps " << World.StepCount << ", searching "
        << static_cast<int64_t>(World.Agents.size()) - carrying << ", carrying " << carrying
        << ", total chemical " << TotalChemical(World) << ", hash " << hash;
    return out.str();
}

} // namespace ambrevil::cli
