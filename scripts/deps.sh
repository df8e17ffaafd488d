#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are there.
# As root it installs what is missing; otherwise it prints the one command.
set -euo pipefail

# Hamlib's rigctl and netcat-openbsd's nc are the network server's real clients in the tests.
packages=(cmake g++ make pkg-config libncurses-dev libgtest-dev libvterm-dev libhamlib-utils netcat-openbsd)
[ "${QVX_WITH_FUZZ:-0}" = 1 ] && packages+=(clang libclang-rt-dev)
[ "${QVX_WITH_PACKAGE:-0}" = 1 ] && packages+=(dpkg-dev lintian)
# The benchmark counts the program's system calls with strace.
[ "${QVX_WITH_BENCH:-0}" = 1 ] && packages+=(strace)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
else
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
