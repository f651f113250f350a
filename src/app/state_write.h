// The world's state as one JSON object ("ambrevil-state/1"), for outside tools and for resuming a
// run: the world values, the generator's state, the origins, every cell field as a flat row-major
// list, every agent with what it sensed last, the panel's size, and (for a world that keeps
// pictures) both drawing layers as base64 PNG.
#pragma once

#include "simulation/world.h"

#include <string>

namespace ambrevil::app {

std::string StateJson(const TWorld& World);

} // namespace ambrevil::app
