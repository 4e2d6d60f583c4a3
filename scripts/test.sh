#!/usr/bin/env bash
# Installs what the tests need (Debian 12; as root, or with sudo for the
# install step alone), builds the native, native Release (-O3, as users
# build it), sanitizer, win32 and win64 builds, and runs every test: unit
# tests natively, under the sanitizers and under 32- and 64-bit Wine (the
# win64 tests also register the win32 build's DLL beside their own, so that
# build comes first); conformance tests against
# ffmpeg; the fuzz targets for a bounded time each. The Release build is
# built, not tested: it shares its code with the native one.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libbenchmark-dev pkg-config
  g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 ffmpeg mpg123 twolame liba52-0.7.4-dev qemu-user
  libavformat-dev libavcodec-dev libavutil-dev libmpg123-dev lame xvfb imagemagick)
scripts/install-packages.sh "${packages[@]}"

jobs=${BRELLAN_JOBS:-$(nproc)}
status=0
summary=()
for preset in native native-release native-asan native-tsan win32 win64; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null || status=1
  # A build that fails still lets the others build and test; its missing
  # ctest summary then counts as a failure in the closing tally.
  cmake --build --preset "$preset" -- -j"$jobs" || status=1
done
tested=(native native-asan native-tsan win32 win64)
# The side-by-side test of win64 fails, rather than skips, without win32's DLL.
export BRELLAN_REQUIRE_WIN32_BUILD=1
for preset in "${tested[@]}"; do
  echo "=== $preset: tests"
  log=build/$preset/ctest.log
  if ctest --preset "$preset" -j"$jobs" 2>&1 | tee "$log"; then :; else status=1; fi
  summary+=("$preset: $(grep -E 'tests passed|tests failed' "$log" | tail -n 1 || true)")
done

echo
echo "=== Summary ($(( $(date +%s) - started )) s)"
printf '%s\n' "${summary[@]}"
# One closing line over the tested builds.
logs=()
for preset in "${tested[@]}"; do logs+=("build/$preset/ctest.log"); done
scripts/ctest-tally.sh "${logs[@]}" || status=1
exit $status
