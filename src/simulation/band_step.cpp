// SPDX-License-Identifier: MIT
#include "simulation/band_step.h"

#include "agents/sensing.h"
#include "simulation/evaporation.h"
#include "simulation/step_access.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace ambrevil {
namespace {

// An agent of a band and its number in the world's list.
struct TBandAgent {
    TAgent Agent;
    uint32_t Index;
};

// A mark an agent on a band's edge row makes on the cell it starts on.
struct TEdgeMark {
    uint32_t Index;
    int32_t Column;
    int32_t Amount;
};

// A move into a neighbour's edge row: the cell, the mover and its KnowsCenter.
struct TForeignVisit {
    uint32_t Index;
    uint32_t Cell;
    int8_t State;
};

// What an agent sensed, kept from its sensing to its turn: its three candidates' chemical where
// the common cones sense, else the general rules' record beside it.
struct TSensedThree {
    std::array<int32_t, 3> Chemical;
    bool General;
    bool Scented; // its sum is above the scent threshold
};

// The chemical an agent adds to the cell it starts on this step: every agent's marks without
// setup mode, else a carrier's that is not home (arriving home, it searches again first).
inline int32_t MarksOf(const TAgent& Agent, bool SetupMode, int32_t Mark) {
    if (!SetupMode)
        return Mark;
    const bool home = Agent.HomeX == Agent.CellX && Agent.HomeY == Agent.CellY;
    return Agent.Searching || home ? 0 : Mark;
}

inline void AddMarks(int32_t& Cell, int32_t Marks) {
    Cell = Cell > kChemicalMax - Marks ? kChemicalMax : Cell + Marks;
}

// The bits set in Word. std::popcount is a library call where the processor's instruction is not
// known to be there (x86-64 without -mpopcnt), slower than these few operations.
inline uint32_t OnesIn(uint64_t Word) {
#if defined(__x86_64__) && !defined(__POPCNT__)
    Word -= (Word >> 1) & 0x5555555555555555u;
    Word = (Word & 0x3333333333333333u) + ((Word >> 2) & 0x3333333333333333u);
    Word = (Word + (Word >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<uint32_t>((Word * 0x0101010101010101u) >> 56);
#else
    return static_cast<uint32_t>(std::popcount(Word));
#endif
}

// The generator's maps of up to kJumps draws, for the gaps between a band's agents.
constexpr uint32_t kJumps = 1024;
constexpr auto kJumpMaps = [] {
    std::array<std::pair<uint32_t, uint32_t>, kJumps> maps{};
    for (uint32_t k = 0; k < kJumps; ++k)
        maps[k] = TRandom::MapOf(k);
    return maps;
}();

inline uint32_t Advance(uint32_t State, uint32_t Draws) {
    if (Draws < kJumps) {
        const auto [multiplier, increment] = kJumpMaps[Draws];
        return State * multiplier + increment;
    }
    return TRandom::Advanced(State, Draws);
}

// A band's rows of the chemical as its agents sense them: its own in the grid, its neighbours'
// edge rows from its copies.
class TBandRows {
public:
    TBandRows(const int32_t* Chemical, int32_t Columns, int32_t Rows, int32_t First, int32_t Last,
              const int32_t* Above, const int32_t* Below)
        : Cells(Chemical), ColumnCount(Columns), Count(Rows), FirstRow(First),
          Height(static_cast<uint32_t>(Last - First)),
          InnerCount(static_cast<uint32_t>(std::max(Last - First - 2, 0))),
          AboveRow(TGrid::Wrapped(First - 1, Rows)), AboveCopy(Above), BelowCopy(Below) {}
    int32_t Columns() const { return ColumnCount; }
    int32_t RowCount() const { return Count; }
    bool Inner(int32_t Row) const { return static_cast<uint32_t>(Row - FirstRow - 1) < InnerCount; }
    const int32_t* Centre(int32_t Column, int32_t Row) const {
        return Cells + TGrid::IndexIn(ColumnCount, Column, Row);
    }
    const int32_t* Row(int32_t Row) const {
        if (static_cast<uint32_t>(Row - FirstRow) < Height)
            return Cells + TGrid::IndexIn(ColumnCount, 0, Row);
        return Row == AboveRow ? AboveCopy : BelowCopy;
    }

private:
    const int32_t* Cells;
    int32_t ColumnCount;
    int32_t Count;
    int32_t FirstRow;
    uint32_t Height;
    uint32_t InnerCount;
    int32_t AboveRow;
    const int32_t* AboveCopy;
    const int32_t* BelowCopy;
};

} // namespace

struct TBandSteps::TBand {
    int32_t First = 0; // its rows, First .. Last - 1
    int32_t Last = 0;
    // Its agents in list order, merged by number as the band goes: a run of slots kept from step
    // to step, whose agents that leave leave holes (RunGone), and apart the few that came since
    // (Extras, holes too in ExtraGone). Copying every agent into a new list each step took a
    // fifth of a large world's step; the run is made anew (Compact) only once its holes and the
    // extras pass an eighth of it. Each of the two has a second buffer, for the one made next.
    std::array<std::vector<TBandAgent>, 2> Runs;
    std::vector<uint8_t> RunGone;
    uint32_t RunIndex = 0;
    uint32_t RunSlots = 0;
    uint32_t RunHoles = 0;
    std::array<std::vector<TBandAgent>, 2> Extras;
    std::vector<uint8_t> ExtraGone;
    uint32_t ExtraIndex = 0;
    uint32_t ExtraSlots = 0;
    bool MustCompact = true; // the edge-row agents below are not known
    uint32_t Count = 0;      // the agents it steps this step
    // The agents that left it this step for the band above (from the front, in list order) and
    // below (from the back, in reverse list order), copied as they left: the neighbours take them
    // at the next step's start.
    std::vector<TBandAgent> Out;
    uint32_t OutUpCount = 0;
    uint32_t OutDownCount = 0;
    // Its agents that ended the step on its first or last row, as slots (extras' with kExtra),
    // in list order: whose marks its neighbours see next step.
    static constexpr uint32_t kExtra = 0x80000000u;
    std::vector<uint32_t> EdgeOwn;
    uint32_t EdgeOwnCount = 0;
    // Its first and last rows evaporated, and the marks of the agents on them, in list order.
    std::vector<int32_t> TopRow;
    std::vector<int32_t> BottomRow;
    std::vector<TEdgeMark> TopMarks;
    std::vector<TEdgeMark> BottomMarks;
    uint32_t TopMarkCount = 0;
    uint32_t BottomMarkCount = 0;
    // Its copies of the edge rows of the bands above and below, with their marks as they come.
    std::vector<int32_t> Above;
    std::vector<int32_t> Below;
    // Moves into the bands above and below, in list order.
    std::vector<TForeignVisit> VisitsUp;
    std::vector<TForeignVisit> VisitsDown;
    uint32_t VisitsUpCount = 0;
    uint32_t VisitsDownCount = 0;
    // This step's last own agent into each cell of the first and the last row (-1: none); one
    // row high, the first row's alone.
    std::vector<int32_t> WroteTop;
    std::vector<int32_t> WroteBottom;
    // What each agent sensed, by its place in the band's list order, from sensing to turning.
    std::vector<TSensedThree> Sensed;
    std::vector<TAgentSensing> SensedFully;
    // By agent number, a bit for each of its agents that sensed scent enough to draw otherwise,
    // over all numbers: the threads that count the draws read these, never its list, which its
    // own thread writes as they read.
    std::vector<uint64_t> Scented;
    // Per chunk of agent numbers (CountDraws), the extra draws of the chunks before it.
    std::vector<uint32_t> ChunkBase;
    TStepEvents Events;
    // Kept apart from the next band's fields, which another thread writes.
    alignas(64) char End = 0;

    TBandAgent* Run() { return Runs[RunIndex].data(); }
    const TBandAgent* Run() const { return Runs[RunIndex].data(); }
    TBandAgent* Extra() { return Extras[ExtraIndex].data(); }
    const TBandAgent* Extra() const { return Extras[ExtraIndex].data(); }
    const TBandAgent* OutDown() const { return Out.data() + (Out.size() - OutDownCount); }
    // The number of agents it will hold once those that came and went are merged.
    uint32_t NextCount(const TBand& Upper, const TBand& Lower) const {
        return Count - OutUpCount - OutDownCount + Upper.OutDownCount + Lower.OutUpCount;
    }
    // Sizes every buffer for Agents agents on a grid of Columns (a new run, or extras that stay
    // within an eighth of the run); allocates, on the caller's thread, keeping what they hold.
    void Reserve(uint32_t Agents, int32_t Columns) {
        const auto fit = [](auto& Buffer, std::size_t Size) {
            if (Buffer.size() < Size)
                Buffer.resize(Size + Size / 8);
        };
        for (auto& run : Runs)
            fit(run, Agents);
        fit(RunGone, Runs[0].size());
        const std::size_t extras = std::max(RunSlots, Agents) / 8 + 1;
        for (auto& extra : Extras)
            fit(extra, extras);
        fit(ExtraGone, Extras[0].size());
        // The leavers keep their places: the buffer grows at its back, where the agents that
        // leave downward lie.
        const std::size_t out = std::max(Agents, Count);
        if (Out.size() < out) {
            const std::size_t grown = out + out / 8;
            const std::size_t shift = grown - Out.size();
            Out.resize(grown);
            std::move_backward(Out.end() - static_cast<std::ptrdiff_t>(shift + OutDownCount),
                               Out.end() - static_cast<std::ptrdiff_t>(shift), Out.end());
        }
        fit(EdgeOwn, std::max(Agents, Count));
        for (auto* marks : {&TopMarks, &BottomMarks})
            fit(*marks, Agents);
        for (auto* visits : {&VisitsUp, &VisitsDown})
            fit(*visits, Agents);
        fit(Sensed, Agents);
        fit(SensedFully, Agents);
        const auto columns = static_cast<std::size_t>(Columns);
        for (auto* row : {&TopRow, &BottomRow, &Above, &Below, &WroteTop, &WroteBottom})
            row->resize(columns);
    }
};

TBandSteps::TBandSteps(TWorld& World, TThreadTeam& ATeam) : Stepped(World), Team(ATeam) {}

TBandSteps::~TBandSteps() {
    GiveBack();
}

bool TBandSteps::Steps() const {
    return Team.Size() > 1 && Stepped.HasWorld() && Stepped.Grid().RowCount() > 1 &&
           !TStepAccess::AgentList(Stepped).empty();
}

// One band step's job: the phases each thread runs for its band, with the barriers between.
class TBandSteps::TRun {
public:
    TRun(TBandSteps& Owner, const StepParameters& Parameters, ESensing Sensing,
         EBandEvaporation AEvaporation, uint16_t* ANoted, uint16_t ANoteStep)
        : Steps(Owner), World(Owner.Stepped), Grid(World.Grid()), P(Parameters),
          Evaporation(AEvaporation), Noted(ANoted), NoteStep(ANoteStep),
          Records(Sensing == ESensing::Keep ? TStepAccess::SensingList(World).data() : nullptr),
          Columns(Grid.ColCount()), Rows(Grid.RowCount()),
          Sniffer(Grid, Parameters.AngleThreshold, TStepAccess::AgentList(World).size()),
          StartState(World.Rng.State),
          Agents(static_cast<uint32_t>(TStepAccess::AgentList(World).size())),
          CellSize(Grid.CellSize()), HalfCell(Grid.HalfCell()),
          Large(Grid.CellCount() > kLargeGridCells) {
        // The common cones turn what they can unless the records are kept, as on one thread.
        const int32_t method = P.SniffMethod;
        Common = Records == nullptr && (method == kRouletteWheel || method == kHillClimbing);
        if (Common && (!Owner.Cones || Owner.ConesFor != std::pair(P.AngleThreshold, Columns))) {
            Owner.Cones.emplace(Sniffer, Columns);
            Owner.ConesFor = {P.AngleThreshold, Columns};
        }
        Cones = Common ? &*Owner.Cones : nullptr;
        // Above the scent threshold the roulette wheel draws once more, no method not at all.
        ExtraDraws = method == kHillClimbing ? 0 : method == kRouletteWheel ? 1 : -2;
        Amount = EvaporationAmount(P.EvaporationRate);
    }

    // Each thread takes its own bands first, then those of threads still at theirs: a core that
    // memory serves more slowly for a while passes work to the others. A team may have more
    // threads than the grid has rows for bands: the rest only count draws.
    void operator()(int32_t Thread) {
        ForBands(Thread, 0, [&](int32_t B) {
            Merge(B, Band(B));
            Evaporate(Band(B));
        });
        Steps.Team.Wait();
        if (ExtraDraws == 0) {
            ForBands(Thread, 1, [&](int32_t B) { SenseAndMoveBy<true, true>(B, Band(B)); });
        } else {
            ForBands(Thread, 1, [&](int32_t B) { SenseAndMoveBy<true, false>(B, Band(B)); });
            Steps.Team.Wait();
            CountDraws(Thread);
            Steps.Team.Wait();
            ForBands(Thread, 2, [&](int32_t B) {
                TBand& band = Band(B);
                uint32_t sofar = 0;
                for (std::size_t c = 0; c < Steps.ChunkDraws.size(); ++c)
                    band.ChunkBase[c] = std::exchange(sofar, sofar + Steps.ChunkDraws[c]);
                SenseAndMoveBy<false, true>(B, band);
            });
        }
        Steps.Team.Wait();
        ForBands(Thread, 3, [&](int32_t B) { SettleVisits(B, Band(B)); });
    }

    // Runs Work(Band) for each band once in the phase, on whichever thread claims it: Thread's
    // own bands in order, then the others' from the thread after it on.
    template <typename TWork> void ForBands(int32_t Thread, int32_t Phase, const TWork& Work) {
        const auto threads = static_cast<uint32_t>(Steps.Team.Size());
        const auto count = static_cast<uint32_t>(Steps.Bands.size());
        const uint32_t each = Steps.BandsPerThread;
        if (each == 1) {
            // A band a thread: taking over one of a thread late to its band would only move
            // the band's lines to another core.
            if (static_cast<uint32_t>(Thread) < count)
                Work(Thread);
            return;
        }
        for (uint32_t k = 0; k < threads; ++k) {
            const uint32_t owner = (static_cast<uint32_t>(Thread) + k) % threads;
            const uint32_t first = owner * each;
            const uint32_t end = std::min(count, first + each);
            if (first >= end)
                continue;
            std::atomic<uint32_t>& claimed =
                Steps.Claims[static_cast<std::size_t>(Phase) * threads + owner].Next;
            for (uint32_t b = first + claimed.fetch_add(1, std::memory_order_relaxed); b < end;
                 b = first + claimed.fetch_add(1, std::memory_order_relaxed))
                Work(static_cast<int32_t>(b));
        }
    }

    TBand& Band(int32_t B) { return *Steps.Bands[static_cast<std::size_t>(B)]; }
    int32_t Upper(int32_t B) const {
        const auto count = static_cast<int32_t>(Steps.Bands.size());
        return (B + count - 1) % count;
    }
    int32_t Lower(int32_t B) const { return (B + 1) % static_cast<int32_t>(Steps.Bands.size()); }

    // The final state of the generator: past every agent's draws.
    uint32_t EndState() const {
        uint32_t extra = 0;
        for (const uint32_t draws : Steps.ChunkDraws)
            extra += draws;
        return TRandom::Advanced(StartState, 2u * Agents + static_cast<uint32_t>(ExtraDraws) *
                                                               (ExtraDraws == 0 ? 0u : extra));
    }

private:
    // The band's list for this step: its agents that stayed and those that came from the bands
    // above and below (which all stand on its edge rows), in list order; and the marks its edge
    // rows' agents will make. The newcomers join the extras, or with the extras and the run's
    // agents a new run once the holes and extras would pass an eighth of it.
    void Merge(int32_t B, TBand& band) {
        const TBand& upper = Band(Upper(B));
        const TBand& lower = Band(Lower(B));
        const TBandAgent* const above = upper.OutDown();
        const TBandAgent* const below = lower.Out.data();
        const uint32_t aboveCount = upper.OutDownCount;
        const uint32_t belowCount = lower.OutUpCount;
        const bool setupMode = World.SetupMode;
        const int32_t mark = P.MarkStrength;
        uint32_t top = 0;
        uint32_t bottom = 0;
        const auto marks = [&](const TBandAgent& Entry) {
            const TAgent& agent = Entry.Agent;
            if (agent.CellY != band.First && agent.CellY != band.Last - 1)
                return;
            const int32_t amount = MarksOf(agent, setupMode, mark);
            if (amount == 0)
                return;
            const TEdgeMark edge{Entry.Index, agent.CellX, amount};
            if (agent.CellY == band.First)
                band.TopMarks[top++] = edge;
            if (agent.CellY == band.Last - 1)
                band.BottomMarks[bottom++] = edge;
        };
        // The newcomers from above (stored last to first) and below, by number.
        uint32_t a = 0;
        uint32_t b = 0;
        const auto fromAbove = [&] {
            return a < aboveCount ? above[aboveCount - 1 - a].Index : UINT32_MAX;
        };
        const auto fromBelow = [&] { return b < belowCount ? below[b].Index : UINT32_MAX; };
        const auto newcomer = [&]() -> const TBandAgent& {
            return fromAbove() < fromBelow() ? above[aboveCount - 1 - a++] : below[b++];
        };
        const TBandAgent* const run = band.Run();
        const TBandAgent* const extra = band.Extra();
        const uint8_t* const runGone = band.RunGone.data();
        const uint8_t* const extraGone = band.ExtraGone.data();
        const uint32_t leavers = band.OutUpCount + band.OutDownCount;
        const uint32_t count = band.Count - leavers + aboveCount + belowCount;
        const bool compacts =
            band.MustCompact ||
            (uint64_t{band.RunHoles} + band.ExtraSlots + aboveCount + belowCount) * 8 >
                band.RunSlots;
        uint32_t r = 0;
        uint32_t e = 0;
        const auto ownHead = [&](const TBandAgent* List, const uint8_t* Gone, uint32_t& At,
                                 uint32_t Slots) {
            while (At < Slots && Gone[At] != 0)
                ++At;
            return At < Slots ? List[At].Index : UINT32_MAX;
        };
        if (compacts) {
            TBandAgent* const out = band.Runs[band.RunIndex ^ 1u].data();
            uint32_t q = 0;
            for (;;) {
                const uint32_t inRun = ownHead(run, runGone, r, band.RunSlots);
                const uint32_t inExtras = ownHead(extra, extraGone, e, band.ExtraSlots);
                const uint32_t came = std::min(fromAbove(), fromBelow());
                const uint32_t least = std::min({inRun, inExtras, came});
                if (least == UINT32_MAX)
                    break;
                const TBandAgent& entry = least == inRun      ? run[r++]
                                          : least == inExtras ? extra[e++]
                                                              : newcomer();
                out[q++] = entry;
                marks(entry);
            }
            band.RunIndex ^= 1u;
            band.RunSlots = q;
            band.RunHoles = 0;
            band.ExtraSlots = 0;
            std::fill_n(band.RunGone.begin(), q, uint8_t{0});
            band.MustCompact = false;
        } else {
            // The extras anew, and the marks of the edge rows' agents, own and new, by number.
            TBandAgent* const out = band.Extras[band.ExtraIndex ^ 1u].data();
            uint32_t q = 0;
            for (;;) {
                const uint32_t inExtras = ownHead(extra, extraGone, e, band.ExtraSlots);
                const uint32_t came = std::min(fromAbove(), fromBelow());
                if (inExtras == UINT32_MAX && came == UINT32_MAX)
                    break;
                out[q++] = inExtras < came ? extra[e++] : newcomer();
            }
            const uint32_t* const edges = band.EdgeOwn.data();
            const uint32_t edgeCount = band.EdgeOwnCount;
            const auto own = [&](uint32_t Slot) -> const TBandAgent& {
                return (Slot & TBand::kExtra) != 0 ? extra[Slot & ~TBand::kExtra] : run[Slot];
            };
            a = b = 0;
            for (uint32_t k = 0;;) {
                const uint32_t mine = k < edgeCount ? own(edges[k]).Index : UINT32_MAX;
                const uint32_t came = std::min(fromAbove(), fromBelow());
                if (mine == UINT32_MAX && came == UINT32_MAX)
                    break;
                marks(mine < came ? own(edges[k++]) : newcomer());
            }
            band.ExtraIndex ^= 1u;
            band.ExtraSlots = q;
            std::fill_n(band.ExtraGone.begin(), q, uint8_t{0});
        }
        band.Count = count;
        band.TopMarkCount = top;
        band.BottomMarkCount = bottom;
    }

    // Evaporates the band's cells and copies its edge rows for its neighbours.
    void Evaporate(TBand& band) {
        const std::size_t first = TGrid::IndexIn(Columns, 0, band.First);
        const std::size_t count = TGrid::IndexIn(Columns, 0, band.Last) - first;
        int32_t* const chemical = Grid.Chemical();
        if (Evaporation == EBandEvaporation::Plain)
            EvaporateRun(chemical + first, Grid.DrawnChemical() + first, Grid.GrayLevel() + first,
                         count, Amount, nullptr);
        else if (Evaporation == EBandEvaporation::Noting)
            EvaporateRunNoting(chemical + first, Grid.DrawnChemical() + first,
                               Grid.GrayLevel() + first, count, Amount, Noted + first, NoteStep);
        const auto columns = static_cast<std::size_t>(Columns);
        std::memcpy(band.TopRow.data(), chemical + first, columns * sizeof(int32_t));
        std::memcpy(band.BottomRow.data(), chemical + first + count - columns,
                    columns * sizeof(int32_t));
    }

    // Senses for every agent of the band in list order, marking as it goes (Senses), and turns
    // and moves each (Moves): both at once where the draws before each agent are known at the
    // start (hill climbing); else the first pass keeps what each sensed and sets its bit
    // (Scented), and the second, once the draws of every agent before it are known, turns and
    // moves. Method is the common cones' (kRouletteWheel, kHillClimbing) or 0 without them.
    template <bool Senses, bool Moves, int32_t Method> void SenseAndMove(int32_t B, TBand& band) {
        static_assert(Senses || Moves);
        const TBand& upper = Band(Upper(B));
        const TBand& lower = Band(Lower(B));
        const auto columns = static_cast<std::size_t>(Columns);
        if constexpr (Senses) {
            std::memcpy(band.Above.data(), upper.BottomRow.data(), columns * sizeof(int32_t));
            std::memcpy(band.Below.data(), lower.TopRow.data(), columns * sizeof(int32_t));
        }
        if constexpr (Moves) {
            std::fill(band.WroteTop.begin(), band.WroteTop.end(), -1);
            std::fill(band.WroteBottom.begin(), band.WroteBottom.end(), -1);
            band.OutUpCount = band.OutDownCount = 0;
            band.EdgeOwnCount = 0;
            band.VisitsUpCount = band.VisitsDownCount = 0;
        }
        const TBandRows rows(Grid.Chemical(), Columns, Rows, band.First, band.Last,
                             band.Above.data(), band.Below.data());
        const TEdgeMark* const aboveMarks = upper.BottomMarks.data();
        const TEdgeMark* const belowMarks = lower.TopMarks.data();
        const uint32_t aboveCount = upper.BottomMarkCount;
        const uint32_t belowCount = lower.TopMarkCount;
        uint32_t a = 0;
        uint32_t b = 0;
        int32_t* const chemical = Grid.Chemical();
        const bool setupMode = World.SetupMode;
        const int32_t mark = P.MarkStrength;
        // The run and the extras, merged by number, their holes passed over.
        TBandAgent* const run = band.Run();
        TBandAgent* const extra = band.Extra();
        uint8_t* const runGone = band.RunGone.data();
        uint8_t* const extraGone = band.ExtraGone.data();
        const uint32_t runSlots = band.RunSlots;
        const uint32_t extraSlots = band.ExtraSlots;
        uint32_t r = 0;
        uint32_t e = 0;
        const uint32_t count = band.Count;
        // In locals, not in the band: the stores into the agents could, for all the compiler
        // knows, change them.
        TStepEvents events;
        // The generator's state at the previous agent's first draw, and how many draws came
        // before it.
        uint32_t state = StartState;
        uint32_t drawsBefore = 0;
        // The second pass: the chunk of numbers (CountDraws) the agent's number falls in, its
        // end, and of the word of 64 numbers the agent's number is in, its bits and the extra
        // draws before it; most agents share their word with the band's agent before them.
        uint32_t chunk = 0;
        uint32_t chunkEnd = Steps.ChunkAgents;
        uint32_t word = UINT32_MAX;
        uint64_t wordBits = 0;
        uint32_t wordExtra = 0;
        // The first pass: the bits of the numbers' word being filled, written as the numbers
        // pass it.
        uint64_t* const scented = band.Scented.data();
        uint32_t filling = 0;
        uint64_t bits = 0;
        std::array<std::pair<uint32_t, std::size_t>, kVisitLag> pending{};
        for (uint32_t p = 0; p < count; ++p) {
            while (r < runSlots && runGone[r] != 0)
                ++r;
            while (e < extraSlots && extraGone[e] != 0)
                ++e;
            const bool inRun = e >= extraSlots || (r < runSlots && run[r].Index < extra[e].Index);
            const uint32_t slot = inRun ? r++ : TBand::kExtra | e++;
            TBandAgent& entry = inRun ? run[slot] : extra[slot & ~TBand::kExtra];
            TAgent& agent = entry.Agent;
            TSensedThree local;
            TSensedThree& sensed = Moves && Senses ? local : band.Sensed[p];
            TAgentSensing& fully = band.SensedFully[p];
            if constexpr (Senses) {
                for (; a < aboveCount && aboveMarks[a].Index < entry.Index; ++a)
                    AddMarks(band.Above[static_cast<std::size_t>(aboveMarks[a].Column)],
                             aboveMarks[a].Amount);
                for (; b < belowCount && belowMarks[b].Index < entry.Index; ++b)
                    AddMarks(band.Below[static_cast<std::size_t>(belowMarks[b].Column)],
                             belowMarks[b].Amount);
                Sense<Method>(agent, rows, sensed, fully, entry.Index);
                const int32_t marks = MarksOf(agent, setupMode, mark);
                if (marks != 0)
                    AddMarks(chemical[TGrid::IndexIn(Columns, agent.CellX, agent.CellY)], marks);
            }
            if constexpr (!Moves) {
                for (; filling < entry.Index / 64; bits = 0)
                    scented[filling++] = bits;
                bits |= uint64_t{sensed.Scented} << (entry.Index % 64);
            } else {
                uint32_t draws = 2u * entry.Index;
                if constexpr (!Senses) {
                    if (entry.Index / 64 != word) {
                        word = entry.Index / 64;
                        while (entry.Index >= chunkEnd) {
                            ++chunk;
                            chunkEnd += Steps.ChunkAgents;
                        }
                        wordBits = Steps.DrawBits[word];
                        wordExtra = band.ChunkBase[chunk] + Steps.WordPrefix[word];
                    }
                    const uint64_t below = (uint64_t{1} << (entry.Index % 64)) - 1;
                    const uint32_t scentedBefore = wordExtra + OnesIn(wordBits & below);
                    draws += static_cast<uint32_t>(ExtraDraws) * scentedBefore;
                }
                state = Advance(state, draws - drawsBefore);
                drawsBefore = draws;
                uint32_t rng = state;
                events.ReturnedHome += Turn<Method>(agent, rng, sensed, fully);
                const std::size_t cell = Move(agent);
                if (!Large) {
                    Visit(band, events, slot, cell);
                    continue;
                }
                // As on one thread, the visit kVisitLag agents back first, this one's line
                // requested.
                auto& waiting = pending[p % kVisitLag];
                if (p >= kVisitLag)
                    Visit(band, events, waiting.first, waiting.second);
                waiting = {slot, cell};
                PrefetchForWriting(Grid.Visits() + cell);
            }
        }
        if constexpr (Moves) {
            if (Large)
                for (uint32_t p = count - std::min<uint32_t>(count, kVisitLag); p < count; ++p)
                    Visit(band, events, pending[p % kVisitLag].first,
                          pending[p % kVisitLag].second);
            band.Events = events;
        } else {
            for (const std::size_t words = band.Scented.size(); filling < words; bits = 0)
                scented[filling++] = bits;
        }
    }

    // SenseAndMove for the step's method.
    template <bool Senses, bool Moves> void SenseAndMoveBy(int32_t B, TBand& band) {
        if (Cones == nullptr)
            SenseAndMove<Senses, Moves, 0>(B, band);
        else if (P.SniffMethod == kRouletteWheel)
            SenseAndMove<Senses, Moves, kRouletteWheel>(B, band);
        else
            SenseAndMove<Senses, Moves, kHillClimbing>(B, band);
    }

    template <int32_t Method>
    void Sense(const TAgent& Agent, const TBandRows& Cells, TSensedThree& Sensed,
               TAgentSensing& Fully, uint32_t Index) const {
        Sensed.General = Method == 0 || !Cones->Sense(Agent, Cells, Sensed.Chemical);
        if (Sensed.General) {
            Sniffer.SniffIn(Agent, Fully, Cells);
            if (Records != nullptr)
                Records[Index] = Fully;
            Sensed.Scented = Fully.ScentSum > kScentThreshold;
        } else {
            const int64_t total =
                int64_t{Sensed.Chemical[0]} + Sensed.Chemical[1] + Sensed.Chemical[2];
            Sensed.Scented = total > kScentThreshold;
        }
    }

    // Turns Agent as the one-thread step would from what it sensed; returns 1 if it came home.
    template <int32_t Method>
    int32_t Turn(TAgent& Agent, uint32_t& Rng, const TSensedThree& Sensed,
                 const TAgentSensing& Fully) const {
        const bool wasSearching = Agent.Searching;
        bool turned = false;
        if constexpr (Method != 0)
            if (!Sensed.General)
                turned = Cones->Decide<Method>(Agent, Rng, Sensed.Chemical, P.AngleThreshold,
                                               P.WiggleThreshold);
        if (!turned) {
            TRandom rng;
            rng.State = Rng;
            if (Sensed.General) {
                Agent.ChangeHeading(rng, Fully, P.AngleThreshold, P.WiggleThreshold, P.SniffMethod,
                                    kScentThreshold);
            } else {
                // What the general rules would sense: the same cone and chemical.
                TAgentSensing again;
                const sensing_detail::TCone cone = Sniffer.Cone(Agent.Heading);
                again.Candidates.Assign(cone.Codes, cone.Count);
                std::copy(Sensed.Chemical.begin(), Sensed.Chemical.end(), again.Chemical.begin());
                again.ScentSum = static_cast<int32_t>(
                    std::clamp<int64_t>(again.Total(), INT32_MIN, kChemicalMax));
                Agent.ChangeHeading(rng, again, P.AngleThreshold, P.WiggleThreshold, P.SniffMethod,
                                    kScentThreshold);
            }
            Rng = rng.State;
        }
        return !wasSearching && Agent.Searching ? 1 : 0;
    }

    // Moves Agent one cell on; returns the cell it enters.
    std::size_t Move(TAgent& Agent) const {
        const int32_t column = TGrid::Wrapped(Agent.CellX + Agent.StepX, Columns);
        const int32_t row = TGrid::Wrapped(Agent.CellY + Agent.StepY, Rows);
        Agent.CellX = column;
        Agent.CellY = row;
        Agent.SetPosX(column * CellSize + HalfCell);
        Agent.SetPosY(row * CellSize + HalfCell);
        return TGrid::IndexIn(Columns, column, row);
    }

    // The visit of the agent at Slot to the cell it entered: the resource it may find there, and
    // the cell's last agent, in its own band at once, in a neighbour's by its owner after the
    // moves. An agent that stays on an edge row is noted for its marks; one that leaves leaves a
    // hole and a copy of itself for the neighbour.
    void Visit(TBand& band, TStepEvents& Events, uint32_t Slot, std::size_t Cell) {
        const bool inRun = (Slot & TBand::kExtra) == 0;
        const uint32_t at = Slot & ~TBand::kExtra;
        TBandAgent& entry = inRun ? band.Run()[at] : band.Extra()[at];
        TAgent& agent = entry.Agent;
        TCellVisit& entered = Grid.Visits()[Cell];
        const bool found = entered.IsResource;
        Events.FoundResource += found && agent.Searching ? 1 : 0;
        agent.Searching = agent.Searching && !found;
        const auto state = static_cast<int8_t>(agent.KnowsCenter);
        const int32_t row = agent.CellY;
        if (row >= band.First && row < band.Last) {
            entered.State = state;
            entered.LastAgent = static_cast<int32_t>(entry.Index);
            const auto column = static_cast<std::size_t>(agent.CellX);
            if (row == band.First || row == band.Last - 1)
                band.EdgeOwn[band.EdgeOwnCount++] = Slot;
            if (row == band.First)
                band.WroteTop[column] = static_cast<int32_t>(entry.Index);
            else if (row == band.Last - 1)
                band.WroteBottom[column] = static_cast<int32_t>(entry.Index);
            return;
        }
        (inRun ? band.RunGone[at] : band.ExtraGone[at]) = 1;
        band.RunHoles += inRun ? 1 : 0;
        const TForeignVisit visit{entry.Index, static_cast<uint32_t>(Cell), state};
        if (agent.StepY < 0) {
            band.VisitsUp[band.VisitsUpCount++] = visit;
            band.Out[band.OutUpCount++] = entry;
        } else {
            band.VisitsDown[band.VisitsDownCount++] = visit;
            band.Out[band.Out.size() - 1 - band.OutDownCount++] = entry;
        }
    }

    // Thread's chunk of agent numbers: which of them draw differently for the scent they sensed,
    // and how many before each 64 of them.
    void CountDraws(int32_t Thread) {
        const uint32_t first = static_cast<uint32_t>(Thread) * Steps.ChunkAgents;
        const uint32_t end = std::min(Agents, first + Steps.ChunkAgents);
        uint64_t* const bits = Steps.DrawBits.data();
        uint32_t sofar = 0;
        for (uint32_t word = first / 64; word < (end + 63) / 64 && first < end; ++word) {
            uint64_t any = 0;
            for (const auto& owner : Steps.Bands)
                any |= owner->Scented[word];
            bits[word] = any;
            Steps.WordPrefix[word] = sofar;
            sofar += OnesIn(any);
        }
        Steps.ChunkDraws[static_cast<std::size_t>(Thread)] = sofar;
    }

    // The moves into the band's edge rows from its neighbours: the cell's last agent is the
    // largest number of this step's movers, its own or theirs.
    void SettleVisits(int32_t B, TBand& band) {
        const TBand& upper = Band(Upper(B));
        const TBand& lower = Band(Lower(B));
        TCellVisit* const visits = Grid.Visits();
        const auto settle = [&](const TForeignVisit* Moves, uint32_t Count, int32_t* Wrote) {
            for (uint32_t k = 0; k < Count; ++k) {
                const TForeignVisit& v = Moves[k];
                int32_t& last = Wrote[v.Cell % static_cast<uint32_t>(Columns)];
                if (static_cast<int32_t>(v.Index) <= last)
                    continue;
                last = static_cast<int32_t>(v.Index);
                visits[v.Cell].LastAgent = last;
                visits[v.Cell].State = v.State;
            }
        };
        settle(upper.VisitsDown.data(), upper.VisitsDownCount, band.WroteTop.data());
        settle(lower.VisitsUp.data(), lower.VisitsUpCount,
               band.Last - 1 == band.First ? band.WroteTop.data() : band.WroteBottom.data());
    }

private:
    TBandSteps& Steps;
    TWorld& World;
    TGrid& Grid;
    const StepParameters& P;
    EBandEvaporation Evaporation;
    uint16_t* Noted;
    uint16_t NoteStep;
    TAgentSensing* Records;
    int32_t Columns;
    int32_t Rows;
    TSniffer Sniffer;
    uint32_t StartState;
    uint32_t Agents;
    bool Common = false;
    const TCommonCones* Cones = nullptr;
    int32_t ExtraDraws = 0;
    int32_t Amount = 0;
    int32_t CellSize;
    int32_t HalfCell;
    bool Large; // the grid does not fit the caches: visits put off (kVisitLag)
};

namespace {

// Runs Job(Thread, First, End) on every thread of Team over its chunk of Count agent numbers,
// Chunk numbers each.
template <typename TJob>
void OverChunks(TThreadTeam& Team, uint32_t Count, uint32_t Chunk, const TJob& Job) {
    auto run = [&](int32_t Thread) {
        const uint64_t first = uint64_t{Chunk} * static_cast<uint32_t>(Thread);
        const auto end = static_cast<uint32_t>(std::min<uint64_t>(Count, first + Chunk));
        if (first < end)
            Job(Thread, static_cast<uint32_t>(first), end);
    };
    Team.Run(run);
}

const TBandAgent* LowerBound(const TBandAgent* Agents, uint32_t Count, uint32_t Index) {
    return std::lower_bound(Agents, Agents + Count, Index,
                            [](const TBandAgent& A, uint32_t I) { return A.Index < I; });
}

} // namespace

void TBandSteps::TakeAgents() {
    TAgentList& list = TStepAccess::AgentList(Stepped);
    const auto agents = static_cast<uint32_t>(list.size());
    const int32_t rows = Stepped.Grid().RowCount();
    const int32_t columns = Stepped.Grid().ColCount();
    const auto threads = static_cast<uint32_t>(Team.Size());
    // A large world in several bands a thread, which the threads share out as they go (TRun::
    // ForBands); a small one in one a thread, whose edges would cost more than the sharing gains.
    BandsPerThread = Stepped.Grid().CellCount() > kLargeGridCells &&
                             agents / threads >= kAgentsForBands * kBandsPerThread
                         ? kBandsPerThread
                         : 1;
    const auto bandCount =
        static_cast<std::size_t>(std::min<int64_t>(int64_t{Team.Size()} * BandsPerThread, rows));
    Claims = std::make_unique<TClaim[]>(std::size_t{kPhases} * threads);
    // Chunks of whole cache lines of the per-number arrays (a bit each: 512 numbers).
    ChunkAgents = std::max<uint32_t>(512, (agents / threads + 511) / 512 * 512);
    RowCounts.resize(threads);
    for (auto& counts : RowCounts)
        counts.assign(static_cast<std::size_t>(rows), 0);
    OverChunks(Team, agents, ChunkAgents, [&](int32_t Thread, uint32_t First, uint32_t End) {
        uint32_t* const counts = RowCounts[static_cast<std::size_t>(Thread)].data();
        for (uint32_t i = First; i < End; ++i)
            ++counts[static_cast<std::size_t>(list[i].CellY)];
    });

    // Bands of whole rows, each of at least one, cut where the agents so far pass each band's
    // share.
    std::vector<uint64_t> total(static_cast<std::size_t>(rows), 0);
    for (const auto& counts : RowCounts)
        for (std::size_t r = 0; r < counts.size(); ++r)
            total[r] += counts[r];
    std::vector<int32_t> firsts(bandCount + 1, rows);
    firsts[0] = 0;
    std::size_t cut = 1;
    uint64_t sofar = 0;
    for (int32_t r = 0; r < rows && cut < bandCount; ++r) {
        sofar += total[static_cast<std::size_t>(r)];
        const auto rowsLeft = static_cast<std::size_t>(rows - r - 1);
        const std::size_t bandsLeft = bandCount - cut;
        if (rowsLeft >= bandsLeft &&
            (sofar * bandCount >= cut * uint64_t{agents} || rowsLeft == bandsLeft))
            firsts[cut++] = r + 1;
    }
    std::vector<uint32_t> bandOfRow(static_cast<std::size_t>(rows));
    if (Bands.size() != bandCount) {
        Bands.clear();
        for (std::size_t b = 0; b < bandCount; ++b)
            Bands.push_back(std::make_unique<TBand>());
    }
    // Where each thread's agents go in each band's list: after the earlier threads' agents.
    std::vector<std::vector<uint32_t>> at(threads, std::vector<uint32_t>(bandCount, 0));
    for (std::size_t b = 0; b < bandCount; ++b) {
        TBand& band = *Bands[b];
        band.First = firsts[b];
        band.Last = firsts[b + 1];
        uint32_t count = 0;
        for (uint32_t t = 0; t < threads; ++t) {
            at[t][b] = count;
            for (int32_t r = band.First; r < band.Last; ++r)
                count += RowCounts[t][static_cast<std::size_t>(r)];
        }
        for (int32_t r = band.First; r < band.Last; ++r)
            bandOfRow[static_cast<std::size_t>(r)] = static_cast<uint32_t>(b);
        band.Reserve(count, columns);
        band.ChunkBase.assign(threads, 0);
        band.Scented.assign((uint64_t{agents} + 63) / 64, 0);
        band.Count = count;
        band.RunSlots = count;
        band.RunHoles = 0;
        band.ExtraSlots = 0;
        band.OutUpCount = band.OutDownCount = 0;
        band.EdgeOwnCount = 0;
        band.MustCompact = true;
        std::fill_n(band.RunGone.begin(), count, uint8_t{0});
    }
    OverChunks(Team, agents, ChunkAgents, [&](int32_t Thread, uint32_t First, uint32_t End) {
        std::vector<uint32_t>& next = at[static_cast<std::size_t>(Thread)];
        for (uint32_t i = First; i < End; ++i) {
            const uint32_t b = bandOfRow[static_cast<std::size_t>(list[i].CellY)];
            Bands[b]->Run()[next[b]++] = {list[i], i};
        }
    });
    const std::size_t words = (uint64_t{agents} + 63) / 64;
    DrawBits.assign(words, 0);
    WordPrefix.assign(words, 0);
    ChunkDraws.assign(threads, 0);
    Holding = true;
    LargestWhenCut = Largest();
    TStepAccess::SetAgentsHeld(Stepped, true);
}

void TBandSteps::GiveBack() {
    if (!Holding)
        return;
    TAgentList& list = TStepAccess::AgentList(Stepped);
    OverChunks(Team, static_cast<uint32_t>(list.size()), ChunkAgents,
               [&](int32_t, uint32_t First, uint32_t End) {
                   const auto give = [&](const TBandAgent& Entry) {
                       if (Entry.Index >= First && Entry.Index < End)
                           list[Entry.Index] = Entry.Agent;
                   };
                   for (const auto& band : Bands) {
                       // Those that stayed, by number, past the holes of those that left.
                       const auto stayed = [&](const TBandAgent* Agents, const uint8_t* Gone,
                                               uint32_t Slots) {
                           const TBandAgent* const to = LowerBound(Agents, Slots, End);
                           for (const TBandAgent* a = LowerBound(Agents, Slots, First); a != to;
                                ++a)
                               if (Gone[a - Agents] == 0)
                                   list[a->Index] = a->Agent;
                       };
                       stayed(band->Run(), band->RunGone.data(), band->RunSlots);
                       stayed(band->Extra(), band->ExtraGone.data(), band->ExtraSlots);
                       // Those that left, not yet with their new band.
                       std::for_each_n(band->Out.data(), band->OutUpCount, give);
                       std::for_each_n(band->OutDown(), band->OutDownCount, give);
                   }
               });
    Holding = false;
    TStepAccess::SetAgentsHeld(Stepped, false);
}

uint32_t TBandSteps::Largest() const {
    const std::size_t count = Bands.size();
    uint32_t most = 0;
    for (std::size_t b = 0; b < count; ++b)
        most = std::max(
            most, Bands[b]->NextCount(*Bands[(b + count - 1) % count], *Bands[(b + 1) % count]));
    return most;
}

bool TBandSteps::Unbalanced() const {
    // The largest band sets the pace of a step. Once it holds a quarter more than it did when the
    // bands were cut (and more than a few agents more), they are cut anew, which costs about two
    // steps; bands that cannot be cut more evenly (agents crowded on a few rows) are kept.
    const uint64_t most = Largest();
    return most * 4 > uint64_t{LargestWhenCut} * 5 + 4 * 64;
}

TStepEvents TBandSteps::Step(const StepParameters& Parameters, ESensing Sensing,
                             EBandEvaporation Evaporation, uint16_t* Noted, uint16_t NoteStep) {
    if (Holding && Unbalanced())
        GiveBack();
    if (!Holding)
        TakeAgents();
    const std::size_t count = Bands.size();
    for (std::size_t b = 0; b < count; ++b)
        Bands[b]->Reserve(
            Bands[b]->NextCount(*Bands[(b + count - 1) % count], *Bands[(b + 1) % count]),
            Stepped.Grid().ColCount());
    for (std::size_t c = 0; c < std::size_t{kPhases} * static_cast<uint32_t>(Team.Size()); ++c)
        Claims[c].Next.store(0, std::memory_order_relaxed);
    TRun run(*this, Parameters, Sensing, Evaporation, Noted, NoteStep);
    Team.Run(run);
    Stepped.Rng.State = run.EndState();
    TStepAccess::SetSensingKept(Stepped, Sensing == ESensing::Keep);
    TStepEvents events;
    for (const auto& band : Bands) {
        events.FoundResource += band->Events.FoundResource;
        events.ReturnedHome += band->Events.ReturnedHome;
    }
    if (Sensing == ESensing::Keep)
        GiveBack();
    return events;
}

} // namespace ambrevil
