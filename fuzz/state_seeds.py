#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Seeds and a dictionary for the state fuzzer, made from the states in fuzz/seeds/state.

Byte mutations of a few whole states rarely leave a field out and move another at once, so the
seeds already do one of the two: every top-level field left out, moved first and moved last, the
lists in every order, and each field of an agent and each column of the cells left out. The
fuzzer then has to find only the second change. The dictionary holds every key the states use
and values of every JSON type, at and past the edges of the ranges.

    fuzz/state_seeds.py SEEDS_DIR DICTIONARY_FILE
"""
import itertools
import json
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
STATES = HERE / "seeds" / "state"
LISTS = ("origins", "cells", "agents", "pictures")
VALUES = ['true', 'false', 'null', '[]', '{}', '""', '"5"', '[0,0]', '0', '1', '-1', '2', '5',
          '20', '21', '255', '360', '4040', '4041', '65535', '1000000', '2147483646',
          '2147483647', '4294967295', '4294967296', '18446744073709551617', '0.5', '1e400',
          '-0', '"ambrevil-state/1"', '"ambrevil-state/2"']


def reordered(state, keys):
    """State with its top-level fields in the order of keys (fields not named are left out)."""
    return {key: state[key] for key in keys if key in state}


def variants(state):
    keys = list(state)
    for key in keys:
        others = [k for k in keys if k != key]
        yield "without-" + key, reordered(state, others)
        yield "first-" + key, reordered(state, [key] + others)
        yield "last-" + key, reordered(state, others + [key])
    header = [k for k in keys if k not in LISTS]
    present = [k for k in LISTS if k in state]
    for order in itertools.permutations(present):
        yield "lists-" + "-".join(order), reordered(state, header + list(order))
    for field in state["agents"][0]:
        changed = dict(state)
        changed["agents"] = [dict(state["agents"][0])] + state["agents"][1:]
        del changed["agents"][0][field]
        yield "agent-without-" + field, changed
    for column in state["cells"]:
        changed = dict(state)
        changed["cells"] = {k: v for k, v in state["cells"].items() if k != column}
        yield "cells-without-" + column, changed


def keys_of(value, found):
    if isinstance(value, dict):
        for key, inner in value.items():
            found.add(key)
            keys_of(inner, found)
    elif isinstance(value, list):
        for inner in value:
            keys_of(inner, found)


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    seeds = pathlib.Path(sys.argv[1])
    seeds.mkdir(parents=True, exist_ok=True)
    keys = set()
    for path in sorted(STATES.glob("*.json")):
        state = json.loads(path.read_text())
        keys_of(state, keys)
        for name, changed in variants(state):
            text = json.dumps(changed, separators=(",", ":"))
            (seeds / f"{path.stem}-{name}.json").write_text(text)
    entries = [quoted(f'"{key}":') for key in sorted(keys)] + [quoted(v) for v in VALUES]
    pathlib.Path(sys.argv[2]).write_text("\n".join(entries) + "\n")


if __name__ == "__main__":
    main()
