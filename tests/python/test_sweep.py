# SPDX-License-Identifier: MIT
"""ambrevil.sweep against the runner's sweeps (the same worlds, values, seeds and hashes as its
--summary, the same thinned series as its --csv-every), on threads and on a Dask cluster; and
World.run's record_every.

Run by ctest with PYTHONPATH=<build>/python and AMBREVIL_SIM=<the runner's path>."""

import importlib.util
import os
import subprocess
import sys
import tempfile
import threading
import unittest
from unittest import mock

import numpy as np

import ambrevil

SIM = os.environ.get("AMBREVIL_SIM", "")
HAVE_PANDAS = importlib.util.find_spec("pandas") is not None
HAVE_DASK = importlib.util.find_spec("distributed") is not None

if HAVE_PANDAS:
    import pandas as pd

# One sweep in both spellings: lists, ranges, flags and the wrap of the randomize seed. Small
# worlds, so that its 24 run quickly.
VALUES = {"width": [120], "height": [96], "agents": [40], "evaporation": [0.25, "0.5:0.9:0.4"],
          "mark": "10,50", "plain": [False, True]}
RUNNER_VALUES = ["--width", "120", "--height", "96", "--agents", "40",
                 "--evaporation", "0.25,0.5:0.9:0.4", "--mark", "10,50", "--plain", "off,on"]
STEPS, RUNS, SEED, EVERY = 40, 2, 4294967294, 7


def runner_sweep(folder, *extra, name="summary.csv"):
    """The runner's summary of the sweep, read as a table, and the folder of its series."""
    path = os.path.join(folder, name)
    subprocess.run([SIM, "--quiet", *RUNNER_VALUES, "--steps", str(STEPS), "--runs", str(RUNS),
                    "--randomize-seed", str(SEED), "--summary", path, *extra], check=True,
                   capture_output=True)
    return pd.read_csv(path, dtype={"hash": str, "sweep_id": str})


# The columns of the sweep's table: those of the runner's summary, with a column for each setting
# given one value too.
COLUMNS = ["world", "run", "width", "height", "agents", "plain", "mark", "evaporation", "seed",
           "randomize_seed", "steps", "searching", "carrying", "total_chemical", "dark_cells",
           "found_resource_total", "returned_home_total", "hash", "sweep_worlds", "sweep_id"]


