#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that the folders of src/ depend one way only.

    tools/check-layers.py [SRC]

Each folder has a level; a file may include files of its own folder and of lower levels only.
The app layer has two rooms below its own files: app/io (byte plumbing, which knows nothing of
worlds and so stands on base alone) under app/state (the state format) under the rest of app.
The front ends (cli, ui, python, web) share the top level but never include one another. Also
refuses a cycle of includes between files, and an include of a folder that has no level.
Prints one line per fault and exits 1 when there is any, or when SRC holds no file to check."""
import pathlib
import re
import sys

LEVELS = {"base": 0, "world": 1, "agents": 2, "simulation": 3,
          "app/io": 4, "app/state": 5, "app": 6,
          "cli": 7, "ui": 7, "python": 7, "web": 7}
# Folders that may include only the lower folders named, whatever their level.
ONLY = {"app/io": {"base"}}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def room(name):
    """The folder of LEVELS that holds the file or header Name (a path under src/)."""
    parts = name.split("/")
    inner = "/".join(parts[:2])
    return inner if len(parts) > 2 and inner in LEVELS else parts[0]


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    if not src.is_dir():
        print(f"{src}: no such folder")
        return 1
    faults = []
    graph = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        name = path.relative_to(src).as_posix()
        folder = room(name)
        if folder not in LEVELS:
            faults.append(f"{name}: the folder {folder}/ has no level")
            continue
        graph[name] = []
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if "/" not in target:  # beside the file: its own folder
                target = str(pathlib.PurePosixPath(name).parent / target)
            to = room(target)
            if to not in LEVELS:
                continue  # a generated or outside header
            graph[name].append(target)
            if to == folder:
                continue
            if folder in ONLY and to not in ONLY[folder] and LEVELS[to] < LEVELS[folder]:
                faults.append(f"{name}: includes {target}, which {folder}/ may not know")
            elif LEVELS[to] > LEVELS[folder]:
                faults.append(f"{name}: includes {target}, a level above it")
            elif LEVELS[to] == LEVELS[folder]:
                faults.append(f"{name}: includes {target}, another front end")

    # Cycles between files, by depth-first search.
    state = {}
    def visit(node, trail):
        state[node] = "open"
        for nxt in graph.get(node, []):
            if state.get(nxt) == "open":
                cycle = trail[trail.index(nxt):] + [nxt] if nxt in trail else [node, nxt]
                faults.append("include cycle: " + " -> ".join(cycle))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"
    sys.setrecursionlimit(10000)
    for node in graph:
        if node not in state:
            visit(node, [node])

    for fault in faults:
        print(fault)
    if faults:
        return 1
    if not graph:  # a wrong folder, or one that lost its sources: nothing was checked
        print(f"{src}: no .h or .cpp file to check")
        return 1
    print(f"layers: {len(graph)} files, every include one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
