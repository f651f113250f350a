// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the state loader (text, or gzip-compressed text): it must refuse or
// load without crashing, and a world it loads must hold what a world holds, step on with any
// step values, and save to a text that loads back to the same world.
#include "app/state_file.h"
#include "app/state_read.h"
#include "app/state_write.h"
#include "simulation/step.h"
#include "simulation/world_hash.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace ambrevil;

void Require(bool Condition) {
    if (!Condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    TWorld world;
    world.Rng.State = 7;
    app::TMemorySource source(std::string_view(reinterpret_cast<const char*>(Data), Size));
    const std::string why = app::LoadStateData(source, world);
    if (!why.empty()) {
        Require(why.find('\n') == std::string::npos);
        Require(!world.HasWorld() && world.Rng.State == 7); // untouched
        return 0;
    }
    // What the loader accepted, it writes back the same.
    const std::string saved = app::StateJson(world);
    TWorld again;
    Require(app::LoadStateJson(saved, again).empty());
    Require(WorldHash(again) == WorldHash(world));
    for (std::size_t i = 0; i < world.Agents().size(); ++i) {
        Require(world.Agents()[i].CellX >= 0 && world.Agents()[i].CellX < world.Grid().ColCount());
        Require(world.Agents()[i].CellY >= 0 && world.Agents()[i].CellY < world.Grid().RowCount());
    }
    StepParameters parameters;
    parameters.AngleThreshold = static_cast<int32_t>(Size % 181);
    parameters.SniffMethod = static_cast<int32_t>(Size % 3);
    for (int step = 0; step < 3; ++step)
        DoStep(world, parameters);
    for (std::size_t i = 0; i < world.Grid().CellCount(); ++i)
        Require(world.Grid().Chemical()[i] >= 0);
    return 0;
}
