#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing. Only this
# step needs root: as root it runs apt-get itself, as another user through
# sudo, and without sudo it says what to install.
#   scripts/install-packages.sh PACKAGE...
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing packages: ${missing[*]}; install them as root, or install sudo, and run this again." >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing ${missing[*]} ..."
"${sudo[@]}" dpkg --add-architecture i386
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
