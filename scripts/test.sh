#!/usr/bin/env bash
# Installs what the tests need (Debian 12; as root, or with sudo for the
# install step alone), builds the native, native Release (-O3, as users
# build it), sanitizer and win32 builds, and runs every test: unit tests
# natively, under the sanitizers and under Wine; conformance tests against
# ffmpeg; the fuzz targets for a bounded time each. The Release build is
# built, not tested: it shares its code with the native one.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libbenchmark-dev pkg-config
  g++-mingw-w64-i686 wine wine32:i386 ffmpeg mpg123 twolame liba52-0.7.4-dev qemu-user
  libavformat-dev libavcodec-dev libavutil-dev libmpg123-dev lame)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # Only the install needs root: as root it runs as it is, else through sudo.
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing packages: ${missing[*]}; install them as root, or install sudo, and run $0 again." >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing ${missing[*]} ..."
  "${sudo[@]}" dpkg --add-architecture i386
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=${BRELLAN_JOBS:-$(nproc)}
status=0
summary=()
for preset in native native-release native-asan win32; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -- -j"$jobs"
done
tested=(native native-asan win32)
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
