// Sniffing: the neighbour cells inside the cone of half-width AngleThreshold around an agent's
// heading become its candidates, in increasing sector order from the cone's low edge to its high
// edge; each gets its share of the cone's chemical as a percentage.
#pragma once

#include "agents/agent.h"
#include "world/grid.h"

#include <cstdint>

namespace ambrevil {

// Fills Sensed with the candidates of Agent's cone, their chemical and its sum, from the cells
// around the agent on Grid.
void SniffAround(const TGrid& Grid, const TAgent& Agent, TAgentSensing& Sensed,
                 int32_t AngleThreshold);

} // namespace ambrevil
