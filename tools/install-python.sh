#!/usr/bin/env bash
# Installs the Python module `ambrevil` for Debian's python3 (/usr/bin/python3): the packages it
# needs, a Release build of it in a temporary folder, and the package where python3 finds locally
# installed modules (/usr/local/lib/python3.X/dist-packages). `--remove` takes it away again.
#   sudo tools/install-python.sh [--remove]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)

if [ "${1:-}" = --remove ]; then
  folder=$("$python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')/ambrevil
  # Only a folder this script installed: the package file and the compiled module.
  if [ -f "$folder/__init__.py" ] && compgen -G "$folder/_ambrevil.*.so" >/dev/null; then
    "${sudo_cmd[@]}" rm -rf "$folder"
    echo "removed $folder"
  else
    echo "ambrevil is not installed in ${folder%/ambrevil}" >&2
  fi
  exit 0
fi

"$root/tools/install-deps.sh" --python
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DAMBREVIL_BUILD_PYTHON=ON \
  -DPython3_EXECUTABLE="$python" -DAMBREVIL_BUILD_TESTS=OFF -DAMBREVIL_BUILD_UI=OFF \
  -DAMBREVIL_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
grep 'Ambrevil: Python module' "$build/configure.log"
cmake --build "$build" -j"$(nproc)" --target ambrevil_python
"${sudo_cmd[@]}" cmake --install "$build" --component python --prefix /usr/local
# From elsewhere than the clone, so that the installed package is the one imported.
(cd / && "$python" -c 'import ambrevil
print("ambrevil", ambrevil.__version__, "for", __import__("sys").executable, "in",
      ambrevil.__path__[0])')
