# SPDX-License-Identifier: MIT
"""ambrevil.sweep: the runner's sweeps from Python, on threads or on a Dask cluster.

The worlds, their order, values and seeds, and the summary's columns are the runner's own (the
compiled module's _sweep_plan and _sweep_world); here they are only spread out and made into
tables."""

from __future__ import annotations

import importlib
import io
import os
from collections import abc
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Union, overload

from . import _ambrevil

# A pandas.DataFrame: pandas is optional, and the one Debian ships has no types.
DataFrame = Any
Value = Union[int, float, str, bool]


def _run_world(*arguments: Any) -> tuple[str, Any]:
    """One world on a Dask worker: a function of the package's, which pickles by its name."""
    return _ambrevil._sweep_world(*arguments)


def _require(package: str, purpose: str) -> Any:
    try:
        return importlib.import_module(package)
    except ImportError as error:
        raise ImportError(f"ambrevil.sweep needs the package '{package}' {purpose} "
                          f"(pip install {package}; Debian: python3-{package})",
                          name=package) from error


Values = abc.Mapping[str, Union[abc.Sequence[Value], str]]


@overload
def sweep(values: Values, steps: int = ..., *, runs: int = ..., randomize_seed: int = ...,
          record_every: None = ..., jobs: int | None = ..., client: Any = ...,
          ) -> DataFrame: ...


@overload
def sweep(values: Values, steps: int = ..., *, runs: int = ..., randomize_seed: int = ...,
          record_every: int, jobs: int | None = ..., client: Any = ...,
          ) -> tuple[DataFrame, DataFrame]: ...


def sweep(values: Values, steps: int = 1000, *, runs: int = 1, randomize_seed: int = 0,
          record_every: int | None = None, jobs: int | None = None, client: Any = None,
          ) -> Union[DataFrame, tuple[DataFrame, DataFrame]]:
    """Runs every combination of the settings' values, each `runs` times, as ambrevil-sim does
    with the same lists, --runs, --randomize-seed and --steps, and returns its --summary as a
    pandas.DataFrame: one row per world in world order (its number, its repetition, the values it
    varies, its seeds, the final counts, the event totals and the hash).

      values          a mapping from setting (width, height, cell_size, agents, plain,
                      knows_center, angle, wiggle, mark, evaporation, method) to its values: a
                      sequence of numbers, strs (a str item may be a range 'from:to:step') or,
                      for a flag, True/False; or a str written as for the runner ('0.1:0.5:0.2')
      runs            worlds per combination; world n takes randomize seed randomize_seed + n
      record_every    also return the series of every world, the rows of every K-th step and
                      of the last (as --csv-every K), as a second, long-form DataFrame with the
                      columns world, step, searching, ...: the result is then a tuple
                      (summary, series)
      jobs            threads (default: one a core); the worlds step without the GIL
      client          a distributed.Client: one task per world on its cluster instead, the
                      results gathered in world order (every worker needs ambrevil)

    ValueError or TypeError name the keyword and the place of a value at fault.
    """
    pd = _require("pandas", "for its tables")
    header, worlds, settings = _ambrevil._sweep_plan(values, steps, runs, randomize_seed,
                                                     record_every, jobs)
    # The checked values as the runner's text: the same worlds anywhere, and they pickle.
    arguments = (settings, steps, runs, randomize_seed)
    results: list[tuple[str, Any]]
    if client is not None:
        _require("distributed", "to run on a Dask cluster")
        futures = [client.submit(_run_world, *arguments, world, record_every, pure=False)
                   for world in range(worlds)]
        try:
            results = client.gather(futures)
        finally:
            client.cancel(futures)
    else:
        pool = ThreadPoolExecutor(max_workers=min(jobs or os.cpu_count() or 1, max(worlds, 1)))
        try:
            pending = [pool.submit(_ambrevil._sweep_world, *arguments, world, record_every)
                       for world in range(worlds)]
            results = [future.result() for future in pending]
        finally:
            # A failed world or Ctrl-C: the worlds not yet started are left out, the running
            # ones end their steps.
            pool.shutdown(wait=True, cancel_futures=True)

    # Read as the runner's summary file reads: the hash stays 16 hex digits.
    summary = pd.read_csv(io.StringIO(header + "".join(row for row, _ in results)),
                          dtype={"hash": str})
    if record_every is None:
        return summary
    frames = []
    for world, (_, series) in enumerate(results):
        frame = pd.DataFrame(series)
        frame.insert(0, "world", world)
        frames.append(frame)
    return summary, pd.concat(frames, ignore_index=True)
