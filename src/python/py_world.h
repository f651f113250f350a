// SPDX-License-Identifier: MIT
// A world of the core as Python has it, and the calls on it: built, stepped, painted, saved and
// loaded as the runner does it, so that the same seeds and values give the same state hash as
// ambrevil-sim. Its chemical, agents, counts, series and pictures are copies taken between two
// steps. Each call checks its arguments before it touches the world, and has the world through
// its lock (world_lock.h).
#pragma once

#include "app/state/step_record.h"
#include "app/state/step_values.h"
#include "base/thread_team.h"
#include "python/world_lock.h"
#include "simulation/world.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ambrevil::python {

struct TPyWorld {
    TWorld World;
    // The values its steps take, as the window's controls keep theirs: set at the build, by the
    // attributes or by the keywords of a step, and kept from then on; saved with the state.
    app::TStepValues Step;
    // The seeds it was built with; none for a loaded world.
    std::optional<uint32_t> Seed;
    std::optional<uint32_t> RandomizeSeed;
    // The threads that step it (threads=); 0: as fits its size. The team is kept from one call to
    // the next.
    int32_t Threads = 0;
    std::unique_ptr<TThreadTeam> Team;
    TWorldLock Lock;
};

// Sets the threads that step World from threads= (None: as fits its size).
void SetThreads(TPyWorld& World, pybind11::object Threads);

// A new world from World(...)'s keywords, as the runner builds one: without a randomize seed,
// one from the clock, kept so that the world can be built again; the step values as given, the
// method None as the setup chooses it. MemoryError when the machine lacks the memory for it.
std::unique_ptr<TPyWorld> BuildWorld(pybind11::object Width, pybind11::object Height,
                                     pybind11::object CellSize, pybind11::object Agents,
                                     pybind11::object Plain, pybind11::object KnowsCenter,
                                     pybind11::object Seed, pybind11::object RandomizeSeed,
                                     pybind11::object Pictures, pybind11::object Angle,
                                     pybind11::object Wiggle, pybind11::object Mark,
                                     pybind11::object Evaporation, pybind11::object Method);

// The step values one by one, as the attributes of those names read and set them.
enum class EStepValue : uint8_t { Angle, Wiggle, Mark, Evaporation, Method };
// An int; the evaporation rate as a float, the method as its name.
pybind11::object StepValue(TPyWorld& World, EStepValue Which);
// Held to the keyword's rule; the method None is the one the setup chose.
void SetStepValue(TPyWorld& World, EStepValue Which, pybind11::object Value);

// Reads the world saved in Path. A FIFO waits for its writer, and for its data; Ctrl-C ends the
// wait with KeyboardInterrupt. ValueError for a damaged or foreign state, OSError when the file
// cannot be read.
std::unique_ptr<TPyWorld> LoadWorld(pybind11::object Path);

// Writes the state to Path, complete or not at all. A FIFO waits for its reader, to come and to
// read; Ctrl-C ends the wait with KeyboardInterrupt.
void Save(TPyWorld& World, pybind11::object Path);

// Runs Steps steps with the world's step values, those given (not None) taking their place from
// now on; returns the counts after each step if Record (else None), with RecordEvery K (not None)
// only the rows the runner's --csv-every K keeps. Ctrl-C stops it between two steps: the world
// keeps the steps done and KeyboardInterrupt is raised.
pybind11::object RunSteps(TPyWorld& World, pybind11::object Steps, pybind11::object Angle,
                          pybind11::object Wiggle, pybind11::object Mark,
                          pybind11::object Evaporation, pybind11::object Method, bool Record,
                          pybind11::object RecordEvery);

// A series as run() returns it: one array per column of the runner's CSV.
pybind11::dict SeriesOf(const std::vector<app::TStepRecord>& Records);

// The counts of the world as it stands.
pybind11::dict Counts(TPyWorld& World);
// The state hash as 16 hex digits.
std::string Hash(TPyWorld& World);
int32_t StepCount(TPyWorld& World);
// The agents' fields, one array per field.
pybind11::dict Agents(TPyWorld& World);
// The ten origins as (column, row) rows.
pybind11::array_t<int32_t> Origins(const TPyWorld& World);

// The chemical as it stands between two steps: a read-only copy.
pybind11::array Chemical(TPyWorld& World);
// Replaces every cell's chemical with Values (rows x columns whole numbers from 0 to
// 2147483647), as painting does: the next step evaporates and shows it.
void SetChemical(TPyWorld& World, pybind11::object Values);
// Paints as the mouse does at pixel (X, Y), or along a stroke of pixels.
void Paint(TPyWorld& World, pybind11::object X, pybind11::object Y, pybind11::object Button);

// The picture as uint8 RGB; ValueError for a world without pictures.
pybind11::array Picture(TPyWorld& World);
// The picture as a PNG, for Jupyter and IPython to show; None for a world without pictures, which
// they then show as its text.
pybind11::object ReprPng(TPyWorld& World);
// A line of text: the grid, the agents, the mode, the step count and the step values.
std::string Repr(TPyWorld& World);

// The world's twin, made in memory: what a save and a load would give, without the state's text.
std::unique_ptr<TPyWorld> Copy(TPyWorld& World);
// What a pickle holds: the state's text (with the step values) and the two seeds.
pybind11::tuple PickledState(TPyWorld& World);
// The world of a pickle's state; TypeError or ValueError for anything else.
std::unique_ptr<TPyWorld> Unpickled(const pybind11::object& State);

// None or the number.
pybind11::object OptionalInt(const std::optional<uint32_t>& Value);

} // namespace ambrevil::python
