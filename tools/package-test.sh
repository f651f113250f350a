#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a Release build folder, checks it with lintian (no error, and no
# warning that the package does not override with its reason) and checks its version, installs it
# on this machine with apt-get, checks what it installed (the runner's results, the window
# starting, manual pages, desktop entry, AppStream metadata, bash completion), compares its files
# with `cmake --install`, and removes it again, also when a check fails.
#   tools/package-test.sh [build-dir]     (default: build, the preset release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
package=ambrevil
app_id=org.example.ambrevil

# shellcheck source=tools/lib.sh
source "$root/tools/lib.sh"
fail() {
  echo "package test: $*" >&2
  exit 1
}

# The machine must be left as it was found: refuse to replace or remove an installation that
# this script did not make.
! installed "$package" ||
  fail "$package is installed already; remove it first (apt-get remove $package)"
for program in /usr/bin/ambrevil /usr/bin/ambrevil-sim; do
  [ ! -e "$program" ] || fail "$program exists outside the package; remove it first"
done

"$root/tools/install-deps.sh"
# The completion is checked with bash-completion's helpers too, as an interactive shell has them.
need_packages bash-completion

echo "== Build ($build)"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" --preset release -B "$build" >/dev/null
fi
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
[ "$(cache_value CMAKE_BUILD_TYPE)" = Release ] || fail "$build is not a Release build"
[ "$(cache_value AMBREVIL_SANITIZE)" != ON ] || fail "$build is a sanitizer build"
[ "$(cache_value AMBREVIL_BUILD_UI)" != OFF ] || fail "$build leaves out the window"
# cpack installs from the whole build, so everything is built first.
cmake --build "$build" -j"$(nproc)"

runner="$build/src/cli/ambrevil-sim"
version=$("$runner" --version | awk '{print $2}')
deb="$build/${package}_${version}_$(dpkg --print-architecture).deb"
work=$(mktemp -d)
chmod 755 "$work" # apt reads the package as its own unprivileged user

cleanup() {
  local status=$?
  if installed "$package"; then
    echo "== Removing $package after a failure"
    apt_get remove "$package" >/dev/null || status=1
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

echo "== Package"
rm -f "$build/${package}"_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log" >&2; exit 1; }
[ -f "$deb" ] || fail "cpack made no $deb"
dpkg-deb --field "$deb" Package Version Architecture Maintainer Installed-Size Depends Homepage
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6 libpng16-16 libqt6widgets6 qt6-qpa-plugins fonts-wine; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends misses $library: $depends"
done
"$root/packaging/check-version.sh" "$(cache_value CMAKE_PROJECT_VERSION)" "deb=$deb"

echo "== lintian"
cp "$deb" "$work/"
chmod a+r "$work/$(basename "$deb")" # read by nobody here and by apt's own user below
# Overridden tags are shown with the reason the package's override gives. lintian advises
# against unpacking a package as root, so root runs it as nobody.
lintian_cmd=(lintian --fail-on "error,warning" --display-info --show-overrides)
[ "$(id -u)" != 0 ] || lintian_cmd=(setpriv --reuid=nobody --regid=nogroup --clear-groups
  env HOME="$work" "${lintian_cmd[@]}")
# From the work folder: the caller's may be closed to nobody (a clone made with mktemp -d is).
(cd "$work" && "${lintian_cmd[@]}" "$work/$(basename "$deb")") ||
  fail "lintian found errors or warnings"
echo "lintian: no errors, no warnings"

echo "== Files: package against cmake --install"
dpkg-deb --contents "$deb" | tee "$work/contents.txt"
# Folder entries are left out: the package lists its folders, an install tree only holds them.
grep -v '^d' "$work/contents.txt" | awk '{print $NF}' | sed 's|^\./usr/||' | sort >"$work/package.txt"
cmake --install "$build" --prefix "$work/tree" >/dev/null
(cd "$work/tree" && find . ! -type d | sed 's|^\./||' | sort) >"$work/install.txt"
if ! diff -u "$work/install.txt" "$work/package.txt"; then
  fail "the package and cmake --install hold different files (- install tree, + package)"
fi
echo "same $(wc -l <"$work/package.txt") files in both"
appstreamcli validate-tree --pedantic --no-net "$work/tree"

echo "== Install"
apt_get install "$work/$(basename "$deb")" >/dev/null
installed "$package" || fail "$package is not installed after apt-get install"

echo "== Installed programs"
for args in "--randomize-seed 1 --steps 200" "--runs 3 --randomize-seed 40 --steps 150 --jobs 2"; do
  # shellcheck disable=SC2086 # the options are meant to split
  expected=$("$runner" $args)
  # shellcheck disable=SC2086
  got=$(/usr/bin/ambrevil-sim $args)
  [ "$got" = "$expected" ] || fail "ambrevil-sim $args: installed '$got', built '$expected'"
  echo "ambrevil-sim $args: same as the build's:"
  sed 's/^/  /' <<<"$got"
done
# The window starts from the installed files alone, without a display, and runs until it is
# stopped (it takes no command line and writes no files).
status=0
(cd "$work" && QT_QPA_PLATFORM=offscreen timeout 3 /usr/bin/ambrevil >/dev/null 2>&1) || status=$?
[ "$status" = 124 ] || fail "the installed window did not keep running (exit $status)"
echo "ambrevil: ran until stopped"

echo "== Manual pages, desktop entry, metadata, completion"
for page in ambrevil ambrevil-sim; do
  path=$(man -w "$page") || fail "no manual page for $page"
  [ "$path" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page gave $path"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  echo "man $page: $path"
done
desktop-file-validate "/usr/share/applications/$app_id.desktop"
echo "desktop-file-validate: no errors"
appstreamcli validate --pedantic --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
"$root/packaging/check-completion.sh" /usr/bin/ambrevil-sim \
  /usr/share/bash-completion/completions/ambrevil-sim

echo "== Remove"
apt_get remove "$package" >/dev/null
! installed "$package" || fail "$package is still installed"
for file in /usr/bin/ambrevil /usr/bin/ambrevil-sim "/usr/share/applications/$app_id.desktop"; do
  [ ! -e "$file" ] || fail "$file is left after removing the package"
done
echo "removed; /usr/bin/ambrevil-sim is gone"
echo "package test: passed"
