// SPDX-License-Identifier: MIT
#include "simulation/step.h"

#include "agents/common_cone.h"
#include "agents/sensing.h"
#include "simulation/band_step.h"
#include "simulation/step_access.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

namespace ambrevil {

std::string CheckEvaporationRate(TExtended Rate) {
    if (Compare(Rate, TExtended()) < 0 || Compare(Rate, TExtended::FromInteger(1)) > 0)
        return "the evaporation rate must be from 0 to 1, got " + std::to_string(Rate.ToDouble());
    return {};
}

std::string CheckMoveValues(const StepParameters& Parameters) {
    const auto degrees = [](const char* Name, int32_t Value) -> std::string {
        if (Value < 0 || Value > kMaxDegrees)
            return std::string("the ") + Name + " must be from 0 to " +
                   std::to_string(kMaxDegrees) + " degrees, got " + std::to_string(Value);
        return {};
    };
    if (std::string why = degrees("angle threshold", Parameters.AngleThreshold); !why.empty())
        return why;
    if (std::string why = degrees("wiggle threshold", Parameters.WiggleThreshold); !why.empty())
        return why;
    if (Parameters.MarkStrength < 0)
        return "the mark strength must not be negative, got " +
               std::to_string(Parameters.MarkStrength);
    return {};
}

namespace {

void Require(const std::string& Why) {
    if (!Why.empty())
        throw std::invalid_argument(Why);
}

} // namespace

int32_t EvaporationAmount(TExtended Rate) {
    const int64_t amount = (Rate * TExtended::FromInteger(10)).RoundToInteger();
    return static_cast<int32_t>(std::clamp<int64_t>(amount, INT32_MIN, INT32_MAX));
}

TStepEvents DoStep(TWorld& World, const StepParameters& Parameters, ESensing Sensing) {
    Require(CheckEvaporationRate(Parameters.EvaporationRate));
    Require(CheckMoveValues(Parameters));
    return *DoStep(
        World, [&] { return std::optional<TExtended>(Parameters.EvaporationRate); },
        [&] { return std::optional<StepParameters>(Parameters); }, Sensing);
}

void EvaporateAndDraw(TWorld& World, TExtended EvaporationRate) {
    ClearAgentLayer(World);
    EvaporateAndRedraw(World, EvaporationRate);
}

void ClearAgentLayer(TWorld& World) {
    TRasterLayer* const layer = World.AgentLayer();
    if (layer == nullptr)
        return;
    layer->Fill(clWhite);
}

TAgentSensing SniffAround(const TWorld& World, int32_t AgentIndex, int32_t AngleThreshold) {
    TAgentSensing sensed;
    SniffAround(World.Grid(), World.Agents()[static_cast<std::size_t>(AgentIndex)], sensed,
                AngleThreshold);
    return sensed;
}

namespace {

// Evaporates every cell, row by row and left to right, each taking its painting state as
// TCell::Draw does, and paints the square of each one whose chemical moved by 5 or more, in the
// same order. Over the dense arrays of the chemical and the painting state every cell is written
// without a branch, which a busy grid would mispredict. Painting never reads the chemical of
// another cell, so a run of cells is evaporated first and its squares follow, painted where the
// world keeps pictures at all.
template <bool Paints> void EvaporateCells(TGrid& Grid, int32_t Amount, TRasterLayer* Canvas) {
    int32_t* const chemical = Grid.Chemical();
    int32_t* const drawn = Grid.DrawnChemical();
    uint8_t* const gray = Grid.GrayLevel();
    if constexpr (!Paints) {
        EvaporateRun(chemical, drawn, gray, Grid.CellCount(), Amount, nullptr);
    } else {
        // A run of cells is evaporated first, for several cells at once; the cells it repaints
        // are gathered without branches, with their colours, and painted at once, in order.
        constexpr int32_t kRun = 256;
        static_assert(kRun % 8 == 0);
        std::array<uint8_t, kRun> repaint{};
        std::array<uint16_t, kRun> moved{};
        std::array<TColor, kRun> colours{};
        // In locals: the pixels painted could, for all the compiler knows, be the world's values.
        const TCellVisit* const visits = Grid.Visits();
        const int32_t columns = Grid.ColCount();
        const int32_t rows = Grid.RowCount();
        const int32_t cellSize = Grid.CellSize();
        const int32_t halfCell = Grid.HalfCell();
        for (int32_t row = 0; row < rows; ++row) {
            const int32_t y = row * cellSize + halfCell;
            const std::size_t rowStart =
                static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
            for (int32_t first = 0; first < columns; first += kRun) {
                const int32_t size = std::min(kRun, columns - first);
                const std::size_t base = rowStart + static_cast<std::size_t>(first);
                EvaporateRun(chemical + base, drawn + base, gray + base,
                             static_cast<std::size_t>(size), Amount, repaint.data());
                // Eight cells at a time where none of them repaints, as in most of a quiet grid;
                // the flags past the run's end are cleared so that eight can always be read.
                for (int32_t i = size; i % 8 != 0; ++i)
                    repaint[static_cast<std::size_t>(i)] = 0;
                int32_t count = 0;
                for (int32_t eight = 0; eight < size; eight += 8) {
                    uint64_t any = 0;
                    std::memcpy(&any, repaint.data() + eight, sizeof any);
                    if (any == 0)
                        continue;
                    for (int32_t i = eight; i < eight + 8; ++i) {
                        moved[static_cast<std::size_t>(count)] = static_cast<uint16_t>(i);
                        count += repaint[static_cast<std::size_t>(i)];
                    }
                }
                for (int32_t k = 0; k < count; ++k) {
                    const std::size_t at = base + moved[static_cast<std::size_t>(k)];
                    colours[static_cast<std::size_t>(k)] =
                        cell_rules::ColourOf(visits[at].IsOrigin, visits[at].IsResource, gray[at]);
                }
                Canvas->SquareRow(first * cellSize + halfCell, y, cellSize, halfCell, moved.data(),
                                  colours.data(), count, size);
            }
        }
    }
}
} // namespace

void EvaporateAndRedraw(TWorld& World, TExtended EvaporationRate) {
    Require(CheckEvaporationRate(EvaporationRate));
    const int32_t amount = EvaporationAmount(EvaporationRate);
    // The agents first: their layer was just cleared, and its pixels are still at hand. The two
    // layers are apart, so the order does not show.
    if (TRasterLayer* const agents = World.AgentLayer())
        DrawAgents(World.Agents(), *agents);
    if (TRasterLayer* const cells = World.CellLayer())
        EvaporateCells<true>(World.Grid(), amount, cells);
    else
        EvaporateCells<false>(World.Grid(), amount, nullptr);
}

namespace {

// The common cones' table for a step at Angle on a grid of Columns, built anew only when either
// changes: a world of a few agents would spend more on building it in every step than on their
// turns. One per thread, so that worlds stepped on threads of their own share nothing.
const TCommonCones& CommonCones(const TSniffer& Sniffer, int32_t Angle, int32_t Columns) {
    thread_local std::optional<TCommonCones> cones;
    thread_local std::pair<int32_t, int32_t> builtFor{};
    if (!cones || builtFor != std::pair(Angle, Columns)) {
        cones.emplace(Sniffer, Columns);
        builtFor = {Angle, Columns};
    }
    return *cones;
}

// Sniffs for Agent and turns it by the general rules, writing what it sensed to Record if given.
// Out of line: inside the step's loop its registers would crowd out the common cones'.
[[gnu::noinline]] void TurnByTheRules(TAgent& Agent, TRandom& Rng, const TSniffer& Sniffer,
                                      TAgentSensing& Sensed, TAgentSensing* Record,
                                      int32_t AngleThreshold, int32_t WiggleThreshold,
                                      int32_t SniffMethod) {
    Sniffer.Sniff(Agent, Sensed);
    if (Record != nullptr)
        *Record = Sensed;
    Agent.ChangeHeading(Rng, Sensed, AngleThreshold, WiggleThreshold, SniffMethod, kScentThreshold);
}

// The second half for one sniffing method and one setup mode, so that neither is decided anew
// for every agent. With CommonMethod (kRouletteWheel or kHillClimbing, the step's method) the
// common cones turn every agent they can, and the general rules the rest; with 0 the general
// rules turn every agent.
// Ahead lets a large grid's moves spare its memory (kVisitLag).
template <int32_t CommonMethod, bool SetupMode>
TStepEvents MoveEach(TWorld& World, const StepParameters& Parameters, TAgentSensing* Records,
                     bool Ahead) {
    TStepEvents events;
    // The world's values in locals: the stores into the arrays below could otherwise, for all
    // the compiler knows, change them, and it would read them anew for every agent.
    TGrid& grid = World.Grid();
    const int32_t mark = Parameters.MarkStrength;
    const int32_t columns = grid.ColCount();
    const int32_t rows = grid.RowCount();
    const int32_t cellSize = grid.CellSize();
    const int32_t halfCell = grid.HalfCell();
    int32_t* const chemical = grid.Chemical();
    TCellVisit* const visits = grid.Visits();
    TAgent* const agents = World.Agents().data();
    // The generator's state in a register for the loop, written back for the general rules.
    TRandom& rng = World.Rng;
    uint32_t rngState = rng.State;
    const int32_t angle = Parameters.AngleThreshold;
    const int32_t wiggle = Parameters.WiggleThreshold;
    const int32_t method = Parameters.SniffMethod;
    const TSniffer sniffer(grid, angle, World.Agents().size());
    const bool large = Ahead && grid.CellCount() > kLargeGridCells;
    // Only the common cones' loop looks for their table.
    const TCommonCones* cones = nullptr;
    if constexpr (CommonMethod != 0)
        cones = &CommonCones(sniffer, angle, columns);
    // Each agent the general rules turn senses into scratch, which its heading rules read; the
    // records are written only for an observer.
    TAgentSensing sensed;
    const auto at = [columns](int32_t Column, int32_t Row) {
        return TGrid::IndexIn(columns, Column, Row);
    };
    // On a grid too large for the caches, an agent's visit to the cell it enters (the cell's last
    // agent and state, the resource it may find there) is done kVisitLag agents later, its cell's
    // line requested at once: it would otherwise stall the loop, since which cell an agent
    // enters is known only once it has turned. Nothing in between can tell: no agent reads a
    // cell's visit, and whether an agent searches is read only by its own turn.
    std::array<std::size_t, kVisitLag> pending{};
    const auto visit = [&](int32_t Index, std::size_t Cell) {
        TAgent& a = agents[Index];
        TCellVisit& entered = visits[Cell];
        entered.State = static_cast<int8_t>(a.KnowsCenter);
        entered.LastAgent = Index;
        const bool found = entered.IsResource;
        events.FoundResource += found && a.Searching ? 1 : 0;
        a.Searching = a.Searching && !found;
    };
    const int32_t count = static_cast<int32_t>(World.Agents().size());
    for (int32_t index = 0; index < count; ++index) {
        TAgent& agent = agents[index];
        const bool wasSearching = agent.Searching;
        bool turned = false;
        if constexpr (CommonMethod != 0)
            turned =
                cones->Turn<CommonMethod>(agent, rngState, chemical, columns, rows, angle, wiggle);
        if (!turned) {
            rng.State = rngState;
            TurnByTheRules(agent, rng, sniffer, sensed,
                           Records == nullptr ? nullptr : &Records[index], angle, wiggle, method);
            rngState = rng.State;
        }
        events.ReturnedHome += !wasSearching && agent.Searching ? 1 : 0;

        const int32_t column = TGrid::Wrapped(agent.CellX + agent.StepX, columns);
        const int32_t row = TGrid::Wrapped(agent.CellY + agent.StepY, rows);

        // Whether an agent marks is as good as random in setup mode: the cell it leaves always
        // takes its marks, none for a searching agent. Saturates: a busy trail without
        // evaporation would otherwise overflow. On a large grid a cell left without marks is not
        // written: the store would only make its line dirty, for most of the agents of a world
        // whose agents still search, and cost the step a write to memory.
        const int32_t marks = SetupMode ? mark & ~cell_rules::MaskOf(agent.Searching) : mark;
        int32_t& left = chemical[at(agent.CellX, agent.CellY)];
        if (!large || marks != 0)
            left = left > kChemicalMax - marks ? kChemicalMax : left + marks;

        agent.CellX = column;
        agent.CellY = row;
        agent.SetPosX(column * cellSize + halfCell);
        agent.SetPosY(row * cellSize + halfCell);

        const std::size_t entered = at(column, row);
        if (!large) {
            visit(index, entered);
            continue;
        }
        // The visit kVisitLag agents back first: its cell is kept where this one's goes.
        std::size_t& slot = pending[static_cast<std::size_t>(index) % kVisitLag];
        if (index >= kVisitLag)
            visit(index - kVisitLag, slot);
        slot = entered;
        PrefetchForWriting(visits + entered);
    }
    if (large)
        for (int32_t index = std::max(0, count - kVisitLag); index < count; ++index)
            visit(index, pending[static_cast<std::size_t>(index) % kVisitLag]);
    rng.State = rngState;
    return events;
}

template <bool SetupMode>
TStepEvents MoveBy(TWorld& World, const StepParameters& Parameters, TAgentSensing* Records,
                   bool Common, bool Ahead) {
    if (Common && Parameters.SniffMethod == kRouletteWheel)
        return MoveEach<kRouletteWheel, SetupMode>(World, Parameters, Records, Ahead);
    if (Common && Parameters.SniffMethod == kHillClimbing)
        return MoveEach<kHillClimbing, SetupMode>(World, Parameters, Records, Ahead);
    return MoveEach<0, SetupMode>(World, Parameters, Records, Ahead);
}

} // namespace

TStepEvents MoveAgents(TWorld& World, const StepParameters& Parameters, ESensing Sensing,
                       ETurning Turning) {
    Require(CheckMoveValues(Parameters));
    // The records are written by the general rules.
    TAgentSensing* const records =
        Sensing == ESensing::Keep ? TStepAccess::SensingList(World).data() : nullptr;
    TStepAccess::SetSensingKept(World, Sensing == ESensing::Keep);
    const bool common = Turning == ETurning::Fastest && records == nullptr;
    const bool ahead = Turning == ETurning::Fastest;
    return World.SetupMode ? MoveBy<true>(World, Parameters, records, common, ahead)
                           : MoveBy<false>(World, Parameters, records, common, ahead);
}

int32_t DefaultStepThreads(int64_t Agents, int64_t Cells, int32_t Cores) {
    constexpr int64_t kAgentsForThreads = 4000;
    constexpr int64_t kCellsForThreads = 20000;
    constexpr int64_t kAgentsPerThread = 600;
    // On a grid that fits the caches two or three threads step no faster than one.
    const bool fits = Cells <= static_cast<int64_t>(kLargeGridCells);
    const int32_t fewest = fits ? 4 : 2;
    if (Agents < kAgentsForThreads || Cells < kCellsForThreads || Cores < fewest)
        return 1;
    return static_cast<int32_t>(std::clamp<int64_t>(Agents / kAgentsPerThread, fewest, Cores));
}

TStepper::TStepper(TWorld& World, TThreadTeam* Team) : Stepped(World) {
    if (Team != nullptr && Team->Size() > 1)
        Bands = std::make_unique<TBandSteps>(World, *Team);
}

TStepper::~TStepper() = default;

TStepEvents TStepper::Step(const StepParameters& Parameters, ESensing Sensing, EPictures Pictures) {
    Require(CheckEvaporationRate(Parameters.EvaporationRate));
    Require(CheckMoveValues(Parameters));
    const bool paints = Pictures == EPictures::Paint || !Stepped.DrawsLayers();
    if (Bands != nullptr && Bands->Steps()) {
        TStepEvents events;
        if (paints) {
            PaintNotedCells();
            EBandEvaporation evaporation = EBandEvaporation::Plain;
            if (Stepped.DrawsLayers()) {
                // Painting reads the agents in list order and paints square over square: on
                // this thread, before the bands move them.
                Bands->GiveBack();
                EvaporateAndDraw(Stepped, Parameters.EvaporationRate);
                evaporation = EBandEvaporation::Done;
            }
            events = Bands->Step(Parameters, Sensing, evaporation, nullptr, 0);
        } else {
            NoteCells();
            events = Bands->Step(Parameters, Sensing, EBandEvaporation::Noting, Noted.data(),
                                 StepsPutOff);
        }
        CountStep(Stepped);
        return events;
    }
    if (paints) {
        PaintNotedCells();
        return DoStep(Stepped, Parameters, Sensing);
    }
    NoteCells();
    EvaporateRunNoting(Stepped.Grid().Chemical(), Stepped.Grid().DrawnChemical(),
                       Stepped.Grid().GrayLevel(), Stepped.Grid().CellCount(),
                       EvaporationAmount(Parameters.EvaporationRate), Noted.data(), StepsPutOff);
    const TStepEvents events = MoveAgents(Stepped, Parameters, Sensing);
    CountStep(Stepped);
    return events;
}

void TStepper::NoteCells() {
    TGrid& grid = Stepped.Grid();
    if (Noted.size() != grid.CellCount()) {
        PaintNotedCells(); // drops the notes of a world built anew
        Noted.assign(grid.CellCount(), 0);
    }
    // The notes count the steps put off; before they run out, the cells noted so far are painted.
    if (StepsPutOff == UINT16_MAX)
        PaintNotedCells();
    ++StepsPutOff;
}

void TStepper::Reserve() {
    if (!Stepped.DrawsLayers())
        return;
    const std::size_t cells = Stepped.Grid().CellCount();
    if (Noted.size() != cells) {
        PaintNotedCells(); // as Step does for a world built anew
        Noted.assign(cells, 0);
    }
    CellsPerStep.reserve(std::size_t{UINT16_MAX} + 1);
    PaintOrder.reserve(cells);
}

void TStepper::PaintNotedCells() {
    if (StepsPutOff == 0)
        return;
    TGrid& grid = Stepped.Grid();
    if (Noted.size() != grid.CellCount()) {
        // The world was built anew, and painted whole with it: the notes are of cells gone.
        Noted.clear();
        StepsPutOff = 0;
        return;
    }
    // The noted cells in order of the step that noted them, and in each step's order (row by row,
    // left to right) within it: a counting sort by step.
    CellsPerStep.assign(static_cast<std::size_t>(StepsPutOff) + 1, 0);
    for (const uint16_t step : Noted)
        ++CellsPerStep[step];
    uint32_t start = 0;
    for (std::size_t step = 1; step < CellsPerStep.size(); ++step)
        start += std::exchange(CellsPerStep[step], start);
    PaintOrder.resize(start);
    for (std::size_t cell = 0; cell < Noted.size(); ++cell)
        if (Noted[cell] != 0)
            PaintOrder[CellsPerStep[Noted[cell]]++] = static_cast<uint32_t>(cell);

    TRasterLayer& canvas = *Stepped.CellLayer();
    const TCellVisit* const visits = grid.Visits();
    const uint8_t* const gray = grid.GrayLevel();
    const auto columns = static_cast<uint32_t>(grid.ColCount());
    const int32_t cellSize = grid.CellSize();
    const int32_t halfCell = grid.HalfCell();
    for (const uint32_t cell : PaintOrder) {
        const auto column = static_cast<int32_t>(cell % columns);
        const auto row = static_cast<int32_t>(cell / columns);
        canvas.Square(
            column * cellSize + halfCell, row * cellSize + halfCell, halfCell,
            cell_rules::ColourOf(visits[cell].IsOrigin, visits[cell].IsResource, gray[cell]));
    }
    std::fill(Noted.begin(), Noted.end(), uint16_t{0});
    StepsPutOff = 0;
}

} // namespace ambrevil
