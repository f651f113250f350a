# SPDX-License-Identifier: MIT
"""A small study with the Python module: how the share of agents carrying the resource home
grows over time for three evaporation rates, over a few seeds, and what the chemical looks like
at the end. Runs as a plain script and writes a PNG:

    PYTHONPATH=build/python /usr/bin/python3 examples/notebook.py docs/notebook.png

(without PYTHONPATH once the module is installed with pip). The worlds run in threads side by
side: a world steps without the GIL. examples/notebook.ipynb tells the same study as a notebook.
"""

from __future__ import annotations

import argparse
from concurrent.futures import ThreadPoolExecutor

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import numpy.typing as npt  # noqa: E402

import ambrevil  # noqa: E402

RATES = (0.2, 0.5, 0.8)


def run_one(rate: float, seed: int,
            steps: int) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.int32]]:
    """The fraction carrying after every step, and the chemical at the end."""
    world = ambrevil.World(randomize_seed=seed)
    series = world.run(steps, evaporation=rate)
    return series["carrying"] / world.agent_count, world.chemical.copy()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", help="the PNG to write")
    parser.add_argument("--steps", type=int, default=1000, help="steps per world (1000)")
    parser.add_argument("--seeds", type=int, default=3, help="randomize seeds 1 .. N (3)")
    args = parser.parse_args()

    seeds = range(1, args.seeds + 1)
    with ThreadPoolExecutor() as pool:
        runs = {(rate, seed): pool.submit(run_one, rate, seed, args.steps)
                for rate in RATES for seed in seeds}
        results = {key: future.result() for key, future in runs.items()}

    figure = plt.figure(figsize=(9, 6.4), layout="constrained")
    top, bottom = figure.subfigures(2, 1, height_ratios=[1.25, 1])
    axes = top.subplots()
    steps = np.arange(1, args.steps + 1)
    for rate, colour in zip(RATES, ("tab:blue", "tab:orange", "tab:green")):
        fractions = np.array([results[rate, seed][0] for seed in seeds])
        axes.fill_between(steps, fractions.min(axis=0), fractions.max(axis=0), color=colour,
                          alpha=0.2, linewidth=0)
        axes.plot(steps, fractions.mean(axis=0), color=colour, label=f"evaporation {rate}")
        print(f"evaporation {rate}: carrying at step {args.steps}: "
              f"{fractions[:, -1].mean():.2f} (mean of {len(seeds)} seeds)")
    axes.set_xlabel("step")
    axes.set_ylabel("fraction of agents carrying")
    axes.set_ylim(0, 1)
    axes.set_xlim(0, args.steps)
    axes.grid(alpha=0.3)
    axes.legend(loc="upper left")
    axes.set_title(f"200 agents, 67 x 67 cells: mean and range over {len(seeds)} seeds")

    maps = bottom.subplots(1, len(RATES))
    # The chemical above the window's display threshold (the setup leaves a little on every
    # cell), on one logarithmic scale for the three maps: trails hold thousands.
    shown = {rate: np.log1p(np.clip(results[rate, seeds[0]][1] - 50, 0, None)) for rate in RATES}
    top_value = max(float(chemical.max()) for chemical in shown.values())
    for ax, rate in zip(maps, RATES):
        ax.imshow(shown[rate], cmap="Greys", vmin=0, vmax=top_value, interpolation="nearest")
        ax.set_title(f"evaporation {rate}", fontsize=10)
        ax.set_xticks([])
        ax.set_yticks([])
    bottom.suptitle(f"chemical above 50 (log scale) at step {args.steps}, seed {seeds[0]}",
                    fontsize=11)
    figure.savefig(args.out, dpi=80)
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
