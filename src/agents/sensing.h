// Sniffing: the neighbour cells inside the cone of half-width AngleThreshold around an agent's
// heading become its candidates, in increasing sector order from the cone's low edge to its high
// edge; each gets its share of the cone's chemical as a percentage.
#pragma once

#include "world/world.h"

#include <cstdint>

namespace ambrevil {

// Fills the candidates, shares and scent sum of the agent at AgentIndex.
void SniffAround(TWorld& World, int32_t AgentIndex, int32_t AngleThreshold);

// Fills Agent's candidates, shares and scent sum from the cells around it in World.
void SniffAround(const TWorld& World, TAgent& Agent, int32_t AngleThreshold);

} // namespace ambrevil
