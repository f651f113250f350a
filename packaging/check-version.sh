#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every place the version reaches says the one version of CMake's project(VERSION):
#   packaging/check-version.sh VERSION KIND=PATH...
# Each KIND=PATH is one source of the version, read as its kind says (the list CMake passes is in
# cmake/Packaging.cmake; a new source is one more case below and one more KIND=PATH there):
#   changelog  CHANGELOG.md: its newest release
#   runner     a program whose --version prints "NAME VERSION"
#   python     a folder holding the Python package ambrevil: its __version__, imported with
#              $PYTHON (default python3)
#   metainfo   AppStream metadata: its newest release
#   debian-changelog  a Debian changelog, gzipped or not: its newest entry
#   man        a manual page, gzipped or not: the version in its .TH line
#   cpack      CPackConfig.cmake: the package version CPack writes
#   deb        a Debian package: its Version field and its changelog's newest entry
# Prints one line per source and fails if a source cannot be read or says another version.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 VERSION KIND=PATH..." >&2
  exit 2
fi
expected=$1
shift

# Prints the text of a file, uncompressing it if it is gzipped.
text_of() {
  if gzip -t "$1" 2>/dev/null; then gzip -dc "$1"; else cat "$1"; fi
}
debian_changelog_version() {
  sed -n '1s/^[a-z0-9.+-]* (\([^)]*\)).*/\1/p'
}

# Prints the version SOURCE (KIND=PATH) says, one line per place it holds one.
version_of() {
  local kind=${1%%=*} path=${1#*=}
  [ -e "$path" ] || { echo "no such file: $path" >&2; return 1; }
  case $kind in
  changelog) sed -n 's/^## \[\([0-9.]*\)\] - .*/\1/p' "$path" | head -n 1 ;;
  runner) "$path" --version | sed -n '1s/^[^ ]* //p' ;;
  python)
    PYTHONPATH="$path" "${PYTHON:-python3}" -c 'import ambrevil; print(ambrevil.__version__)' ;;
  metainfo) grep -o '<release [^>]*version="[^"]*"' "$path" | head -n 1 |
    sed 's/.*version="\([^"]*\)"/\1/' ;;
  debian-changelog) text_of "$path" | debian_changelog_version ;;
  man) text_of "$path" | sed -n 's/^\.TH .*"[^" ]* \([0-9][^" ]*\)" "[^"]*"$/\1/p' | head -n 1 ;;
  cpack) sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$path" ;;
  deb)
    dpkg-deb --field "$path" Version
    dpkg-deb --fsys-tarfile "$path" |
      tar -xOf - ./usr/share/doc/ambrevil/changelog.gz | gzip -dc | debian_changelog_version ;;
  *) echo "unknown kind '$kind'" >&2; return 2 ;;
  esac
}

failed=0
for source in "$@"; do
  if ! found=$(version_of "$source") || [ -z "$found" ]; then
    echo "FAIL  $source: no version found" >&2
    failed=1
    continue
  fi
  while IFS= read -r version; do
    if [ "$version" = "$expected" ]; then
      echo "ok    $version  $source"
    else
      echo "FAIL  $version  $source (expected $expected)" >&2
      failed=1
    fi
  done <<<"$found"
done
exit "$failed"
