// SPDX-License-Identifier: MIT
// Sweeps from Python: the runner's job (app/sweep_job.h) planned, recorded and summed up here,
// its worlds spread by the package's sweep() (ambrevil/_sweep.py) over threads or a Dask cluster,
// each run as the runner runs it.
#pragma once

#include "app/sweep_job.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <memory>

namespace ambrevil::python {

// A sweep's job. Values maps settings (keywords or the runner's names) to a value, a sequence of
// values or the runner's text of a list ("0.1:0.9:0.2"); Steps, Runs, RandomizeSeed, RecordEvery
// (None or a whole number) and Jobs (None or a whole number) as the runner's options; Summary
// (None or a file name) the --summary FILE, beside which the record is kept; Continue goes on
// with the sweep recorded there; Local: the worlds run here (their memory is checked). ValueError
// or TypeError naming the keyword and the place of a value at fault, or why the sweep cannot run.
class TPySweep {
public:
    TPySweep(pybind11::object Values, pybind11::object Steps, pybind11::object Runs,
             pybind11::object RandomizeSeed, pybind11::object RecordEvery, pybind11::object Jobs,
             pybind11::object Summary, pybind11::object Continue, pybind11::object Local,
             pybind11::object Threads);

    // The worlds to run, in order: all, but those a continued sweep completed before.
    pybind11::list Worlds() const;
    // Each given setting's values as the runner's text, in the table's order: the values
    // SweepWorld takes, which pickle.
    pybind11::dict Settings() const;
    // The number of worlds completed before, whose rows are kept.
    int64_t KeptCount() const;
    // Whether the sweep was found completed: its summary stands, nothing is run.
    bool Complete() const { return Job->Complete(); }
    // What the continued sweep's record told: worlds that run again, and why.
    pybind11::list Notes() const;
    // Keeps and records the result of world WorldIndex, as SweepWorld returned it.
    void Add(int64_t WorldIndex, pybind11::tuple Result);
    // Writes the summary (and removes the record); returns the summary's text.
    std::string Finish();
    // The summary's text so far, written nowhere.
    std::string SummaryText() const { return Job->SummaryText(); }
    // Gives the sweep up: its record stays, to be continued.
    void Abandon() { Job->Abandon(); }
    // Runs world WorldIndex here, without the GIL, as SweepWorld does: (result, series), or None
    // when Stop came first.
    pybind11::object RunWorld(int64_t WorldIndex, bool Record);
    // Stops the worlds RunWorld runs, between two of their steps (after Ctrl-C).
    void Stop() { Stopping = 2; }

private:
    std::unique_ptr<app::TSweepJob> Job;
    std::atomic<int> Stopping{0};
};

// Runs world WorldIndex of the sweep (Values as TPySweep::Settings gives them) without the GIL.
// Returns (result, series): the world's figures for TPySweep::Add, and with RecordEvery its
// series as World.run gives it, else None. MemoryError or RuntimeError when the world could not
// run.
pybind11::tuple SweepWorld(pybind11::object Values, pybind11::object Steps, pybind11::object Runs,
                           pybind11::object RandomizeSeed, pybind11::object WorldIndex,
                           pybind11::object RecordEvery, pybind11::object Threads);

} // namespace ambrevil::python
