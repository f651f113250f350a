# SPDX-License-Identifier: MIT
"""The package as its users get it (tools/python-test.sh runs this with the interpreter of a
virtual environment that pip installed it into, from outside the source tree): the installed
module against the runner, mypy on the examples, the notebook executed, and the Dask sweep on a
local cluster of two workers against the runner's hashes.

Environment: AMBREVIL_SIM names the runner, AMBREVIL_SOURCE the source tree the package was
installed from (for its examples and pyproject.toml)."""

import ast
import csv
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import ambrevil

SIM = os.environ["AMBREVIL_SIM"]
SOURCE = Path(os.environ["AMBREVIL_SOURCE"])
EXAMPLES = SOURCE / "examples"


def runner_summary(*args):
    """The runner's --summary row for args, as a dict."""
    out = subprocess.run([SIM, "--quiet", "--summary", "-", *args], check=True,
                         capture_output=True, text=True).stdout
    return next(csv.DictReader(io.StringIO(out)))


class Installed(unittest.TestCase):
    def test_the_installed_package_is_imported_and_equals_the_runner(self):
        package = Path(ambrevil.__file__).resolve().parent
        self.assertTrue(package.is_relative_to(Path(sys.prefix).resolve()), package)
        self.assertFalse(package.is_relative_to(SOURCE.resolve()), package)
        for name in ("py.typed", "_ambrevil.pyi"):
            self.assertTrue((package / name).is_file(), name)
        project = re.search(r"project\(\w+ VERSION ([0-9.]+)",
                            (SOURCE / "CMakeLists.txt").read_text()).group(1)
        self.assertEqual(ambrevil.__version__, project)
        for world, step in [({"randomize_seed": 1}, {}),
                            ({"randomize_seed": 7, "plain": True, "cell_size": 4, "agents": 300},
                             {"evaporation": 0.05, "method": "roulette"})]:
            with self.subTest(world=world, step=step):
                w = ambrevil.World(**world)
                w.step(500, **step)
                args = ["--randomize-seed", str(world["randomize_seed"]), "--steps", "500"]
                if world.get("plain"):
                    args += ["--plain", "--cell-size", "4", "--agents", "300",
                             "--evaporation", "0.05", "--method", "roulette"]
                self.assertEqual(w.hash(), runner_summary(*args)["hash"])


class Typing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # One cache for both tests: NumPy's types are read once.
        temporary = tempfile.TemporaryDirectory()
        cls.addClassCleanup(temporary.cleanup)
        cls.folder = temporary.name

    def mypy(self, *files):
        return subprocess.run(
            [sys.executable, "-m", "mypy", "--config-file", str(SOURCE / "pyproject.toml"),
             "--cache-dir", os.path.join(self.folder, "cache"), *map(str, files)],
            capture_output=True, text=True, cwd=self.folder)

    def test_mypy_passes_on_the_examples(self):
        done = self.mypy(EXAMPLES / "notebook.py", EXAMPLES / "sweep_dask.py")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_mypy_finds_misuse_through_the_installed_stubs(self):
        wrong = Path(self.folder, "wrong.py")
        wrong.write_text(
            "import ambrevil\n"
            "w = ambrevil.World(agents=20)\n"
            "w.step(method='best')\n"
            "total: str = w.run(5)['total_chemical']\n"
            "w.paint(1, 2, button='middle')\n")
        done = self.mypy(wrong)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        for line in (3, 4, 5):
            self.assertIn(f"wrong.py:{line}: error", done.stdout)
        self.assertNotIn("py.typed", done.stdout)


