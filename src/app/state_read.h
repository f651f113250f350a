// Reading a world back from its state (StateJson): the runner's --resume and the Python module's
// load. Everything is checked before the world is touched: a damaged, truncated, hand-edited or
// foreign text is refused with one line naming the field and what is wrong, and a value the world
// cannot hold (a cell off the grid, a negative chemical, a heading outside 0 .. 360, shares that
// do not follow from the chemical they were made from) is refused the same way.
#pragma once

#include "simulation/world.h"

#include <string>
#include <string_view>

namespace ambrevil::app {

// Reads the whole of Path ('-': standard input) into Text; on failure returns why, else "".
std::string ReadWholeFile(const std::string& Path, std::string& Text);

// Replaces World with the one Json holds; returns why not (and leaves World as it was), else "".
// The world keeps pictures if the state holds its two layers.
std::string LoadStateJson(std::string_view Json, TWorld& World);

} // namespace ambrevil::app
