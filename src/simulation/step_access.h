// SPDX-License-Identifier: MIT
// What the steps, and they alone, change of a world beyond its cells and agents: the sensing
// records with whether they are current, and whether a step on several threads holds the agents.
#pragma once

#include "simulation/world.h"

namespace ambrevil {

class TStepAccess {
public:
    static TSensingList& SensingList(TWorld& World) { return World.SensingList; }
    static void SetSensingKept(TWorld& World, bool Kept) { World.SensingKept = Kept; }
    // The agents as the world holds them, current or not.
    static TAgentList& AgentList(TWorld& World) { return World.AgentList; }
    static void SetAgentsHeld(TWorld& World, bool Held) { World.AgentsHeld = Held; }
};

} // namespace ambrevil
