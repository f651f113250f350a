# SPDX-License-Identifier: MIT
"""ambrevil.sweep: the runner's sweeps from Python, on threads or on a Dask cluster.

The worlds, their order, values and seeds, the summary and its record are the runner's own job
(the compiled module's _Sweep and _sweep_world); here its worlds are only spread out and its
tables made into DataFrames."""

from __future__ import annotations

import concurrent.futures
import importlib
import io
import os
import warnings
from collections import abc
from typing import Any, Union, overload

from . import _ambrevil

# A pandas.DataFrame: pandas is optional, and the one Debian ships has no types.
DataFrame = Any
Value = Union[int, float, str, bool]
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# What every world of a sweep is run with: the values as the runner's text, steps, runs and seed.
Arguments = tuple[dict[str, list[str]], int, int, int]


def _run_world(*arguments: Any) -> tuple[tuple[int, ...], Any]:
    """One world on a Dask worker: a function of the package's, which pickles by its name."""
    return _ambrevil._sweep_world(*arguments)


def _require(package: str, purpose: str) -> Any:
    try:
        return importlib.import_module(package)
    except ImportError as error:
        raise ImportError(f"ambrevil.sweep needs the package '{package}' {purpose} "
                          f"(pip install {package}; Debian: python3-{package})",
                          name=package) from error


Values = abc.Mapping[str, Union[abc.Sequence[Value], Value]]


@overload
def sweep(values: Values, steps: int = ..., *, runs: int = ..., randomize_seed: int = ...,
          record_every: None = ..., threads: int | None = ..., jobs: int | None = ...,
          client: Any = ...,
          summary: PathLike | None = ..., continue_: bool = ...) -> DataFrame: ...


@overload
def sweep(values: Values, steps: int = ..., *, runs: int = ..., randomize_seed: int = ...,
          record_every: int, threads: int | None = ..., jobs: int | None = ...,
          client: Any = ...,
          summary: PathLike | None = ..., continue_: bool = ...,
          ) -> tuple[DataFrame, DataFrame]: ...


def sweep(values: Values, steps: int = 1000, *, runs: int = 1, randomize_seed: int = 0,
          record_every: int | None = None, threads: int | None = None,
          jobs: int | None = None, client: Any = None,
          summary: PathLike | None = None, continue_: bool = False,
          ) -> Union[DataFrame, tuple[DataFrame, DataFrame]]:
    """Runs every combination of the settings' values, each `runs` times, as ambrevil-sim does
    with the same lists, --runs, --randomize-seed and --steps, and returns its --summary as a
    pandas.DataFrame: one row per world in world order (its number, its repetition, the value of
    every setting given, its seeds, the final counts, the event totals, the hash and the sweep's
    identity).

      values          a mapping from setting (width, height, cell_size, agents, plain,
                      knows_center, angle, wiggle, mark, evaporation, method) to its values: a
                      value, a sequence of numbers, strs (a str item may be a range
                      'from:to:step') or, for a flag, True/False; or a str written as for the
                      runner ('0.1:0.5:0.2')
      runs            worlds per combination; world n takes randomize seed randomize_seed + n
      record_every    also return the series of every world, the rows of every K-th step and
                      of the last (as --csv-every K), as a second, long-form DataFrame with the
                      columns world, run, the settings given, step, searching, ...: the result
                      is then a tuple (summary, series)
      threads         threads stepping each world (default: one while several worlds run at
                      once, else as fits its size); the results are the same on any number
      jobs            threads (default: one a core); the worlds step without the GIL
      client          a distributed.Client: one task per world on its cluster instead, the
                      results gathered in world order (every worker needs ambrevil)
      summary         also write the summary to this file, byte for byte the runner's with
                      --summary, and keep beside it (FILE.progress) the record of the worlds
                      completed, from which a stopped sweep goes on
      continue_       go on with the stopped sweep recorded beside `summary` (as the runner's
                      --continue): the worlds it completed are kept, the others run; a sweep
                      completed before is returned as its summary holds it

    ValueError or TypeError name the keyword and the place of a value at fault.
    """
    pd = _require("pandas", "for its tables")
    job = _ambrevil._Sweep(values, steps, runs, randomize_seed, record_every, jobs, summary,
                           continue_, client is None, threads)
    for note in job.notes:
        warnings.warn(f"ambrevil.sweep: {note}", RuntimeWarning, stacklevel=2)
    if record_every is not None and job.kept:
        job.abandon()
        raise ValueError(f"continue_: {job.kept} worlds of the sweep were completed before, "
                         "and their series were not kept; continue without record_every, or "
                         "remove the record to run them all again")
    # The checked values as the runner's text: the same worlds anywhere, and they pickle.
    settings = job.settings
    arguments: Arguments = (settings, steps, runs, randomize_seed)
    series: dict[int, Any] = {}

    def keep(world: int, result: tuple[tuple[int, ...], Any]) -> None:
        job.add(world, result[0])
        series[world] = result[1]

    try:
        if client is not None:
            # A cluster's workers run several worlds at once.
            _run_on_cluster(client, job.worlds, arguments, record_every, keep, threads or 1)
        else:
            _run_on_threads(job, jobs, record_every is not None, keep)
        text = job.finish()
    except BaseException:
        job.abandon()
        raise

    # Read as the runner's summary file reads: the hash stays 16 hex digits.
    table = _with_every_setting(pd, pd.read_csv(io.StringIO(text),
                                                dtype={"hash": str, "sweep_id": str}),
                                settings)
    if record_every is None:
        return table
    return table, _long_series(pd, table, settings, series)


