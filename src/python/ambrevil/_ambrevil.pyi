# SPDX-License-Identifier: MIT
# Types of the compiled module: its class World, what every method and keyword takes, and the
# NumPy arrays it gives with their dtypes. tests/python/test_stubs.py holds them against the
# module itself.
from os import PathLike
from typing import (
    Any,
    Literal,
    Mapping,
    Sequence,
    SupportsFloat,
    SupportsIndex,
    TypedDict,
    overload,
)

import numpy as np
import numpy.typing as npt

__version__: str

class _Setting(TypedDict):
    """A keyword's rule: its type, range (for numbers), the words of its error, its default."""

    type: Literal["int", "decimal", "choice", "flag"]
    min: int | None
    max: int | None
    accepts: str
    default: str
    help: str

SETTINGS: Mapping[str, _Setting]

# A whole number: int or a NumPy integer (True and False are refused at run time).
_Whole = SupportsIndex
# One pixel coordinate, or a stroke of them.
_Pixels = SupportsIndex | Sequence[SupportsIndex] | npt.NDArray[np.integer[Any]]
# A sniffing method's name.
_Method = Literal["hill", "roulette", "none"]
# A file's name, as open() takes it (os.fsencode): bytes need not be UTF-8.
_Path = str | bytes | PathLike[str] | PathLike[bytes]

class _Series(TypedDict):
    """The counts after every step of a run: the columns of ambrevil-sim's --csv."""

    step: npt.NDArray[np.int32]
    searching: npt.NDArray[np.int32]
    carrying: npt.NDArray[np.int32]
    found_resource: npt.NDArray[np.int32]
    returned_home: npt.NDArray[np.int32]
    total_chemical: npt.NDArray[np.int64]
    dark_cells: npt.NDArray[np.int64]

class _Counts(TypedDict):
    """The counts of a world as it stands."""

    step: int
    searching: int
    carrying: int
    total_chemical: int
    dark_cells: int

class _Agents(TypedDict):
    """The agents' fields, one element per agent in creation order."""

    cell_x: npt.NDArray[np.int32]
    cell_y: npt.NDArray[np.int32]
    home_x: npt.NDArray[np.int32]
    home_y: npt.NDArray[np.int32]
    center_x: npt.NDArray[np.int32]
    center_y: npt.NDArray[np.int32]
    pos_x: npt.NDArray[np.int32]
    pos_y: npt.NDArray[np.int32]
    heading: npt.NDArray[np.int32]
    step_x: npt.NDArray[np.int8]
    step_y: npt.NDArray[np.int8]
    searching: npt.NDArray[np.bool_]
    knows_center: npt.NDArray[np.bool_]
    scent_sum: npt.NDArray[np.int32]

