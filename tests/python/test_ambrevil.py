# SPDX-License-Identifier: MIT
"""The Python module against the runner (same seeds and values, same state hash), the core's
painting rule, its own save and load, its argument checks and its threads.

Run by ctest with PYTHONPATH=<build>/python and AMBREVIL_SIM=<the runner's path>."""

import _thread
import csv
import gc
import gzip
import inspect
import io
import json
import os
import pathlib
import pickle
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import numpy as np

import ambrevil

SIM = os.environ.get("AMBREVIL_SIM", "")


def runner(*args):
    """The runner's stdout for args (quiet, checked)."""
    return subprocess.run([SIM, "--quiet", *args], check=True, capture_output=True,
                          text=True).stdout


def summary(text):
    """The summary line's fields: {'steps': '300', ..., 'hash': '...'}."""
    fields = {}
    for part in text.strip().splitlines()[-1].split(", "):
        name, value = part.rsplit(" ", 1)
        fields[name] = value
    return fields


def runner_args(world, steps):
    """The runner's options for World(**world) stepped with step(**steps)."""
    args = []
    for name, value in {**world, **steps}.items():
        option = "--" + name.replace("_", "-")
        if value is None:
            continue
        if isinstance(value, bool):
            args += [option] if value else []
        elif isinstance(value, float):
            # Written out as a person would type it, never with an exponent.
            args += [option, np.format_float_positional(value, trim="-")]
        else:
            args += [option, str(value)]
    return args


@unittest.skipUnless(SIM, "AMBREVIL_SIM names the runner")
class SameAsTheRunner(unittest.TestCase):
    # World keywords, step keywords: setup and plain mode, each method, odd sizes, evaporation
    # rates that no double holds exactly (and one a float's repr writes with an exponent).
    CASES = [
        (dict(randomize_seed=1), dict()),
        (dict(randomize_seed=7, seed=12345, plain=True, agents=300, cell_size=4),
         dict(evaporation=0.05, method="hill")),
        (dict(randomize_seed=3, knows_center=True, width=200, height=150, agents=50),
         dict(angle=30, wiggle=60, mark=100, evaporation="0.8", method="roulette")),
        (dict(randomize_seed=4294967295, seed=4294967295, plain=True, cell_size=20),
         dict(angle=0, wiggle=180, mark=0, evaporation=1e-05, method="none")),
        (dict(randomize_seed=11, cell_size=3, agents=1000),
         dict(angle=180, wiggle=0, mark=7, evaporation=1, method=None)),
    ]

    def test_hash_and_counts_equal_the_runners(self):
        for world_kw, step_kw in self.CASES:
            with self.subTest(world=world_kw, step=step_kw):
                w = ambrevil.World(**world_kw)
                self.assertEqual(w.hash(), summary(runner(*runner_args(world_kw, {}),
                                                          "--steps", "0"))["hash"])
                # In pieces, as a notebook goes: the same as one run of 300.
                w.step(1, **step_kw)
                w.step(99, **step_kw)
                w.run(200, **step_kw)
                expected = summary(runner(*runner_args(world_kw, step_kw), "--steps", "300"))
                counts = w.counts()
                self.assertEqual(w.hash(), expected["hash"])
                self.assertEqual(w.step_count, 300)
                self.assertEqual(str(counts["searching"]), expected["searching"])
                self.assertEqual(str(counts["carrying"]), expected["carrying"])
                self.assertEqual(str(counts["total_chemical"]), expected["total chemical"])

    def test_a_world_on_several_threads_is_the_same_world(self):
        world_kw = dict(randomize_seed=5, plain=True, cell_size=2, agents=20000)
        expected = summary(runner(*runner_args(world_kw, {}), "--steps", "40"))["hash"]
        for threads in (None, 1, 3, 16):
            with self.subTest(threads=threads):
                w = ambrevil.World(**world_kw, threads=threads)
                self.assertEqual(w.threads, threads)
                w.step(15)
                w.threads = 2  # between two calls, on as many as it is given
                w.run(25, record_every=10)
                self.assertEqual(w.hash(), expected)
                self.assertEqual(w.copy().threads, 2)

    def test_series_equals_the_runners_csv(self):
        world_kw, step_kw = self.CASES[1]
        series = ambrevil.World(**world_kw).run(150, **step_kw)
        rows = list(csv.DictReader(io.StringIO(
            runner(*runner_args(world_kw, step_kw), "--steps", "150", "--csv", "-"))))
        self.assertEqual(list(series), list(rows[0]))
        for column, values in series.items():
            self.assertEqual(values.tolist(), [int(row[column]) for row in rows], column)
        self.assertEqual(series["total_chemical"].dtype, np.int64)

    def test_agents_chemical_and_origins_equal_the_runners_dump(self):
        world_kw = dict(randomize_seed=5, knows_center=True, agents=150)
        w = ambrevil.World(**world_kw)
        w.step(120)
        state = json.loads(runner(*runner_args(world_kw, {}), "--steps", "120", "--dump", "-"))
        agents = w.agents
        self.assertEqual(len(agents["cell_x"]), 150)
        for field, values in agents.items():
            self.assertEqual(values.tolist(), [a[field] for a in state["agents"]], field)
        self.assertEqual(agents["searching"].dtype, bool)
        self.assertEqual(w.chemical.ravel().tolist(), state["cells"]["chemical"])
        self.assertEqual(w.origins.tolist(), state["origins"])

    def test_without_a_randomize_seed_the_clocks_is_kept(self):
        w = ambrevil.World(agents=20)
        w.step(50)
        again = ambrevil.World(agents=20, randomize_seed=w.randomize_seed)
        again.step(50)
        self.assertEqual(w.hash(), again.hash())


