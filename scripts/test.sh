#!/usr/bin/env bash
# Installs what the tests need (Debian 12, as root), builds the native,
# sanitizer and win32 builds, and runs every test: unit tests natively, under
# the sanitizers and under Wine; conformance tests against ffmpeg; the fuzz
# targets for a bounded time each.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libbenchmark-dev pkg-config
  g++-mingw-w64-i686 wine wine32:i386 ffmpeg mpg123 twolame liba52-0.7.4-dev qemu-user
  libavformat-dev libavcodec-dev libavutil-dev libmpg123-dev xvfb imagemagick)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}; run this script as root (sudo $0)." >&2
    exit 1
  fi
  echo "Installing ${missing[*]} ..."
  dpkg --add-architecture i386
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
status=0
summary=()
for preset in native native-asan native-tsan win32; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -- -j"$jobs"
done
for preset in native native-asan native-tsan win32; do
  echo "=== $preset: tests"
  log=build/$preset/ctest.log
  if ctest --preset "$preset" -j"$jobs" 2>&1 | tee "$log"; then :; else status=1; fi
  summary+=("$preset: $(grep -E 'tests passed|tests failed' "$log" | tail -n 1)")
done

echo
echo "=== Summary ($(( $(date +%s) - started )) s)"
printf '%s\n' "${summary[@]}"
# One closing line over every build.
passed=0; failed=0
for preset in native native-asan native-tsan win32; do
  line=$(grep -E '^[0-9]+% tests passed' "build/$preset/ctest.log" | tail -n 1)
  total=$(sed -E 's/.* out of ([0-9]+)/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad)); failed=$((failed + bad))
done
echo "$passed passed, $failed failed"
exit $status
