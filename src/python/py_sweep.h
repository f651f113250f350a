// SPDX-License-Identifier: MIT
// Sweeps from Python: the worlds of a sweep as the runner numbers, values and seeds them
// (app/sweep.h), each run as the runner runs it, its summary row in the runner's words. The
// package's sweep() (ambrevil/_sweep.py) spreads the worlds over threads or a Dask cluster and
// makes the tables.
#pragma once

#include <pybind11/pybind11.h>

namespace ambrevil::python {

// Checks a sweep: Values maps settings (keywords or the runner's names) to a sequence of values
// or to the runner's text of a list ("0.1:0.9:0.2"); Steps, Runs, RandomizeSeed, RecordEvery
// (None or a whole number) and Jobs (None or a whole number) as the runner's options. Returns
// (header, worlds, settings): the summary's header line, the number of worlds, and each given
// setting's values as the runner's text, in the table's order, which SweepWorld takes as Values.
// ValueError or TypeError naming the keyword and the place of a value at fault.
pybind11::tuple SweepPlan(pybind11::object Values, pybind11::object Steps, pybind11::object Runs,
                          pybind11::object RandomizeSeed, pybind11::object RecordEvery,
                          pybind11::object Jobs);

// Runs world World of the sweep (as SweepPlan checks it) without the GIL. Returns (row, series):
// the summary's row of the world, and with RecordEvery its series as World.run gives it, else
// None. MemoryError or RuntimeError when the world could not run.
pybind11::tuple SweepWorld(pybind11::object Values, pybind11::object Steps, pybind11::object Runs,
                           pybind11::object RandomizeSeed, pybind11::object World,
                           pybind11::object RecordEvery);

} // namespace ambrevil::python
