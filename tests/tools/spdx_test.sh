#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks tools/spdx.sh on small files of every kind it writes to: where the license line goes
# (after a #! line, an XML declaration, a doctype, a CSS @charset, a coding line), that --add
# changes nothing a second time and keeps a file's mode, and what --check refuses.
#   tests/tools/spdx_test.sh [path/to/spdx.sh]
set -euo pipefail
spdx=$(realpath "${1:-$(dirname "$0")/../../tools/spdx.sh}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Each case: a file name, its text before and its text after --add ('|' stands for a line end,
# so that a missing last line end can be written).
cases=(
  "a.cpp|#pragma once|" "// SPDX-License-Identifier: MIT|#pragma once|"
  "b.h|" "// SPDX-License-Identifier: MIT|"
  "run|#!/usr/bin/env bash|echo hi|" "#!/usr/bin/env bash|# SPDX-License-Identifier: MIT|echo hi|"
  "only.sh|#!/bin/sh" "#!/bin/sh|# SPDX-License-Identifier: MIT|"
  "c.py|#!/usr/bin/env python3|# -*- coding: utf-8 -*-|x = 1|"
  "#!/usr/bin/env python3|# -*- coding: utf-8 -*-|# SPDX-License-Identifier: MIT|x = 1|"
  "d.py|\"\"\"Doc.\"\"\"|" "# SPDX-License-Identifier: MIT|\"\"\"Doc.\"\"\"|"
  "CMakeLists.txt|project(x)|" "# SPDX-License-Identifier: MIT|project(x)|"
  "e.xml.in|<?xml version=\"1.0\"?>|<a/>|" "<?xml version=\"1.0\"?>|<!-- SPDX-License-Identifier: MIT -->|<a/>|"
  "f.html|<!DOCTYPE html>|<html></html>|" "<!DOCTYPE html>|<!-- SPDX-License-Identifier: MIT -->|<html></html>|"
  "g.css|@charset \"utf-8\";|a {}|" "@charset \"utf-8\";|/* SPDX-License-Identifier: MIT */|a {}|"
  "h.js|'use strict';|" "// SPDX-License-Identifier: MIT|'use strict';|"
  "tool|#!/usr/bin/env node|x();|" "#!/usr/bin/env node|// SPDX-License-Identifier: MIT|x();|"
  "page.1.in|.TH X 1|" ".\\\" SPDX-License-Identifier: MIT|.TH X 1|"
  "i.desktop|[Desktop Entry]|" "# SPDX-License-Identifier: MIT|[Desktop Entry]|"
  "j.sh|#!/bin/sh|# SPDX-License-Identifier: MIT|" "#!/bin/sh|# SPDX-License-Identifier: MIT|"
  "k.json|{}|" "{}|"
  "l.md|# Title|" "# Title|"
)
to_text() { printf '%s' "${1#*|}" | tr '|' '\n'; }
names=()
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  name=${cases[i]%%|*}
  to_text "${cases[i]}" >"$work/$name"
  names+=("$name")
done
chmod 755 "$work/run"

(cd "$work" && "$spdx" --check "${names[@]}" >"$work/before.txt") && fail "--check passed files without the line"
grep -q '^a.cpp: no SPDX-License-Identifier: line' "$work/before.txt" || fail "--check did not name a.cpp"
! grep -q '^j.sh\|^k.json\|^l.md' "$work/before.txt" || fail "--check named a file that needs no line"

(cd "$work" && "$spdx" --add "${names[@]}" >/dev/null) || fail "--add failed"
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  name=${cases[i]%%|*}
  if ! diff -u <(to_text "x|${cases[i + 1]}") "$work/$name" >"$work/diff.txt"; then
    fail "$name after --add:"
    cat "$work/diff.txt" >&2
  fi
done
[ -x "$work/run" ] || fail "--add lost the mode of an executable"
(cd "$work" && "$spdx" --check "${names[@]}") || fail "--check refused what --add wrote"
cp -r "$work" "$work.again"
(cd "$work" && "$spdx" --add "${names[@]}" >/dev/null)
diff -r "$work.again" "$work" >/dev/null || fail "a second --add changed files"
rm -rf "$work.again"

# What --check refuses: another license, a file of an unknown kind; both fail and are named.
printf '// SPDX-License-Identifier: GPL-2.0-only\n' >"$work/other.cpp"
printf 'text\n' >"$work/strange.xyz"
for name in other.cpp strange.xyz; do
  if (cd "$work" && "$spdx" --check "$name" >"$work/out.txt"); then
    fail "--check passed $name"
  fi
  grep -q "^$name: " "$work/out.txt" || fail "--check did not name $name"
done
(cd "$work" && "$spdx" --add other.cpp >/dev/null) && fail "--add passed a file naming another license"
grep -qx '// SPDX-License-Identifier: GPL-2.0-only' "$work/other.cpp" || fail "--add changed other.cpp"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "spdx.sh: every case passed"