@unittest.skipUnless(SIM and HAVE_PANDAS, "needs AMBREVIL_SIM and pandas (python3-pandas)")
class SweepSameAsTheRunner(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.expected = runner_sweep(cls.folder.name, "--csv",
                                    os.path.join(cls.folder.name, "series-{world}.csv"),
                                    "--csv-every", str(EVERY))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def check_table(self, table):
        self.assertEqual(list(table.columns), COLUMNS)
        pd.testing.assert_frame_equal(table[list(self.expected.columns)], self.expected)
        for name, value in [("width", 120), ("height", 96), ("agents", 40)]:
            self.assertEqual(table[name].tolist(), [value] * len(table), name)

    def check_series(self, table, series):
        leading = ["world", "run", "width", "height", "agents", "plain", "mark", "evaporation"]
        self.assertEqual(list(series.columns),
                         [*leading, "step", "searching", "carrying", "found_resource",
                          "returned_home", "total_chemical", "dark_cells"])
        for world in range(len(self.expected)):
            written = pd.read_csv(os.path.join(self.folder.name, f"series-{world:02d}.csv"))
            rows = series[series["world"] == world].reset_index(drop=True)
            pd.testing.assert_frame_equal(rows.drop(columns=leading), written, check_dtype=False)
            # Each row carries the world's values, as its summary row does.
            for name in leading:
                self.assertEqual(set(rows[name]), {table.loc[world, name]}, name)
        self.assertEqual(series.loc[series["world"] == 0, "step"].tolist(), [7, 14, 21, 28, 35, 40])

    def test_summary_on_threads(self):
        self.assertEqual(len(self.expected), 24)
        for jobs, threads in ((None, None), (1, None), (3, None), (2, 3)):
            with self.subTest(jobs=jobs, threads=threads):
                table = ambrevil.sweep(VALUES, STEPS, runs=RUNS, randomize_seed=SEED, jobs=jobs,
                                       threads=threads)
                self.check_table(table)
        # The seeds wrap past 2^32 as the runner's do.
        self.assertEqual(table["randomize_seed"].tolist()[:3], [4294967294, 4294967295, 0])

    def test_series_on_threads(self):
        table, series = ambrevil.sweep(VALUES, STEPS, runs=RUNS, randomize_seed=SEED,
                                       record_every=EVERY)
        self.check_table(table)
        self.check_series(table, series)

    @unittest.skipUnless(HAVE_DASK, "needs distributed (python3-distributed)")
    def test_summary_and_series_on_a_dask_cluster(self):
        import logging

        from distributed import Client, LocalCluster
        logging.getLogger("distributed").setLevel(logging.ERROR)
        with LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None,
                          silence_logs=logging.ERROR) as cluster, Client(cluster) as client, \
                tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "s.csv")
            table = ambrevil.sweep(VALUES, STEPS, runs=RUNS, randomize_seed=SEED, client=client,
                                   summary=path)
            self.check_table(table)
            with open(path, "rb") as written, \
                    open(os.path.join(self.folder.name, "summary.csv"), "rb") as runner:
                self.assertEqual(written.read(), runner.read())
            table, series = ambrevil.sweep(VALUES, STEPS, runs=RUNS, randomize_seed=SEED,
                                           record_every=EVERY, client=client)
            # Both workers took worlds.
            self.assertEqual(len(client.scheduler_info()["workers"]), 2)
        self.check_table(table)
        self.check_series(table, series)

    def test_a_plain_run_of_several_worlds(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "s.csv")
            subprocess.run([SIM, "--quiet", "--agents", "30", "--steps", "25", "--runs", "3",
                            "--randomize-seed", "9", "--summary", path], check=True,
                           capture_output=True)
            expected = pd.read_csv(path, dtype={"hash": str, "sweep_id": str})
            for agents in ([30], 30):
                table = ambrevil.sweep({"agents": agents}, 25, runs=3, randomize_seed=9,
                                       summary=os.path.join(folder, "p.csv"))
                self.assertEqual(list(table.columns)[:4], ["world", "run", "agents", "seed"])
                pd.testing.assert_frame_equal(table[list(expected.columns)], expected)
                self.assertEqual(table["world"].tolist(), [0, 1, 2])
                self.assertEqual(table["agents"].tolist(), [30, 30, 30])
                with open(path, "rb") as runner, open(os.path.join(folder, "p.csv"), "rb") as p:
                    self.assertEqual(p.read(), runner.read())


def stopped_after(worlds):
    """A stand-in for the module's world that stops the sweep (as Ctrl-C would) once `worlds`
    worlds have run."""
    run = ambrevil._ambrevil._Sweep.run_world
    done = []

    def world(job, index, record):
        if len(done) >= worlds:
            raise KeyboardInterrupt
        done.append(index)
        return run(job, index, record)
    return mock.patch.object(ambrevil._ambrevil._Sweep, "run_world", world)