class StepValues(unittest.TestCase):
    """A world keeps its step values as the window keeps its controls' positions."""

    VALUES = dict(angle=60, wiggle=10, mark=30, evaporation=0.05, method="roulette")

    def values(self, world):
        return {name: getattr(world, name) for name in self.VALUES}

    def test_a_new_world_has_the_values_given_and_the_defaults_else(self):
        self.assertEqual(self.values(ambrevil.World(randomize_seed=1, **self.VALUES)),
                         self.VALUES)
        defaults = dict(angle=45, wiggle=25, mark=50, evaporation=0.5)
        for plain, method in ((False, "hill"), (True, "roulette")):
            with self.subTest(plain=plain):
                w = ambrevil.World(randomize_seed=1, plain=plain)
                self.assertEqual(self.values(w), {**defaults, "method": method})
                # None is the setup's choice, as the keyword takes it.
                w.method = "none"
                w.method = None
                self.assertEqual(w.method, method)

    def test_values_given_to_a_step_are_kept_for_the_steps_after_it(self):
        # Each way of giving the values, then steps without them: the runner's 300 steps.
        def by_keyword(w):
            w.run(100, **self.VALUES)
            w.step(200)

        def by_attribute(w):
            for name, value in self.VALUES.items():
                setattr(w, name, value)
            w.step(300)

        def by_the_constructor(w):
            w.step(150)
            w.run(150)

        expected = summary(runner("--randomize-seed", "2", "--steps", "300",
                                  *runner_args({}, self.VALUES)))["hash"] if SIM else None
        for way in (by_keyword, by_attribute, by_the_constructor):
            with self.subTest(way=way.__name__):
                given = self.VALUES if way is by_the_constructor else {}
                w = ambrevil.World(randomize_seed=2, **given)
                way(w)
                self.assertEqual(self.values(w), self.VALUES)
                if expected:
                    self.assertEqual(w.hash(), expected)

    def test_a_refused_call_keeps_every_value(self):
        w = ambrevil.World(randomize_seed=1, **self.VALUES)
        for call in (lambda: w.step(-1, mark=5), lambda: w.run(5, mark=5, angle=200),
                     lambda: w.step(1, mark=5, method="best"),
                     lambda: setattr(w, "evaporation", "0,5")):
            with self.subTest(call=call):
                with self.assertRaises((TypeError, ValueError)):
                    call()
                self.assertEqual(self.values(w), self.VALUES)
        self.assertEqual(w.step_count, 0)

    def test_save_load_copy_pickle_and_repr_keep_them(self):
        w = ambrevil.World(randomize_seed=3, plain=True, **self.VALUES)
        w.step(20, evaporation="0.050000000000000000001")  # more than a float holds
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "s.json")
            w.save(path)
            with open(path, encoding="utf-8") as f:
                self.assertIn('"evaporation":0.050000000000000000001', f.read())
            twins = [ambrevil.World.load(path), w.copy(), pickle.loads(pickle.dumps(w))]
        self.assertIn("mark 30, evaporation 0.050000000000000000001, method roulette", repr(w))
        for twin in twins:
            self.assertEqual(repr(twin), repr(w))
            self.assertEqual(self.values(twin), self.values(w))
        for world in (w, *twins):
            world.step(30)
        self.assertEqual({twin.hash() for twin in twins}, {w.hash()})

    @unittest.skipUnless(SIM, "AMBREVIL_SIM names the runner")
    def test_a_state_goes_between_the_module_and_the_runner_with_its_values(self):
        w = ambrevil.World(randomize_seed=4, **self.VALUES)
        w.step(100)
        with tempfile.TemporaryDirectory() as folder:
            saved, resumed = (os.path.join(folder, name) for name in ("w.json", "r.json"))
            w.save(saved)
            # The runner goes on with the module's values, and the module with the runner's.
            hash_of = summary(runner("--resume", saved, "--steps", "100", "--dump", resumed))
            w.step(100)
            self.assertEqual(hash_of["hash"], w.hash())
            loaded = ambrevil.World.load(resumed)
            self.assertEqual(self.values(loaded), self.VALUES)
            runner("--resume", resumed, "--steps", "1", "--mark", "70", "--dump", resumed)
            self.assertEqual(ambrevil.World.load(resumed).mark, 70)


