# SPDX-License-Identifier: MIT
"""Runs unittest test names (modules, classes or tests, as `python -m unittest` takes them) and
fails unless every test ran and passed: a name that holds no test, and a test that skipped itself
because a package (pandas, Dask, mypy) or a setting (AMBREVIL_SIM) is missing, fail as well, since
each would pass while checking nothing. A local run without those packages may let skips pass by
asking for it: AMBREVIL_PYTHON_ALLOW_SKIPS=1.

    python3 run_tests.py NAME..."""

import os
import sys
import unittest


def main(names):
    suite = unittest.defaultTestLoader.loadTestsFromNames(names)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun == 0:
        print(f"run_tests.py: {' '.join(names)} ran no test", file=sys.stderr)
        return 1
    if result.skipped and os.environ.get("AMBREVIL_PYTHON_ALLOW_SKIPS") != "1":
        for test, reason in result.skipped:
            print(f"run_tests.py: skipped {test.id()}: {reason}", file=sys.stderr)
        print(f"run_tests.py: {len(result.skipped)} of {result.testsRun} tests skipped; install "
              "what they need (tools/install-deps.sh), or let them skip with "
              "AMBREVIL_PYTHON_ALLOW_SKIPS=1", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
