#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package as its users get it. From a clone of this repository (its committed state):
# `pip install --no-build-isolation` into a fresh virtual environment that sees Debian's packages,
# then, from outside the tree, the installed module against the runner, its stubs against the
# module, mypy on the examples, the notebook executed, and the Dask sweep on a local cluster of
# two workers; last, `pip uninstall` must leave the environment as it was.
#   tools/python-test.sh [build-dir]      (the runner of build-dir, default build, is the reference)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
sim=$build/src/cli/ambrevil-sim
[ -x "$sim" ] || { echo "python-test.sh: no runner at $sim (build it first)" >&2; exit 2; }
"$root/tools/install-deps.sh" --python
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$SECONDS
step() { echo "-- $1 ($((SECONDS - started)) s)"; }

step "clone and virtual environment"
git clone --quiet "$root" "$work/clone"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
python=$work/venv/bin/python
(cd "$work/venv" && find . | sort) >"$work/before.txt"

step "pip install --no-build-isolation (the module built by CMake)"
# --no-index: everything comes from Debian's packages; nothing is downloaded.
CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) "$python" -m pip install --no-index --no-build-isolation \
  "$work/clone" >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; exit 1; }

step "the installed package: runner's hashes, stubs, mypy, notebook, Dask sweep"
# From an empty folder, so that nothing of the tree is imported by accident; the tests
# themselves come from the clone.
mkdir "$work/run"
# run_tests.py fails when no test ran or one skipped itself.
(cd "$work/run" && env -u PYTHONPATH PYTHONDONTWRITEBYTECODE=1 \
  PYTHONPATH="$work/clone/tests/python" AMBREVIL_SIM="$sim" AMBREVIL_SOURCE="$work/clone" \
  "$python" "$work/clone/tests/python/run_tests.py" test_examples test_stubs)

step "pip uninstall leaves nothing behind"
"$python" -m pip uninstall --yes ambrevil >/dev/null
(cd "$work/venv" && find . | sort) >"$work/after.txt"
if ! diff "$work/before.txt" "$work/after.txt"; then
  echo "python-test.sh: pip uninstall left the files above" >&2
  exit 1
fi
step "done"
