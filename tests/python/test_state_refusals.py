# SPDX-License-Identifier: MIT
"""A state's header, damaged or reordered, given to the runner's --resume and to World.load: each
front end loads the same world as from the state itself, or refuses it naming the field (exit
code 2 and one line; ValueError), and neither dies with the process.

Run by ctest with PYTHONPATH=<build>/python and AMBREVIL_SIM=<the runner's path>."""
import json
import os
import subprocess
import tempfile
import unittest

import ambrevil

SIM = os.environ.get("AMBREVIL_SIM", "")

# The header's fields; those the lists need come before them.
FIELDS = {
    "format": (True, "ambrevil-state/2"),
    "cell_size": (True, 21),
    "half_cell": (True, -1),
    "col_count": (True, 0),
    "row_count": (True, 4041),
    "panel_width": (False, 4041),
    "panel_height": (False, 0),
    "setup_mode": (False, None),
    "step_count": (False, -1),
    "rng_state": (False, 2**32),
}
LISTS = ("origins", "cells", "agents")


def cases(state):
    """(name, state text, the field a refusal names or None when it loads)."""
    def ordered(keys):
        return json.dumps({key: state[key] for key in keys}, separators=(",", ":"))

    keys = list(state)
    for field, (sized, outside) in FIELDS.items():
        others = [k for k in keys if k != field]
        yield f"{field} left out", ordered(others), field
        yield f"{field} first", ordered([field] + others), None
        yield f"{field} last", ordered(others + [field]), field if sized else None
        for kind, value in (("of another type", 1 if field == "format" else "5"),
                            ("out of range", outside)):
            yield f"{field} {kind}", json.dumps({**state, field: value}), field
    header = [k for k in keys if k not in LISTS]
    yield "agents before the cells", ordered(header + ["agents", "cells", "origins"]), None
    for size in ("cell_size", "half_cell", "col_count", "row_count"):
        rest = [k for k in header if k != size]
        yield (f"agents before the cells and {size}",
               ordered(rest + ["agents", "cells", "origins", size]), size)
    yield ("one agent and no cell size",
           '{"format":"ambrevil-state/1","col_count":5,"row_count":5,"agents":[{}]}', "cell_size")


class HeaderRefusals(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "state.json")

    def tearDown(self):
        self.folder.cleanup()

    def resume(self, text):
        with open(self.path, "w") as f:
            f.write(text)
        return subprocess.run([SIM, "--quiet", "--resume", self.path, "--steps", "0"],
                              capture_output=True, text=True)

    def test_each_front_end_loads_or_refuses_naming_the_field(self):
        world = ambrevil.World(agents=40, randomize_seed=3)
        world.step(20)
        world.save(self.path)
        with open(self.path) as f:
            state = json.load(f)
        want_hash = world.hash()
        want_line = self.resume(json.dumps(state)).stdout
        self.assertIn("steps 20,", want_line)
        for name, text, field in cases(state):
            with self.subTest(name):
                ran = self.resume(text)
                if field is None:
                    self.assertEqual((ran.returncode, ran.stdout), (0, want_line), ran.stderr)
                    self.assertEqual(ambrevil.World.load(self.path).hash(), want_hash)
                    continue
                self.assertEqual(ran.returncode, 2, ran.stderr)
                self.assertEqual(ran.stderr.count("\n"), 1, ran.stderr)
                self.assertIn(field, ran.stderr)
                with self.assertRaises(ValueError) as raised:
                    ambrevil.World.load(self.path)
                self.assertIn(field, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
