// SPDX-License-Identifier: MIT
// Building a world: sizing the grid, drawing the ten origins, making the world's structure (cells,
// layers, agents) at once, initialising every cell, marking the resource block, placing the agents,
// painting as it goes.
// Draws: 20 for the origins from the generator as it is; InitCells reseeds (and InitCellsPlain
// again); PlaceAgents reseeds, then draws per agent (column, row, heading in plain mode; heading
// only in setup mode).
#pragma once

#include "simulation/world.h"

#include <cstdint>
#include <string>

namespace ambrevil {

// The smallest cell a world can be built with.
inline constexpr int32_t kMinCellSize = 1;

// The build values a setup takes from the window's controls.
struct TSetupValues {
    int32_t CellSize = 6;         // 2 .. 20 in the window
    int32_t NumberOfAgents = 200; // 1 .. 10000 in the window
    bool SetupMode = true;        // origins and resource block
    bool KnowsCenter = false;     // searching agents head for the centre (setup mode only)
    int32_t PanelWidth = 404;     // the drawing panel's size in pixels
    int32_t PanelHeight = 404;
    bool DrawsLayers = true; // make the two drawing layers (false: runs that show nothing)
};

// The sniffing method every setup leaves chosen: hill climbing in setup mode, else the roulette
// wheel.
int32_t SniffMethodAfterSetup(bool SetupMode);

// Why a setup cannot build a world from Values (a cell size below 1, a negative number of agents,
// a panel wider or higher than kMaxPanelPixels, a grid too small for the resource block or the
// origins); empty when it can.
std::string CheckSetupValues(const TSetupValues& Values);

// Builds a new world in place of the old one. Values that cannot make a world throw
// std::invalid_argument with CheckSetupValues' reason, before anything is changed.
void SetupWorld(TWorld& World, const TSetupValues& Values);
// The steps of a setup after the world's structure is built (TWorld::Build): the cells' starting
// values, the resource block, the agents at their places.
void InitCells(TWorld& World, const std::array<TGridPoint, kOriginCount>& Origins);
void InitCellsWithOrigins(TWorld& World, const std::array<TGridPoint, kOriginCount>& Origins);
void InitCellsPlain(TWorld& World);
void PlaceResources(TWorld& World);
void PlaceAgents(TWorld& World, const std::array<TGridPoint, kOriginCount>& Origins,
                 bool KnowsCenter);

} // namespace ambrevil
