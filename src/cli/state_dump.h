// The world's state as one JSON object ("ambrevil-state/1"), for outside tools: the world values,
// the generator's state, the origins, every cell field as a flat row-major list and every agent.
#pragma once

#include "simulation/world.h"

#include <string>

namespace ambrevil::cli {

std::string StateJson(const TWorld& World);

} // namespace ambrevil::cli
