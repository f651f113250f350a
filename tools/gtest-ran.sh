#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails unless a GoogleTest log says that at least one test ran: a filter that matches nothing, or
# a test program that lost its tests, otherwise passes quietly.
#   tools/gtest-ran.sh LOG WHAT     (WHAT names the tests in the message)
set -euo pipefail
log=$1
what=$2
ran=$(sed -n 's/^\[==========\] \([0-9][0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log" | tail -n 1)
if [ -z "$ran" ] || [ "$ran" = 0 ]; then
  echo "gtest-ran.sh: no test of $what ran (${ran:-no summary line}); check the filter" >&2
  exit 1
fi
echo "$what: $ran tests ran"
