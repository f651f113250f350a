// One headless run: build the world from the options, run the steps, report.
#pragma once

#include "cli/options.h"
#include "world/world.h"

#include <cstdint>

namespace ambrevil::cli {

// Builds World from Options (seed, randomize seed, setup) and runs Options.Steps steps.
void RunWorld(TWorld& World, const RunOptions& Options);

// "steps N, searching N, carrying N, total chemical N, hash H"
std::string Summary(const TWorld& World);

// Sum of Chemical over all cells (64-bit: it can exceed any single cell's bound).
int64_t TotalChemical(const TWorld& World);

} // namespace ambrevil::cli