@unittest.skipUnless(SIM and HAVE_PANDAS, "needs AMBREVIL_SIM and pandas (python3-pandas)")
class SweepWithARecord(unittest.TestCase):
    """summary= keeps the runner's record: a sweep stopped by either goes on in the other."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.whole = os.path.join(self.folder.name, "whole.csv")
        runner_sweep(self.folder.name, name="whole.csv")
        self.path = os.path.join(self.folder.name, "s.csv")

    def sweep(self, **keywords):
        return ambrevil.sweep(VALUES, STEPS, runs=RUNS, randomize_seed=SEED, jobs=1,
                              summary=self.path, **keywords)

    def assert_whole(self):
        with open(self.path, "rb") as written, open(self.whole, "rb") as whole:
            self.assertEqual(written.read(), whole.read())
        self.assertFalse(os.path.exists(self.path + ".progress"))

    def test_a_stopped_sweep_goes_on_in_python_or_in_the_runner(self):
        for go_on in ("python", "runner"):
            with self.subTest(go_on=go_on):
                with stopped_after(5), self.assertRaises(KeyboardInterrupt):
                    self.sweep()
                self.assertFalse(os.path.exists(self.path))
                with self.assertRaisesRegex(ValueError, "^the sweep was stopped: add "
                                            r"continue_=True to go on, or remove .*s\.csv"
                                            r"\.progress$"):
                    self.sweep()
                if go_on == "python":
                    with stopped_after(10), self.assertRaises(KeyboardInterrupt):
                        self.sweep(continue_=True)
                    table = self.sweep(continue_=True)
                    self.assertEqual(len(table), 24)
                else:
                    runner_sweep(self.folder.name, "--continue", name="s.csv")
                self.assert_whole()
                os.remove(self.path)

    def test_a_completed_sweep_is_its_summary(self):
        table = self.sweep()
        with stopped_after(0):
            again = self.sweep(continue_=True)
        pd.testing.assert_frame_equal(again, table)
        self.assert_whole()
        with self.assertRaisesRegex(ValueError, r"^continue_: needs the summary FILE"):
            ambrevil.sweep(VALUES, STEPS, continue_=True)
        # No record, no summary: it runs from the start.
        os.remove(self.path)
        pd.testing.assert_frame_equal(self.sweep(continue_=True), table)

    def test_the_series_of_worlds_completed_before_are_not_kept(self):
        with stopped_after(2), self.assertRaises(KeyboardInterrupt):
            self.sweep()
        with self.assertRaisesRegex(ValueError, "^continue_: 2 worlds of the sweep were "
                                    "completed before, and their series were not kept"):
            self.sweep(continue_=True, record_every=EVERY)
        self.assertEqual(len(self.sweep(continue_=True)), 24)

    def test_a_stop_ends_the_running_worlds_between_two_steps(self):
        # Ctrl-C in the sweep stops its job: a world of two billion steps ends at once, unrecorded.
        job = ambrevil._ambrevil._Sweep({"agents": 1, "width": 20, "height": 20, "plain": True},
                                        2_000_000_000, 1, 0, None, None, self.path, False, True)
        result = []
        thread = threading.Thread(target=lambda: result.append(job.run_world(0, False)))
        thread.start()
        job.stop()
        thread.join()
        self.assertEqual(result, [None])
        job.abandon()
        with open(self.path + ".progress") as record:
            self.assertFalse([line for line in record if line[0].isdigit()])

    def test_another_sweeps_record_is_refused(self):
        with stopped_after(2), self.assertRaises(KeyboardInterrupt):
            self.sweep()
        with self.assertRaisesRegex(ValueError, "^continue_: .* is the record of another "
                                                "sweep: steps was '40', now '41'$"):
            ambrevil.sweep(VALUES, STEPS + 1, runs=RUNS, randomize_seed=SEED,
                           summary=self.path, continue_=True)


class RecordEvery(unittest.TestCase):
    def test_rows_of_every_kth_step_and_the_last(self):
        # (steps already run, steps, K): the rows are those of the world's own step count.
        cases = [(0, 100, 30, [30, 60, 90, 100]), (0, 90, 30, [30, 60, 90]),
                 (50, 50, 30, [60, 90, 100]), (0, 5, 1, [1, 2, 3, 4, 5]), (0, 3, 10, [3]),
                 (0, 0, 10, [])]
        for before, steps, every, kept in cases:
            with self.subTest(before=before, steps=steps, every=every):
                thinned = ambrevil.World(agents=30, randomize_seed=2)
                full = ambrevil.World(agents=30, randomize_seed=2)
                thinned.step(before)
                full.step(before)
                series = thinned.run(steps, record_every=every, mark=20)
                whole = full.run(steps, mark=20)
                self.assertEqual(series["step"].tolist(), kept)
                rows = np.isin(whole["step"], kept)
                for column, values in series.items():
                    np.testing.assert_array_equal(values, whole[column][rows], column)
                self.assertEqual(thinned.hash(), full.hash())

    def test_holds_steps_over_k_rows(self):
        w = ambrevil.World(agents=10, width=60, height=60, randomize_seed=1)
        self.assertEqual(len(w.run(20_000, record_every=1000)["step"]), 20)

    def test_bad_record_every(self):
        w = ambrevil.World(agents=10, randomize_seed=1)
        for value, error in [(0, ValueError), (-3, ValueError), (2.0, TypeError),
                             (True, TypeError)]:
            with self.subTest(value=value), self.assertRaisesRegex(error, "^record_every: "):
                w.run(10, record_every=value)
        self.assertEqual(w.step_count, 0)


@unittest.skipUnless(HAVE_PANDAS, "needs pandas (python3-pandas)")
class BadSweepValues(unittest.TestCase):
    CASES = [
        ({"mark": []}, {}, ValueError, r"^values\['mark'\]: no values"),
        ({"speed": [1]}, {}, ValueError, r"^values: 'speed' is no setting a sweep varies; "
                                         r"expected width, height, cell_size"),
        ({"steps": [1]}, {}, ValueError, r"^values: 'steps' is no setting"),
        ({"mark": [10, 101]}, {}, ValueError, r"^values\['mark'\]\[1\]: expected a whole "
                                              r"number from 0 to 100, got '101'"),
        ({"mark": [10, True]}, {}, TypeError, r"^values\['mark'\]\[1\]: "),
        ({"evaporation": [0.5, "0.1:0.5:0"]}, {}, ValueError,
         r"^values\['evaporation'\]\[1\]: the range '0.1:0.5:0' has a step of zero"),
        ({"evaporation": "0.1,,0.2"}, {}, ValueError, r"^values\['evaporation'\]: the list"),
        ({"method": ["hill", "walk"]}, {}, ValueError, r"^values\['method'\]\[1\]: expected"),
        ({"plain": [1]}, {}, TypeError, r"^values\['plain'\]\[0\]: expected True, False"),
        ({"plain": ["on", "maybe"]}, {}, ValueError, r"^values\['plain'\]\[1\]: expected on"),
        ({"mark": None}, {}, TypeError, r"^values\['mark'\]: expected a value or a sequence"),
        ({"mark": b"5"}, {}, TypeError, r"^values\['mark'\]: expected a value or a sequence"),
        ({"mark": 101}, {}, ValueError, r"^values\['mark'\]: expected a whole number from 0 to "
                                        r"100, got '101'"),
        (["mark"], {}, TypeError, r"^values: expected a mapping"),
        ({1: [5]}, {}, TypeError, r"^values: a setting's name is a str"),
        ({"cell_size": [2], "cell-size": [3]}, {}, ValueError, r"^values: 'cell_size' is given "
                                                               r"twice"),
        ({"width": [60, 5]}, {}, ValueError, r"^values: width, height, cell_size: world 1 "
                                             r"\(width 5\)"),
        ({"agents": "1:1000:1", "mark": "0:100:1"}, {"runs": 100}, ValueError,
         r"^values, runs: the sweep has 10100000 worlds; it may have at most 1000000"),
        ({}, {"runs": 0}, ValueError, r"^runs: "),
        ({}, {"record_every": 0}, ValueError, r"^record_every: "),
        ({}, {"jobs": 0}, ValueError, r"^jobs: "),
        ({}, {"threads": 0}, ValueError, r"^threads: "),
        ({}, {"threads": 1.5}, TypeError, r"^threads: "),
        ({}, {"randomize_seed": -1}, ValueError, r"^randomize_seed: "),
        ({}, {"steps": "10"}, TypeError, r"^steps: "),
        ({}, {"summary": 5}, TypeError, r"^summary: "),
        ({}, {"summary": "/no/such/folder/s.csv"}, ValueError,
         r"^summary: cannot write '/no/such/folder/s.csv': the folder '/no/such/folder/' does "
         r"not exist$"),
        ({}, {"summary": "-", "continue_": True}, ValueError, r"^continue_: needs the summary "),
        ({}, {"continue_": 1}, TypeError, r"^continue_: "),
    ]

    def test_each_is_refused_with_its_keyword_and_place(self):
        for values, keywords, error, words in self.CASES:
            arguments = {"steps": 10, **keywords}
            with self.subTest(values=values, **keywords), self.assertRaisesRegex(error, words):
                ambrevil.sweep(values, **arguments)

    def test_without_pandas_the_error_names_it(self):
        with mock.patch.dict(sys.modules, {"pandas": None}), \
                self.assertRaisesRegex(ImportError, "'pandas'") as caught:
            ambrevil.sweep({"mark": [10]}, 10)
        self.assertEqual(caught.exception.name, "pandas")

    def test_without_distributed_the_error_names_it(self):
        with mock.patch.dict(sys.modules, {"distributed": None}), \
                self.assertRaisesRegex(ImportError, "'distributed'"):
            ambrevil.sweep({"mark": [10]}, 10, client=object())


if __name__ == "__main__":
    unittest.main()