class World:
    def __init__(
        self,
        *,
        width: _Whole = 404,
        height: _Whole = 404,
        cell_size: _Whole = 6,
        agents: _Whole = 200,
        plain: bool = False,
        knows_center: bool = False,
        seed: _Whole = 0,
        randomize_seed: _Whole | None = None,
        pictures: bool = False,
        angle: _Whole = 45,
        wiggle: _Whole = 25,
        mark: _Whole = 50,
        evaporation: SupportsFloat | str = 0.5,
        method: _Method | None = None,
        threads: _Whole | None = None,
    ) -> None: ...
    @overload
    def step(
        self,
        steps: _Whole = 1,
        *,
        angle: _Whole | None = None,
        wiggle: _Whole | None = None,
        mark: _Whole | None = None,
        evaporation: SupportsFloat | str | None = None,
        method: _Method | None = None,
        record: Literal[False] = False,
    ) -> None: ...
    @overload
    def step(
        self,
        steps: _Whole = 1,
        *,
        angle: _Whole | None = None,
        wiggle: _Whole | None = None,
        mark: _Whole | None = None,
        evaporation: SupportsFloat | str | None = None,
        method: _Method | None = None,
        record: Literal[True],
    ) -> _Series: ...
    @overload
    def step(
        self,
        steps: _Whole = 1,
        *,
        angle: _Whole | None = None,
        wiggle: _Whole | None = None,
        mark: _Whole | None = None,
        evaporation: SupportsFloat | str | None = None,
        method: _Method | None = None,
        record: bool,
    ) -> _Series | None: ...
    def run(
        self,
        steps: _Whole = 1000,
        *,
        angle: _Whole | None = None,
        wiggle: _Whole | None = None,
        mark: _Whole | None = None,
        evaporation: SupportsFloat | str | None = None,
        method: _Method | None = None,
        record_every: _Whole | None = None,
    ) -> _Series: ...
    def counts(self) -> _Counts: ...
    def hash(self) -> str: ...
    @property
    def chemical(self) -> npt.NDArray[np.int32]: ...
    @chemical.setter
    def chemical(self, values: npt.ArrayLike) -> None: ...
    def set_chemical(self, values: npt.ArrayLike) -> None: ...
    def paint(self, x: _Pixels, y: _Pixels, button: Literal["left", "right"] = "left") -> None: ...
    @property
    def agents(self) -> _Agents: ...
    def picture(self) -> npt.NDArray[np.uint8]: ...
    def save(self, path: _Path) -> None: ...
    @staticmethod
    def load(path: _Path) -> World: ...
    def copy(self) -> World: ...
    @property
    def step_count(self) -> int: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def cell_size(self) -> int: ...
    @property
    def columns(self) -> int: ...
    @property
    def rows(self) -> int: ...
    @property
    def plain(self) -> bool: ...
    @property
    def agent_count(self) -> int: ...
    @property
    def pictures(self) -> bool: ...
    @property
    def threads(self) -> int | None: ...
    @threads.setter
    def threads(self, value: _Whole | None) -> None: ...
    @property
    def seed(self) -> int | None: ...
    @property
    def randomize_seed(self) -> int | None: ...
    @property
    def origins(self) -> npt.NDArray[np.int32]: ...
    @property
    def angle(self) -> int: ...
    @angle.setter
    def angle(self, value: _Whole) -> None: ...
    @property
    def wiggle(self) -> int: ...
    @wiggle.setter
    def wiggle(self, value: _Whole) -> None: ...
    @property
    def mark(self) -> int: ...
    @mark.setter
    def mark(self, value: _Whole) -> None: ...
    @property
    def evaporation(self) -> float: ...
    @evaporation.setter
    def evaporation(self, value: SupportsFloat | str) -> None: ...
    @property
    def method(self) -> _Method: ...
    @method.setter
    def method(self, value: _Method | None) -> None: ...
    def _repr_png_(self) -> bytes | None: ...
    def __getstate__(self) -> tuple[bytes, int | None, int | None]: ...
    def __setstate__(self, state: tuple[bytes, int | None, int | None]) -> None: ...

# The two halves of ambrevil.sweep: a sweep's job (its plan, record and summary) and one of its
# worlds (its figures, and its series when record_every is given).
_SweepValue = SupportsIndex | SupportsFloat | str | bool

class _Sweep:
    def __init__(
        self,
        values: Mapping[str, Sequence[_SweepValue] | _SweepValue],
        steps: _Whole,
        runs: _Whole,
        randomize_seed: _Whole,
        record_every: _Whole | None,
        jobs: _Whole | None,
        summary: _Path | None,
        continue_: bool,
        local: bool,
        threads: _Whole | None = None,
    ) -> None: ...
    @property
    def worlds(self) -> list[int]: ...
    @property
    def settings(self) -> dict[str, list[str]]: ...
    @property
    def kept(self) -> int: ...
    @property
    def complete(self) -> bool: ...
    @property
    def notes(self) -> list[str]: ...
    def add(self, world: int, result: tuple[int, ...]) -> None: ...
    def finish(self) -> str: ...
    def summary_text(self) -> str: ...
    def run_world(
        self, world: int, record: bool
    ) -> tuple[tuple[int, ...], _Series | None] | None: ...
    def stop(self) -> None: ...
    def abandon(self) -> None: ...

def _sweep_world(
    values: Mapping[str, Sequence[_SweepValue] | _SweepValue],
    steps: _Whole,
    runs: _Whole,
    randomize_seed: _Whole,
    world: int,
    record_every: _Whole | None,
    threads: _Whole | None = None,
) -> tuple[tuple[int, ...], _Series | None]: ...