def _run_on_threads(job: Any, jobs: int | None, record: bool, keep: Any) -> None:
    worlds = job.worlds
    pool = concurrent.futures.ThreadPoolExecutor(
        max_workers=min(jobs or os.cpu_count() or 1, max(len(worlds), 1)))
    pending = {pool.submit(job.run_world, world, record): world for world in worlds}
    kept = set()
    try:
        for future in concurrent.futures.as_completed(pending):
            keep(pending[future], future.result())
            kept.add(pending[future])
    except BaseException:
        # A failed world or Ctrl-C: the worlds still running stop between two steps, those not
        # yet started are left out; those that completed meanwhile are recorded, so that a
        # continued sweep keeps them.
        job.stop()
        pool.shutdown(wait=True, cancel_futures=True)
        for future, world in pending.items():
            if world not in kept and future.done() and not future.cancelled() \
                    and future.exception() is None and future.result() is not None:
                keep(world, future.result())
        raise
    finally:
        pool.shutdown(wait=True, cancel_futures=True)


def _run_on_cluster(client: Any, worlds: list[int], arguments: Arguments,
                    record_every: int | None, keep: Any, threads: int) -> None:
    distributed = _require("distributed", "to run on a Dask cluster")
    futures = {client.submit(_run_world, *arguments, world, record_every, threads,
                             pure=False): world
               for world in worlds}
    try:
        for future in distributed.as_completed(list(futures)):
            keep(futures[future], future.result())
    finally:
        client.cancel(list(futures))


def _with_every_setting(pd: Any, table: DataFrame, settings: dict[str, list[str]]) -> DataFrame:
    """The summary with the world column and a column for every setting given, in the table's
    order, whether the sweep varies it or not."""
    if "world" not in table.columns:
        table.insert(0, "world", table["run"])
    place = 2
    for name, texts in settings.items():
        if name not in table.columns:
            # Read as a column of the runner's would be: the same type for one value or many.
            column = pd.read_csv(io.StringIO(name + "\n" + (texts[0] + "\n") * len(table)))
            table.insert(place, name, column[name].to_numpy() if len(table) else [])
        place += 1
    return table


def _long_series(pd: Any, table: DataFrame, settings: dict[str, list[str]],
                 series: dict[int, Any]) -> DataFrame:
    """Every world's series in one table: world, run and the settings' values on every row."""
    leading = ["world", "run", *settings]
    frames = []
    for row in table.itertuples(index=False):
        frame = pd.DataFrame(series[row.world])
        for place, name in enumerate(leading):
            frame.insert(place, name, getattr(row, name))
        frames.append(frame)
    return pd.concat(frames, ignore_index=True)
