// SPDX-License-Identifier: MIT
#include "simulation/world_hash.h"

#include <cstdio>
#include <cstring>

namespace ambrevil {
namespace hash_detail {

// Turns a world into one number by feeding its values in a fixed sequence into a running hash:
// shape and counters, two passes over the cells, then each agent with what it sensed. Order
// belongs to the result, so moving, adding or dropping a field makes old and new hashes
// incomparable. The loop here is the plain form of the header's Mix, which THasher uses.
uint64_t MixBytewise(uint64_t Hash, int64_t Value) {
    for (int i = 0; i < 8; ++i) {
        Hash ^= static_cast<uint8_t>(Value >> (8 * i));
        Hash *= kPrime;
    }
    return Hash;
}

} // namespace hash_detail

namespace {

// FNV-1a over the values in a fixed order; values are mixed as integers, doubles by their bits.
class THasher {
public:
    void Add(int64_t Value) { Hash = hash_detail::Mix(Hash, Value); }
    // The double's bits are copied, not its value converted, so a share of 0.25 is not cut to 0;
    // 0.0 and -0.0 hash differently.
    void Add(double Value) {
        int64_t bits;
        std::memcpy(&bits, &Value, sizeof bits);
        Add(bits);
    }
    uint64_t Hash = 0xCBF29CE484222325ull;
};

} // namespace

uint64_t WorldHash(const TWorld& World) {
    THasher h;
    const TGrid& grid = World.Grid();
    // Braces instead of casts make the compiler refuse a field whose type int64_t cannot hold.
    for (const int64_t v :
         {int64_t{grid.CellSize()}, int64_t{grid.ColCount()}, int64_t{grid.RowCount()},
          int64_t{World.SetupMode}, int64_t{World.StepCount}, int64_t{World.Rng.State}})
        h.Add(v);
    for (std::size_t i = 0; i < grid.CellCount(); ++i) {
        const TCellVisit& visit = grid.Visits()[i];
        for (const int64_t v :
             {int64_t{visit.LastAgent}, int64_t{visit.IsOrigin}, int64_t{visit.IsResource},
              int64_t{grid.GrayLevel()[i]}, int64_t{grid.Chemical()[i]},
              int64_t{grid.DrawnChemical()[i]}, int64_t{visit.State}})
            h.Add(v);
    }
    // The distances follow after all the visits; merging the two loops would interleave the values
    // and change the hash.
    for (std::size_t i = 0; i < grid.CellCount(); ++i) {
        const TCellDistances& d = grid.Distances()[i];
        h.Add(int64_t{d.MinDistance});
        h.Add(int64_t{d.NearestOrigin});
        for (const uint16_t v : d.Distances)
            h.Add(int64_t{v});
    }
    for (std::size_t i = 0; i < World.Agents().size(); ++i) {
        const TAgent& a = World.Agents()[i];
        // Throws std::logic_error if the last step discarded its sensing, so a world with agents
        // needs ESensing::Keep on the step before.
        const TAgentSensing& sensed = World.Sensing()[i];
        for (const int64_t v :
             {int64_t{a.CellX}, int64_t{a.CellY}, int64_t{a.HomeX}, int64_t{a.HomeY},
              int64_t{a.CenterX}, int64_t{a.CenterY}, int64_t{a.KnowsCenter}, int64_t{a.Searching},
              int64_t{a.PosX}, int64_t{a.PosY}, int64_t{a.Radius}, int64_t{a.Heading},
              int64_t{a.StepX}, int64_t{a.StepY}, int64_t{sensed.ScentSum}})
            h.Add(v);
        // The length goes in ahead of the candidates, to mark where this agent's list ends and the
        // next agent's values begin.
        h.Add(static_cast<int64_t>(sensed.Candidates.size()));
        for (std::size_t k = 0; k < sensed.Candidates.size(); ++k) {
            h.Add(int64_t{sensed.Candidates[k].DX});
            h.Add(int64_t{sensed.Candidates[k].DY});
            h.Add(sensed.Share(k));
        }
    }
    return h.Hash;
}

std::string HashText(uint64_t Hash) {
    // Sixteen digits and the closing zero; 255 gives 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Hash));
    return text;
}

} // namespace ambrevil
