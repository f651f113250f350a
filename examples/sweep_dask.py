# SPDX-License-Identifier: MIT
"""A parameter sweep on Dask: every evaporation rate, each with several worlds, one world per
task, each run on a Dask worker. ambrevil.sweep gathers the results in world order as a pandas
DataFrame and writes the runner's --summary of the same sweep.

    python3 examples/sweep_dask.py                            # a local cluster, one worker a core
    python3 examples/sweep_dask.py --scheduler tcp://head:8786 --out sweep.csv   # a real cluster

On a cluster, every worker needs the module (pip install it into the workers' environment).
The CSV is byte for byte the --summary of ambrevil-sim --evaporation RATE,RATE,... --runs SEEDS
--randomize-seed 1 --steps STEPS: world n takes randomize seed 1 + n. Stopped, the same command
goes on with the worlds not yet completed, as the runner's --continue does.
"""

from __future__ import annotations

import argparse
import logging
import os
import sys
from typing import Any

import ambrevil


def rate_text(text: str) -> str:
    """An evaporation rate as typed, checked as the module checks it (0 .. 1)."""
    try:
        ambrevil.World(agents=1, randomize_seed=0).step(0, evaporation=text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None
    return text


def positive(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"expected a whole number from 1, got '{text}'")
    return value


def parse_arguments(argv: list[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        description="A sweep of evaporation rates x randomize seeds on Dask, written as a CSV.")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running Dask scheduler, such as tcp://head:8786 (default: a "
                             "local cluster on this machine)")
    parser.add_argument("--workers", type=positive, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster (default: one a core)")
    parser.add_argument("--rates", type=rate_text, nargs="+", default=["0.2", "0.5", "0.8"],
                        metavar="RATE", help="evaporation rates, 0 .. 1 (0.2 0.5 0.8)")
    parser.add_argument("--seeds", type=positive, default=3,
                        help="worlds for every rate, with randomize seeds of their own (3)")
    parser.add_argument("--steps", type=positive, default=1000, help="steps per world (1000)")
    parser.add_argument("--out", default="sweep.csv", help="the CSV to write (sweep.csv)")
    parser.add_argument("--timeout", type=positive, default=10, metavar="SECONDS",
                        help="how long to try to reach the scheduler (10)")
    parser.add_argument("--verbose", action="store_true",
                        help="Dask's own messages and the means per rate")
    return parser.parse_args(argv)


def run_sweep(client: Any, args: argparse.Namespace) -> Any:
    """The summary of every world, in world order; None when one failed (said on stderr)."""
    try:
        return ambrevil.sweep({"evaporation": args.rates}, args.steps, runs=args.seeds,
                              randomize_seed=1, client=client, summary=args.out, continue_=True)
    except ValueError as error:  # refused before any world ran, such as another sweep's record
        print(f"{os.path.basename(sys.argv[0])}: {error}", file=sys.stderr)
        return None
    except Exception as error:  # a worker's failure, such as a missing module there
        print(f"{os.path.basename(sys.argv[0])}: a world failed on its worker: "
              f"{type(error).__name__}: {error}", file=sys.stderr)
        return None


def main(argv: list[str] | None = None) -> int:
    args = parse_arguments(argv)
    # Imported here, so that --help and bad arguments answer at once.
    from distributed import Client, LocalCluster

    quiet = logging.INFO if args.verbose else logging.ERROR
    logging.getLogger("distributed").setLevel(quiet)
    program = os.path.basename(sys.argv[0])
    # Before any world runs: a folder that is not there would lose the whole sweep.
    folder = os.path.dirname(os.path.abspath(args.out))
    if not os.path.isdir(folder) or not os.access(folder, os.W_OK):
        print(f"{program}: cannot write '{args.out}': the folder '{folder}' does not exist or "
              "is not writable", file=sys.stderr)
        return 2
    cluster = None
    try:
        if args.scheduler:
            client = Client(args.scheduler, timeout=args.timeout)
        else:
            # Port 0: the scheduler's web server takes a free port, so that a second
            # cluster on the machine (8787 taken) starts without a warning.
            cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1,
                                   dashboard_address=":0", silence_logs=quiet)
            client = Client(cluster)
    except (OSError, ValueError, TimeoutError) as error:
        if args.scheduler:
            print(f"{program}: cannot reach the scheduler at '{args.scheduler}': {error}",
                  file=sys.stderr)
        else:
            print(f"{program}: cannot start a local cluster: {error}", file=sys.stderr)
        return 1

    try:
        table = run_sweep(client, args)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    if table is None:
        return 1

    if args.verbose:
        means = table.groupby("evaporation", sort=False)[["carrying", "returned_home_total",
                                                          "dark_cells"]].mean()
        print(means.round(1).to_string())
    print(f"{len(table)} worlds in {args.out}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