class Notebook(unittest.TestCase):
    def setUp(self):
        temporary = tempfile.TemporaryDirectory()
        self.addCleanup(temporary.cleanup)
        self.folder = Path(temporary.name)
        # A kernel that runs this interpreter (with the package installed), found before the
        # system's own python3 kernel.
        subprocess.run([sys.executable, "-m", "ipykernel", "install", "--prefix",
                        str(self.folder / "jupyter"), "--name", "python3"],
                       check=True, capture_output=True)
        self.env = {**os.environ, "JUPYTER_PATH": str(self.folder / "jupyter/share/jupyter"),
                    "PYDEVD_DISABLE_FILE_VALIDATION": "1"}

    def execute(self, notebook):
        return subprocess.run(
            [sys.executable, "-m", "nbconvert", "--to", "notebook", "--execute",
             "--output-dir", str(self.folder / "out"), str(notebook)],
            capture_output=True, text=True, env=self.env, cwd=self.folder)

    def test_the_notebook_executes_and_shows_a_world_as_its_picture(self):
        done = self.execute(EXAMPLES / "notebook.ipynb")
        self.assertEqual(done.returncode, 0, done.stderr)
        executed = json.loads((self.folder / "out/notebook.ipynb").read_text())
        outputs = [output for cell in executed["cells"] if cell["cell_type"] == "code"
                   for output in cell["outputs"]]
        self.assertFalse([o for o in outputs if o["output_type"] == "error"])
        # Texts are stored as lists of lines.
        shown = [{kind: "".join(value) for kind, value in o["data"].items()}
                 for o in outputs if o["output_type"] == "execute_result"]
        # The cell that ends with a world with pictures shows it as a PNG, with its text too.
        worlds = [data for data in shown if data["text/plain"].startswith("<ambrevil.World")]
        self.assertIn("image/png", worlds[0])
        self.assertIn(" step 300; ", worlds[0]["text/plain"])
        # The hashes it lists are the runner's.
        hashes = next(ast.literal_eval(data["text/plain"]) for data in shown
                      if data["text/plain"].startswith("{'--randomize-seed"))
        self.assertEqual(len(hashes), 3)
        for options, value in hashes.items():
            self.assertEqual(value, runner_summary(*options.split())["hash"], options)

    def test_a_failing_cell_fails_the_run(self):
        notebook = json.loads((EXAMPLES / "notebook.ipynb").read_text())
        notebook["cells"].insert(2, {"cell_type": "code", "execution_count": None,
                                     "metadata": {}, "outputs": [],
                                     "source": "ambrevil.World(agents=0)"})
        broken = self.folder / "broken.ipynb"
        broken.write_text(json.dumps(notebook))
        done = self.execute(broken)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("agents: expected a whole number from 1 to 1000000", done.stderr)


class DaskSweep(unittest.TestCase):
    SCRIPT = str(EXAMPLES / "sweep_dask.py")

    def setUp(self):
        temporary = tempfile.TemporaryDirectory()
        self.addCleanup(temporary.cleanup)
        self.folder = Path(temporary.name)

    def sweep(self, *args):
        return subprocess.run([sys.executable, self.SCRIPT, *args], capture_output=True,
                              text=True, cwd=self.folder, timeout=300)

    def test_two_workers_give_the_runners_hashes(self):
        out = self.folder / "sweep.csv"
        done = self.sweep("--workers", "2", "--rates", "0.2", "0.05", "1", "--seeds", "2",
                          "--steps", "300", "--out", str(out))
        self.assertEqual(done.returncode, 0, done.stderr)
        # Quiet: one line on stdout, nothing from Dask.
        self.assertEqual(done.stdout, f"6 worlds in {out}\n")
        self.assertEqual(done.stderr, "")
        # The runner's summary of the same sweep, row for row: worlds, values, seeds, hashes.
        expected = subprocess.run(
            [SIM, "--quiet", "--summary", "-", "--evaporation", "0.2,0.05,1", "--runs", "2",
             "--randomize-seed", "1", "--steps", "300"], check=True, capture_output=True,
            text=True).stdout
        self.assertEqual(out.read_text(), expected)

    def test_bad_input_gives_one_line_and_a_failing_exit(self):
        for args, code, words in [
            (["--scheduler", "tcp://127.0.0.1:9", "--timeout", "2"], 1,
             "cannot reach the scheduler at 'tcp://127.0.0.1:9'"),
            (["--scheduler", "no-port-here"], 1, "cannot reach the scheduler at 'no-port-here'"),
            (["--out", str(self.folder / "missing" / "s.csv")], 2, "cannot write"),
            (["--rates", "1.5"], 2, "evaporation: expected a decimal from 0 to 1"),
            (["--seeds", "0"], 2, "expected a whole number from 1, got '0'"),
        ]:
            with self.subTest(args=args):
                done = self.sweep(*args)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
                self.assertIn(words, done.stderr.strip().splitlines()[-1])
                if code == 1:
                    self.assertEqual(len(done.stderr.strip().splitlines()), 1, done.stderr)
        self.assertEqual(list(self.folder.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
