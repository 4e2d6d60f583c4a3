#!/usr/bin/env bash
# scripts/install-packages.sh with stand-ins for id, dpkg-query, dpkg,
# apt-get and sudo on PATH: as root the install runs without sudo (a
# minimal Debian has none), as a user through sudo, and a user without sudo
# is told what to install. Nothing is installed.
set -u
script="$1/scripts/install-packages.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin" "$dir/nosudo"
stub() {  # name body
  printf '#!/bin/bash\n%s\n' "$2" >"$dir/bin/$1"
  chmod +x "$dir/bin/$1"
}
stub id 'echo "$FAKE_UID"'
stub dpkg-query '[ "$3" = present ] && printf "install ok installed"; exit 0'
stub dpkg 'echo "dpkg $*" >>"$LOG"'
stub apt-get 'echo "apt-get $*" >>"$LOG"'
stub sudo 'echo "sudo $1" >>"$LOG"; "$@"'
for tool in id dpkg-query dpkg apt-get; do ln -s "$dir/bin/$tool" "$dir/nosudo/$tool"; done
# /usr/bin may hold a real sudo: the PATH's tail holds only what the script
# needs besides the stand-ins.
base=$(mktemp -d "$dir/base.XXXX")
for tool in bash sh env grep cat; do ln -s "$(command -v $tool)" "$base/$tool"; done
fail=0
run() {  # uid path-dir -> status; the log in $dir/log
  : >"$dir/log"
  FAKE_UID=$1 LOG="$dir/log" PATH="$2:$base" "$script" present missing1 missing2 >"$dir/out" 2>&1
}
expect() {  # what condition
  if ! eval "$2"; then echo "FAILED: $1"; cat "$dir/out" "$dir/log"; fail=1; fi
}
run 0 "$dir/nosudo"; status=$?
expect "root without sudo installs" '[ $status -eq 0 ] && grep -q "^apt-get install .* missing1 missing2$" "$dir/log" && ! grep -q sudo "$dir/log"'
expect "the installed packages are left out" '! grep -q " present" "$dir/log"'
run 1000 "$dir/bin"; status=$?
expect "a user installs through sudo" '[ $status -eq 0 ] && grep -q "^sudo env" "$dir/log" && grep -q "^sudo apt-get" "$dir/log" && grep -q "^apt-get install .* missing1 missing2$" "$dir/log"'
run 1000 "$dir/nosudo"; status=$?
expect "a user without sudo is told" '[ $status -eq 1 ] && grep -q "Missing packages: missing1 missing2" "$dir/out" && [ ! -s "$dir/log" ]'
: >"$dir/log"
FAKE_UID=1000 LOG="$dir/log" PATH="$dir/nosudo:$base" "$script" present >"$dir/out" 2>&1; status=$?
expect "nothing missing needs nothing" '[ $status -eq 0 ] && [ ! -s "$dir/log" ]'
exit $fail