class Painting(unittest.TestCase):
    def test_left_floods_the_cell_under_the_pixel(self):
        w = ambrevil.World(plain=True, agents=1, randomize_seed=2)
        before = w.chemical.copy()
        last = w.columns - 1
        # Pixel -> cell is round(pixel / cell_size), halves to even, kept on the grid.
        for x, y, column, row in [(0, 0, 0, 0), (3, 9, 0, 2), (4, 15, 1, 2), (21, 20, 4, 3),
                                  (403, 401, last, last), (200, 0, 33, 0)]:
            with self.subTest(x=x, y=y):
                w.set_chemical(before)
                w.paint(x, y)
                changed = np.argwhere(w.chemical != before).tolist()
                self.assertEqual(changed, [[row, column]])
                self.assertEqual(w.chemical[row, column], 255)

    def test_off_the_panel_nothing_is_painted(self):
        w = ambrevil.World(randomize_seed=2)
        h = w.hash()
        w.paint([-1, 404, 0, 2**63 - 1], np.array([0, 0, 404, 5], dtype=np.uint64))
        w.paint(-(10**30), 3, button="right")
        self.assertEqual(w.hash(), h)

    def test_right_clears_and_repaints_at_once(self):
        w = ambrevil.World(plain=True, agents=1, randomize_seed=5, pictures=True)
        agent = w.agents
        # A cell well away from the one agent and its dot.
        column = (agent["cell_x"][0] + w.columns // 2) % w.columns
        row = (agent["cell_y"][0] + w.rows // 2) % w.rows
        x, y = column * w.cell_size, row * w.cell_size
        centre = (y + w.cell_size // 2, x + w.cell_size // 2)
        w.paint(x, y)
        w.step(evaporation=0)
        self.assertEqual(w.picture()[centre].tolist(), [0, 0, 0])  # 255 above the threshold
        w.paint(x, y, button="right")
        self.assertEqual(w.chemical[row, column], 1)
        self.assertEqual(w.picture()[centre].tolist(), [254, 254, 254])

    def test_a_stroke_equals_its_points_and_setting_the_chemical(self):
        xs, ys = [10, 16, 22, 28, 28], [40, 40, 46, 52, 398]
        stroke = ambrevil.World(randomize_seed=9)
        stroke.paint(np.array(xs), ys)
        points = ambrevil.World(randomize_seed=9)
        for x, y in zip(xs, ys):
            points.paint(x, y)
        direct = ambrevil.World(randomize_seed=9)
        chemical = direct.chemical.copy()
        for x, y in zip(xs, ys):
            chemical[round(y / 6), round(x / 6)] = 255
        direct.chemical = chemical
        for w in (stroke, points, direct):
            w.step(20)
        self.assertEqual(stroke.hash(), points.hash())
        self.assertEqual(stroke.hash(), direct.hash())
        unpainted = ambrevil.World(randomize_seed=9)
        unpainted.step(20)
        self.assertNotEqual(stroke.hash(), unpainted.hash())


class Chemical(unittest.TestCase):
    def test_a_read_only_snapshot_of_the_world(self):
        w = ambrevil.World(randomize_seed=1, width=300, height=180, plain=True)
        before = w.chemical
        self.assertEqual((before.dtype, before.shape), (np.int32, (w.rows, w.columns)))
        self.assertEqual(before.shape, (30, 50))
        w.step(200)
        after = w.chemical
        self.assertFalse(np.array_equal(before, after))
        self.assertEqual(int(after.sum(dtype=np.int64)), w.counts()["total_chemical"])
        with self.assertRaises(ValueError):
            after[0, 0] = 5
        with self.assertRaises(ValueError):
            np.copyto(after, 7)
        self.assertEqual(w.step_count, 200)

    def test_a_snapshot_outlives_its_world(self):
        w = ambrevil.World(randomize_seed=1)
        w.step(100)
        snapshot = w.chemical
        expected = snapshot.copy()
        del w
        gc.collect()
        ambrevil.World(randomize_seed=2).step(100)  # memory a freed world would have reused
        np.testing.assert_array_equal(snapshot, expected)

    def test_a_read_while_another_thread_steps_sees_the_world_between_two_steps(self):
        # Read while the cells evaporate and the agents mark them, the array would mix two
        # steps: a total that no step had.
        w = ambrevil.World(randomize_seed=4, cell_size=2, agents=3000, plain=True)
        totals = {w.counts()["total_chemical"]}
        series = {}
        stepping = threading.Thread(target=lambda: series.update(w.run(300)))
        stepping.start()
        seen = []
        while stepping.is_alive():
            seen.append(int(w.chemical.sum(dtype=np.int64)))
        stepping.join()
        totals |= set(series["total_chemical"].tolist())
        self.assertEqual([total for total in seen if total not in totals], [])
        # Snapshots came between the steps, not only before and after them.
        self.assertGreater(len(set(seen)), 2, "no snapshot between two steps")

    def test_set_chemical_checks_then_copies(self):
        w = ambrevil.World(randomize_seed=1)
        shape = w.chemical.shape
        h = w.hash()
        for values, error, words in [
            (np.full(shape, -1), ValueError, "got -1 at row 0, column 0"),
            (np.full(shape, 2**31, dtype=np.uint64), ValueError, "from 0 to 2147483647"),
            (np.zeros((3, 4), dtype=np.int32), ValueError, "expected shape (67, 67)"),
            (np.zeros(shape), TypeError, "dtype float64"),
            ("lots", TypeError, "dtype <U4"),
        ]:
            with self.subTest(words=words):
                with self.assertRaises(error) as raised:
                    w.set_chemical(values)
                self.assertIn(words, str(raised.exception))
        self.assertEqual(w.hash(), h)
        flood = np.zeros(shape, dtype=np.uint8)
        flood[10:20, 30:40] = 255
        top = np.zeros(shape, dtype=np.int64)
        top[0, 0] = 2**31 - 1
        for values in (flood, top):
            w.set_chemical(values)
            np.testing.assert_array_equal(w.chemical, values)
        w.step()  # the largest value evaporates without overflow
        self.assertGreater(w.chemical[0, 0], 2**31 - 10)


class SaveAndLoad(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "s.json")

    def tearDown(self):
        self.folder.cleanup()

    def test_a_round_trip_goes_on_as_the_original(self):
        for pictures in (False, True):
            with self.subTest(pictures=pictures):
                w = ambrevil.World(randomize_seed=4, plain=True, pictures=pictures)
                w.step(100, evaporation=0.2)
                w.save(self.path)
                loaded = ambrevil.World.load(self.path)
                self.assertEqual(loaded.hash(), w.hash())
                self.assertEqual((loaded.step_count, loaded.pictures), (100, pictures))
                for world in (w, loaded):
                    world.step(50, evaporation=0.2)
                self.assertEqual(loaded.hash(), w.hash())
                if pictures:
                    np.testing.assert_array_equal(loaded.picture(), w.picture())
                else:
                    with self.assertRaisesRegex(ValueError, "pictures=True"):
                        loaded.picture()

    def test_a_name_ending_in_gz_is_saved_compressed(self):
        w = ambrevil.World(randomize_seed=5, pictures=True)
        w.step(40)
        packed = self.path + ".gz"
        w.save(packed)
        w.save(self.path)
        with gzip.open(packed, "rb") as unpacked, open(self.path, "rb") as plain:
            self.assertEqual(unpacked.read(), plain.read())
        loaded = ambrevil.World.load(packed)
        self.assertEqual((loaded.hash(), loaded.pictures), (w.hash(), True))

    @unittest.skipUnless(SIM, "AMBREVIL_SIM names the runner")
    def test_the_runner_resumes_a_saved_world(self):
        w = ambrevil.World(randomize_seed=6, agents=120)
        w.step(80, method="roulette")
        w.save(self.path)
        resumed = summary(runner("--resume", self.path, "--steps", "70", "--method", "roulette"))
        w.step(70, method="roulette")
        self.assertEqual(resumed["hash"], w.hash())

    def test_copies_and_pickles_are_independent_equals(self):
        # A copy is made in memory, a pickle through the state's text: each must be the world
        # that a save and a load give, pictures included, and step as it does.
        for pictures in (False, True):
            with self.subTest(pictures=pictures):
                w = ambrevil.World(randomize_seed=8, pictures=pictures)
                w.step(60)
                before = w.hash()
                w.save(self.path)
                loaded = ambrevil.World.load(self.path)
                loaded.step(10)
                for twin in (w.copy(), pickle.loads(pickle.dumps(w))):
                    self.assertEqual((twin.hash(), twin.randomize_seed), (before, 8))
                    twin.step(10)
                    self.assertEqual(twin.hash(), loaded.hash())
                    if pictures:
                        np.testing.assert_array_equal(twin.picture(), loaded.picture())
                self.assertEqual((w.step_count, w.hash()), (60, before))

    def test_paths_are_str_bytes_or_path_like(self):
        # As os.fsencode takes them: a bytes name is the file of those bytes, not of its repr,
        # and a name that is not UTF-8 works both as bytes and as the str os.fsdecode makes.
        folder = os.fsencode(self.folder.name)

        class BytesPath:
            def __fspath__(self):
                return os.path.join(folder, b"like.json")

        odd = b"\xff\xfe state.json"
        w = ambrevil.World(randomize_seed=2)
        w.step(20)
        for path, name in [(self.path, b"s.json"), (os.path.join(folder, b"b.json"), b"b.json"),
                           (pathlib.Path(self.folder.name, "p.json.gz"), b"p.json.gz"),
                           (BytesPath(), b"like.json"), (os.path.join(folder, odd), odd),
                           (os.fsdecode(os.path.join(folder, b"\xfe" + odd)), b"\xfe" + odd)]:
            with self.subTest(path=path):
                w.save(path)
                self.assertIn(name, os.listdir(folder))
                self.assertEqual(ambrevil.World.load(path).hash(), w.hash())
        self.assertEqual(len(os.listdir(folder)), 6)
        missing = os.path.join(folder, b"\xff.json")
        with self.assertRaises(FileNotFoundError) as raised:
            ambrevil.World.load(missing)
        self.assertEqual(raised.exception.filename, missing)
        self.assertIn("\\xff.json", str(raised.exception))
        with self.assertRaisesRegex(OSError, r"cannot write '.*/\\xff/s.json'"):
            w.save(os.path.join(folder, b"\xff", b"s.json"))
        with self.assertRaisesRegex(ValueError, "path: the name holds the byte 0"):
            w.save(self.path + "\0.json")
        with self.assertRaisesRegex(TypeError, "path: expected a str, bytes or os.PathLike"):
            w.save(5)

    def test_bad_files_are_refused_naming_them(self):
        ambrevil.World(randomize_seed=1).save(self.path)
        with open(self.path) as f:
            text = f.read()
        with open(self.path, "w") as f:
            f.write(text[: len(text) // 2])
        with self.assertRaises(ValueError) as raised:
            ambrevil.World.load(self.path)
        self.assertTrue(str(raised.exception).startswith(f"'{self.path}': "))
        with open(self.path, "w") as f:
            f.write(text.replace('"step_count":0', '"step_count":-3'))
        with self.assertRaisesRegex(ValueError, "step_count: expected a whole number"):
            ambrevil.World.load(self.path)
        missing = os.path.join(self.folder.name, "missing.json")
        with self.assertRaises(FileNotFoundError) as raised:
            ambrevil.World.load(missing)
        self.assertIn(missing, str(raised.exception))
        with self.assertRaisesRegex(OSError, "cannot write"):
            ambrevil.World().save(os.path.join(self.folder.name, "no", "s.json"))

    @unittest.skipUnless(hasattr(os, "mkfifo"), "no FIFOs here")
    def test_ctrl_c_stops_a_save_or_a_load_waiting_on_a_pipe(self):
        # A save to a FIFO without a reader or whose reader reads nothing, and a load from one
        # without a writer or whose writer writes nothing: each waits, and Ctrl-C must end the
        # wait with KeyboardInterrupt (not an OSError, not a hang).
        fifo = os.path.join(self.folder.name, "pipe")
        os.mkfifo(fifo)
        cases = (  # the call, and how the test holds the FIFO open meanwhile (None: not at all)
            ("ambrevil.World(randomize_seed=1).save", None),
            ("ambrevil.World(randomize_seed=1).save", os.O_RDONLY | os.O_NONBLOCK),
            ("ambrevil.World.load", None),
            # Open for reading and writing, a FIFO does not wait and has a writer.
            ("ambrevil.World.load", os.O_RDWR),
        )
        for call, held_as in cases:
            with self.subTest(call=call, held=held_as is not None):
                script = ("import sys, ambrevil\n"
                          f"call = {call}\n"
                          "print('waiting', flush=True)\n"
                          "try:\n"
                          "    call(sys.argv[1])\n"
                          "except KeyboardInterrupt:\n"
                          "    print('interrupted', flush=True)\n"
                          "    sys.exit(3)\n")
                held = os.open(fifo, held_as) if held_as is not None else None
                child = subprocess.Popen([sys.executable, "-c", script, fifo],
                                         stdout=subprocess.PIPE, text=True)
                try:
                    self.assertEqual(child.stdout.readline(), "waiting\n")
                    time.sleep(0.5)  # into the call's wait
                    child.send_signal(signal.SIGINT)
                    self.assertEqual(child.wait(timeout=10), 3)
                    self.assertEqual(child.stdout.read(), "interrupted\n")
                finally:
                    child.kill()
                    child.wait()
                    child.stdout.close()
                    if held is not None:
                        os.close(held)
        self.assertEqual(os.listdir(self.folder.name), ["pipe"])

    def test_the_step_count_stops_where_a_state_ends(self):
        ambrevil.World(randomize_seed=1).save(self.path)
        with open(self.path) as f:
            text = f.read()
        with open(self.path, "w") as f:
            f.write(text.replace('"step_count":0', '"step_count":2147483640'))
        w = ambrevil.World.load(self.path)
        h = w.hash()
        with self.assertRaisesRegex(ValueError, "steps: the world has run 2147483640 steps"):
            w.step(7)
        self.assertEqual(w.hash(), h)
        w.step(6)
        self.assertEqual(w.step_count, 2147483646)


class BadArguments(unittest.TestCase):
    def test_bad_values_are_refused_in_the_runners_words(self):
        w = ambrevil.World(randomize_seed=1)
        h = w.hash()
        whole = "expected a whole number from"
        cases = [
            (lambda: ambrevil.World(agents=0), ValueError,
             f"agents: {whole} 1 to 1000000, got '0'"),
            (lambda: ambrevil.World(agents=10**30), ValueError,
             f"agents: {whole} 1 to 1000000, got '{10**30}'"),
            (lambda: ambrevil.World(agents="200"), TypeError,
             f"agents: {whole} 1 to 1000000, got str '200'"),
            (lambda: ambrevil.World(agents=200.0), TypeError,
             f"agents: {whole} 1 to 1000000, got float 200.0"),
            (lambda: ambrevil.World(cell_size=1), ValueError,
             f"cell_size: {whole} 2 to 20, got '1'"),
            (lambda: ambrevil.World(width=20), ValueError,
             "width, height, cell_size: the grid of 3 x 67 cells is smaller than 5 x 5"),
            (lambda: ambrevil.World(height=4041), ValueError,
             f"height: {whole} 1 to 4040, got '4041'"),
            (lambda: ambrevil.World(seed=-1), ValueError,
             f"seed: {whole} 0 to 4294967295, got '-1'"),
            (lambda: ambrevil.World(randomize_seed=2**32), ValueError,
             f"randomize_seed: {whole} 0 to 4294967295, got '4294967296'"),
            (lambda: ambrevil.World(plain=1), TypeError, "plain: expected True or False, got int 1"),
            (lambda: ambrevil.World(pictures=np.bool_(True)), TypeError,
             "pictures: expected True or False"),
            (lambda: ambrevil.World(agents=True), TypeError, "agents: expected a whole number"),
            (lambda: ambrevil.World(threads=0), ValueError, f"threads: {whole} 1 to 1024, got '0'"),
            (lambda: ambrevil.World(threads=2.0), TypeError,
             f"threads: {whole} 1 to 1024, got float 2.0"),
            (lambda: setattr(w, "threads", 1025), ValueError,
             f"threads: {whole} 1 to 1024, got '1025'"),
            (lambda: setattr(w, "threads", "4"), TypeError,
             f"threads: {whole} 1 to 1024, got str '4'"),
            (lambda: w.step(1.0), TypeError, f"steps: {whole} 0 to 2147483646, got float 1.0"),
            (lambda: w.step(-1), ValueError, f"steps: {whole} 0 to 2147483646, got '-1'"),
            (lambda: w.step(angle=181), ValueError, f"angle: {whole} 0 to 180, got '181'"),
            (lambda: w.step(wiggle=-5), ValueError, f"wiggle: {whole} 0 to 180, got '-5'"),
            (lambda: w.step(mark=101), ValueError, f"mark: {whole} 0 to 100, got '101'"),
            (lambda: w.step(evaporation=1.5), ValueError,
             "evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got '1.5'"),
            (lambda: w.step(evaporation="1e-1"), ValueError,
             "evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got '1e-1'"),
            (lambda: w.step(evaporation=float("nan")), ValueError,
             "evaporation: expected a decimal from 0 to 1 (e.g. 0.25), got 'nan'"),
            (lambda: w.step(evaporation=True), TypeError, "evaporation: expected a decimal"),
            (lambda: setattr(w, "evaporation", None), TypeError,
             "evaporation: expected a decimal"),
            (lambda: setattr(w, "angle", 200), ValueError, f"angle: {whole} 0 to 180, got '200'"),
            (lambda: setattr(w, "method", "hil"), ValueError,
             "method: expected hill, roulette or none, got 'hil'"),
            (lambda: ambrevil.World(mark=-1), ValueError, f"mark: {whole} 0 to 100, got '-1'"),
            (lambda: w.step(method="best"), ValueError,
             "method: expected hill, roulette or none, got 'best'"),
            (lambda: w.step(method=2), TypeError, "method: expected None or one of"),
            (lambda: w.step(record="yes"), TypeError, "record: expected True or False"),
            (lambda: w.run(5, angle=45.5), TypeError, "angle: expected a whole number"),
            (lambda: w.paint(1, 1, button="middle"), ValueError,
             "button: expected 'left' or 'right', got 'middle'"),
            (lambda: w.paint(1.5, 1), TypeError, "x: expected a whole number or a 1-D sequence"),
            (lambda: w.paint(1, [[1]]), TypeError, "y: expected a whole number or a 1-D"),
            (lambda: w.paint([1, 2], [1]), ValueError, "x, y: expected as many x as y"),
        ]
        for call, error, words in cases:
            with self.subTest(words=words):
                with self.assertRaises(error) as raised:
                    call()
                self.assertTrue(str(raised.exception).startswith(words),
                                str(raised.exception))
        with self.assertRaises(TypeError):
            w.step(5, 45)  # the step values are keywords only
        with self.assertRaises(TypeError):
            ambrevil.World(404)
        self.assertEqual((w.hash(), w.step_count), (h, 0))

    def test_a_misspelt_keyword_is_named_with_the_one_meant(self):
        w = ambrevil.World(randomize_seed=1)
        h = w.hash()
        cases = [
            (lambda: ambrevil.World(agent=10), "World(): unexpected keyword 'agent': did you "
                                               "mean 'agents'?"),
            (lambda: ambrevil.World(evaporaton=0.2), "did you mean 'evaporation'?"),
            (lambda: w.run(10, evaporaton=0.2), "World.run(): unexpected keyword 'evaporaton': "
                                                "did you mean 'evaporation'?"),
            (lambda: w.run(stpes=10), "did you mean 'steps'?"),
            (lambda: w.step(recod=True), "World.step(): unexpected keyword 'recod': did you "
                                         "mean 'record'?"),
            (lambda: w.step(1, angel=30), "did you mean 'angle'?"),
            (lambda: w.paint(1, 1, buton="left"), "did you mean 'button'?"),
            (lambda: w.set_chemical(value=w.chemical), "did you mean 'values'?"),
            (lambda: w.save(pth="x.json"), "World.save(): unexpected keyword 'pth': did you "
                                           "mean 'path'?"),
            (lambda: ambrevil.World.load(pth="x.json"), "World.load(): unexpected keyword"),
            (lambda: w.copy(deep=True), "World.copy(): unexpected keyword 'deep'"),
            (lambda: ambrevil.sweep({"mark": [10]}, 5, run=2),
             "sweep(): unexpected keyword 'run': did you mean 'runs'?"),
            # Far from every keyword: the keywords there are.
            (lambda: ambrevil.World(colour="red"), "World(): unexpected keyword 'colour': it "
                                                   "takes width, height, cell_size, agents"),
            # Other calls that the signature does not take, in Python's words.
            (lambda: ambrevil.World(404), "World(): too many positional arguments"),
            (lambda: w.step(5, 45), "World.step(): too many positional arguments"),
            (lambda: w.step(5, steps=5), "World.step(): multiple values for argument 'steps'"),
            (lambda: w.paint(1), "World.paint(): missing a required argument: 'y'"),
            (lambda: ambrevil.World.hash(5), "expected an ambrevil.World, got int"),
        ]
        for call, words in cases:
            with self.subTest(words=words):
                with self.assertRaises(TypeError) as raised:
                    call()
                self.assertIn(words, str(raised.exception))
                self.assertNotIn("incompatible", str(raised.exception))
                # One error in the traceback, not one "during handling of" another.
                error = raised.exception
                self.assertTrue(error.__context__ is None or error.__suppress_context__)
        self.assertEqual((w.hash(), w.step_count), (h, 0))

    def test_an_object_without_a_world_says_so(self):
        # World.__new__ makes the object a pickle's state is then given to; until then every
        # attribute and call refuses, as it holds nothing to read.
        empty = ambrevil.World.__new__(ambrevil.World)
        # load() is a static method: it takes no object.
        public = [name for name in dir(ambrevil.World)
                  if not name.startswith("_") and name != "load"]
        calls = {"run": (1,), "save": ("x.json",), "set_chemical": ([[0]],), "paint": (1, 1)}
        for name in public + ["__repr__", "_repr_png_", "__getstate__"]:
            with self.subTest(name=name):
                with self.assertRaises(TypeError) as raised:
                    member = getattr(empty, name)
                    if callable(member):
                        member(*calls.get(name, ()))
                self.assertIn("holds no world", str(raised.exception))
        with self.assertRaises(TypeError):
            empty.angle = 30

    def test_a_state_that_is_none_is_refused_and_changes_nothing(self):
        source = ambrevil.World(randomize_seed=5, mark=20)
        source.step(30)
        good = source.__getstate__()
        cases = [
            ((1, 2, 3), TypeError, "the state must be bytes, got int"),
            (5, TypeError, "expected the tuple (state, seed, randomize_seed)"),
            ((good[0], None), TypeError, "expected the tuple"),
            ((b"{}", None, None), ValueError, 'not a state file: "format" is not'),
            ((good[0][:100], None, None), ValueError, "not a state file"),
            ((good[0], -1, None), ValueError, "seed: expected a whole number from 0 to"),
            ((good[0], None, "7"), TypeError, "randomize_seed: expected a whole number"),
        ]
        w = ambrevil.World(randomize_seed=1)
        h = w.hash()
        for state, error, words in cases:
            for target in (w, ambrevil.World.__new__(ambrevil.World)):
                with self.subTest(state=repr(state)[:40], built=target is w):
                    with self.assertRaises(error) as raised:
                        target.__setstate__(state)
                    self.assertIn(words, str(raised.exception))
        self.assertEqual((w.hash(), w.mark), (h, 50))
        # A good one takes the world's place, or gives the empty object one.
        for target in (w, ambrevil.World.__new__(ambrevil.World)):
            target.__setstate__(good)
            self.assertEqual((target.hash(), target.mark, target.seed), (source.hash(), 20, 0))

    def test_a_series_that_cannot_fit_is_refused_before_any_step(self):
        w = ambrevil.World(randomize_seed=1, pictures=True)
        w.step(3, evaporation=0.2)
        h = w.hash()
        for call in (lambda: w.run(2147483643, mark=10),
                     lambda: w.step(2147483643, record=True, mark=10)):
            with self.subTest(call=call):
                with self.assertRaises(ValueError) as raised:
                    call()
                self.assertRegex(str(raised.exception),
                                 r"^steps: a series of 2147483643 rows needs about [0-9.]+ GiB, "
                                 r"more than the [0-9.]+ GiB of memory this machine has; keep "
                                 r"every K-th row with run\(steps, record_every=K\)")
        # Thinned, it fits; without a series, nothing is kept.
        self.assertEqual(w.run(20, record_every=7)["step"].tolist(), [7, 14, 21, 23])
        self.assertEqual((w.step_count, w.mark, w.evaporation), (23, 50, 0.2))
        self.assertNotEqual(w.hash(), h)

    def test_every_keyword_is_held_to_its_rule_in_settings(self):
        # SETTINGS is the settings table the keywords are checked by: each number keyword
        # refuses the values just past its range in the table's words.
        w = ambrevil.World(randomize_seed=1)
        building = {"width", "height", "cell_size", "agents", "seed", "randomize_seed"}
        numbers = {k: r for k, r in ambrevil.SETTINGS.items() if r["type"] in ("int", "decimal")}
        self.assertEqual(set(numbers), building | {"angle", "wiggle", "mark", "evaporation",
                                                   "steps"})
        for keyword, rule in numbers.items():
            for bad in (rule["min"] - 1, rule["max"] + 1):
                with self.subTest(keyword=keyword, value=bad):
                    with self.assertRaises(ValueError) as raised:
                        if keyword in building:
                            ambrevil.World(**{keyword: bad})
                        elif keyword == "steps":
                            w.step(bad)
                        else:
                            w.step(0, **{keyword: bad})
                    self.assertEqual(str(raised.exception),
                                     f"{keyword}: expected {rule['accepts']}, got '{bad}'")
        self.assertEqual(ambrevil.SETTINGS["method"]["accepts"], "hill, roulette or none")
        self.assertEqual(w.step_count, 0)

    def test_numpy_numbers_and_edges_are_accepted(self):
        w = ambrevil.World(agents=np.int64(1), cell_size=np.uint8(20), width=100, height=100,
                           seed=2**32 - 1, randomize_seed=0)
        w.step(np.int32(3), angle=180, wiggle=0, mark=100, evaporation=np.float32(0.25))
        w.step(0, evaporation=0)
        w.step(1, evaporation="1.")
        self.assertEqual((w.step_count, w.agent_count, w.columns), (4, 1, 5))


class Threads(unittest.TestCase):
    WORLD = dict(cell_size=2, agents=3000, plain=True)

    def test_two_worlds_in_two_threads_equal_them_one_after_the_other(self):
        alone = []
        for seed in (1, 2):
            w = ambrevil.World(randomize_seed=seed, **self.WORLD)
            w.step(150)
            alone.append(w.hash())
        worlds = [ambrevil.World(randomize_seed=seed, **self.WORLD) for seed in (1, 2)]
        threads = [threading.Thread(target=w.step, args=(150,)) for w in worlds]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual([w.hash() for w in worlds], alone)

    def test_one_world_in_two_threads_takes_one_call_at_a_time(self):
        shared = ambrevil.World(randomize_seed=3, **self.WORLD)
        threads = [threading.Thread(target=shared.step, args=(60,)) for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        alone = ambrevil.World(randomize_seed=3, **self.WORLD)
        alone.step(120)
        self.assertEqual((shared.step_count, shared.hash()), (120, alone.hash()))

    def test_python_runs_while_a_world_steps(self):
        w = ambrevil.World(randomize_seed=4, **self.WORLD)
        start = w.step_count
        seen = set()
        t = threading.Thread(target=w.step, args=(400,))
        t.start()
        while t.is_alive():
            seen.add(w.step_count)
        t.join()
        # Step counts read between the first step and the last: this thread ran during the
        # steps, and the world let it in between two of them.
        self.assertTrue(seen - {start, 400}, "no step count seen while the world stepped")

    def test_a_copy_taken_while_a_world_steps_is_that_world_at_its_step(self):
        # A small grid, so that copies are quick beside the steps.
        world = dict(agents=3000, plain=True, randomize_seed=6)
        w = ambrevil.World(**world)
        between = []
        t = threading.Thread(target=w.step, args=(3000,))
        t.start()
        while t.is_alive():
            # Three copies are checked; the others go at once, so that a slow machine's many
            # copies do not pile up in memory.
            c = w.copy()
            if 0 < c.step_count < 3000 and len(between) < 3:
                between.append(c)
        t.join()
        self.assertTrue(between, "no copy taken while the world stepped")
        for c in between:
            alone = ambrevil.World(**world)
            alone.step(c.step_count)
            self.assertEqual(c.hash(), alone.hash())

    def test_a_save_while_a_world_steps_holds_the_world_at_one_step(self):
        # A state of several blocks of text: the save lets the world go between them (for signal
        # handlers and readers), and the world must not step until the save ends.
        w = ambrevil.World(randomize_seed=7, **self.WORLD)
        with tempfile.TemporaryDirectory() as folder:
            t = threading.Thread(target=w.step, args=(1500,))
            t.start()
            path = os.path.join(folder, "state.json")
            sizes, between = [], []
            while t.is_alive():
                # One file, saved over: three saves taken between steps are kept as worlds,
                # so that a slow machine's many saves take neither disk nor memory.
                w.save(path)
                sizes.append(os.path.getsize(path))
                if len(between) < 3:
                    loaded = ambrevil.World.load(path)
                    if 0 < loaded.step_count < 1500:
                        between.append(loaded)
            t.join()
        self.assertGreater(min(sizes), 2 << 20)
        self.assertTrue(between, "no save while the world stepped")
        for loaded in between:
            alone = ambrevil.World(randomize_seed=7, **self.WORLD)
            alone.step(loaded.step_count)
            self.assertEqual(loaded.hash(), alone.hash())

    def test_a_world_stopped_by_ctrl_c_reads_as_one_run_as_far(self):
        w = ambrevil.World(randomize_seed=5, **self.WORLD)
        timer = threading.Timer(0.3, _thread.interrupt_main)
        timer.start()
        with self.assertRaises(KeyboardInterrupt):
            w.step(10**6)
        timer.join()
        self.assertGreater(w.step_count, 0)
        alone = ambrevil.World(randomize_seed=5, **self.WORLD)
        alone.step(w.step_count)
        self.assertEqual(w.hash(), alone.hash())
        self.assertTrue((w.agents["scent_sum"] == alone.agents["scent_sum"]).all())


# A SIGUSR1 handler that reads or steps the world while the main thread runs or saves it. The
# main thread is made to wait inside the call (a run too long to end by itself, a save to a FIFO
# that the helper thread holds open but does not read from) until the handler has run; the
# helper then ends the call (Ctrl-C, or draining the FIFO). Prints what the handler saw as JSON.
SIGNAL_CHILD = r"""
import _thread, json, os, select, signal, sys, threading, time
import ambrevil

call, handler_does, fifo = sys.argv[1:]
w = ambrevil.World(randomize_seed=3)
w.step(10)
seen = {}
handled = threading.Event()

def handler(*_):
    seen["inside"] = inside
    try:
        if handler_does == "read":
            seen["read"] = [w.step_count, w.hash()]
        else:
            w.step(1)
            seen["stepped"] = True
    except RuntimeError as error:
        seen["error"] = str(error)
    handled.set()

def nudge():
    os.kill(os.getpid(), signal.SIGUSR1)
    assert handled.wait(20), "the handler did not run"

def nudge_run():
    deadline = time.monotonic() + 20
    while w.step_count == 10:  # read between two steps
        assert time.monotonic() < deadline, "the run did not start"
        time.sleep(0.01)
    nudge()
    _thread.interrupt_main()

def nudge_save(reader, out):
    # Data in the FIFO: the save is writing, and waits for the pipe to drain.
    assert select.select([reader], [], [], 20)[0], "the save did not start"
    nudge()
    os.set_blocking(reader, True)
    with os.fdopen(reader, "rb") as f:
        out.append(f.read())

signal.signal(signal.SIGUSR1, handler)
inside = True
if call == "run":
    threading.Thread(target=nudge_run).start()
    try:
        w.run(2**31 - 2 - w.step_count, record_every=10**6)
    except KeyboardInterrupt:
        pass
    else:
        sys.exit("the run was not interrupted")
else:
    os.mkfifo(fifo)
    out = []
    helper = threading.Thread(target=nudge_save,
                              args=(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK), out))
    helper.start()
    w.save(fifo)
    helper.join()
    os.remove(fifo)
    with open(fifo, "wb") as f:
        f.write(out[0])
    seen["saved"] = ambrevil.World.load(fifo).hash()
inside = False
seen["after"] = [w.step_count, w.hash()]
print(json.dumps(seen))
"""


@unittest.skipUnless(hasattr(signal, "SIGUSR1") and hasattr(os, "mkfifo"), "no SIGUSR1 here")
class Signals(unittest.TestCase):
    def handled(self, call, handler_does):
        """What a SIGUSR1 handler saw that ran inside w.run or w.save; fails, rather than hangs,
        when the call never comes back."""
        with tempfile.TemporaryDirectory() as folder:
            try:
                done = subprocess.run(
                    [sys.executable, "-c", SIGNAL_CHILD, call, handler_does,
                     os.path.join(folder, "pipe")], capture_output=True, text=True, timeout=60)
            except subprocess.TimeoutExpired as hung:
                self.fail(f"{call} with a handler that does {handler_does}: no end in "
                          f"{hung.timeout} s\n{hung.stderr or ''}")
        self.assertEqual(done.returncode, 0, done.stderr)
        seen = json.loads(done.stdout)
        self.assertTrue(seen["inside"], "the handler ran after the call")
        return seen

    def test_a_handler_reads_the_world_inside_a_run_or_a_save(self):
        for call in ("run", "save"):
            with self.subTest(call=call):
                seen = self.handled(call, "read")
                steps, state = seen["read"]
                if call == "run":
                    # Read between two steps: the world as a run of as many steps leaves it, and
                    # the run went on after the handler.
                    alone = ambrevil.World(randomize_seed=3)
                    alone.step(steps)
                    self.assertEqual(alone.hash(), state)
                    self.assertGreater(seen["after"][0], steps)
                else:
                    self.assertEqual([steps, state], seen["after"])
                    self.assertEqual(seen["saved"], state)

    def test_a_handler_that_steps_a_busy_world_gets_runtime_error(self):
        for call in ("run", "save"):
            with self.subTest(call=call):
                seen = self.handled(call, "step")
                self.assertNotIn("stepped", seen)
                self.assertRegex(seen["error"], f"^World: busy .*{call}")
                if call == "save":
                    self.assertEqual(seen["saved"], seen["after"][1])


MEMORY_CHILD = r"""
import resource, sys, ambrevil
w = ambrevil.World(randomize_seed=3, pictures=True)
w.step(7)
before = (w.hash(), w.step_count, w.evaporation)
# A series that the check lets through (it is below the limit) but that the process, holding
# the module and the world already, cannot have.
limit = 1 << 30
resource.setrlimit(resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
try:
    w.run(limit // 36 - 1000, evaporation=0.9)
    sys.exit("the run was not refused")
except MemoryError as error:
    print(error)
assert (w.hash(), w.step_count, w.evaporation) == before, "the world changed"
assert len(w.agents["cell_x"]) == 200
w.save(sys.argv[1])
print(ambrevil.World.load(sys.argv[1]).hash() == before[0])
"""


class Memory(unittest.TestCase):
    def test_a_run_without_the_memory_for_it_leaves_the_world_as_it_was(self):
        with tempfile.TemporaryDirectory() as folder:
            done = subprocess.run([sys.executable, "-c", MEMORY_CHILD,
                                   os.path.join(folder, "w.json")],
                                  capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines(), [
            "steps: the memory for the run (its series: about 1.0 GiB) cannot be had now; the "
            "world is as it was", "True"])


class Interpreter(unittest.TestCase):
    def test_the_module_keeps_no_python_object_between_calls(self):
        # An object the module held on to would outlive the interpreter that made it. In a
        # fresh interpreter, so that nothing was looked up before.
        script = ("import gc, sys, numpy as np, ambrevil\n"
                  "before = sys.getrefcount(np.bool_)\n"
                  "for value in (np.bool_(True), np.int64(3), 5):\n"
                  "    try:\n"
                  "        ambrevil.World(agents=value, randomize_seed=1).step(\n"
                  "            1, evaporation=np.float32(0.25))\n"
                  "    except TypeError:\n"
                  "        pass\n"
                  "gc.collect()\n"
                  "print(sys.getrefcount(np.bool_) - before)\n")
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                              check=True)
        self.assertEqual(done.stdout, "0\n")


class Documentation(unittest.TestCase):
    def test_everything_public_is_documented(self):
        self.assertIn("ambrevil-sim", ambrevil.__doc__)
        for name in dir(ambrevil.World):
            if not name.startswith("_"):
                with self.subTest(name=name):
                    self.assertGreater(len(getattr(ambrevil.World, name).__doc__ or ""), 10)
        # The signatures, as help() and inspect read them.
        parameters = inspect.signature(ambrevil.World).parameters
        self.assertEqual((parameters["cell_size"].default, parameters["randomize_seed"].default),
                         (6, None))
        self.assertEqual(list(inspect.signature(ambrevil.World(randomize_seed=1).step).parameters),
                         ["steps", "angle", "wiggle", "mark", "evaporation", "method", "record"])
        self.assertIn("ambrevil.World 67 x 67 cells", repr(ambrevil.World(randomize_seed=1)))


if __name__ == "__main__":
    unittest.main()
