# SPDX-License-Identifier: MIT
"""Ambrevil's worlds in Python: agents on a wrapped grid that steer by the chemical they leave
on its cells.

A World is built, stepped, painted, saved and loaded exactly as the runner ambrevil-sim does it:
the same seeds and values give the same state hash. Its chemical is a read-only NumPy copy of the
cells as a step left them; its agents, counts, per-step series and picture come as NumPy arrays.

    import ambrevil
    w = ambrevil.World(randomize_seed=1)
    series = w.run(1000, evaporation=0.05)   # dict of arrays, one per column of the CSV
    print(w.hash(), w.counts())
    w.chemical                               # int32 (rows, columns), read-only

Worlds step without the GIL, so several worlds can run in parallel threads. See help(World).
sweep() runs the runner's sweeps (every combination of several settings' values) on threads or on
a Dask cluster and returns the runner's summary as a pandas DataFrame:

    table = ambrevil.sweep({"evaporation": [0.2, 0.5], "mark": [10, 50]}, 1000, runs=3)

SETTINGS maps each keyword of World, step and run to the rule it is checked by (its type, range,
the words of its error, its default).
"""

from . import _arguments, _sweep
from ._ambrevil import SETTINGS, World, __version__

# A misspelt keyword is refused naming the nearest one, as World's are.
sweep = _arguments.checked(_sweep.sweep)

__all__ = ["SETTINGS", "World", "__version__", "sweep"]
