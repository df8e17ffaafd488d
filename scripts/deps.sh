#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are there.
# As root it installs what is missing; otherwise it prints the one command.
#   scripts/deps.sh             what the program, the simulator and the tests need
#   scripts/deps.sh --runtime   only what the program and the simulator need to
#                               build and run (cmake -DQVX_TESTS=OFF)
# More for the tools that want them: QVX_WITH_FUZZ=1 (clang), QVX_WITH_PACKAGE=1
# (dpkg-dev, lintian), QVX_WITH_BENCH=1 (strace), QVX_WITH_PANDAS=1 (pandas,
# for the test of the activity log's pandas example), QVX_WITH_TIDY=1
# (clang-tidy, for scripts/tidy), QVX_WITH_COVERAGE=1 (gcovr, for
# scripts/coverage).
set -euo pipefail

# libinih-dev: the settings file's reader; libwebsockets-dev (4.1, Debian 12's) and libssl-dev: the
# web panel's server.
runtime=(cmake g++ make pkg-config libncurses-dev libinih-dev libwebsockets-dev libssl-dev)
# Hamlib's rigctl and netcat-openbsd's nc are the network server's real clients in the tests;
# Chromium, its driver and Selenium the web panel's real browser.
tests=(libgtest-dev libvterm-dev libhamlib-utils netcat-openbsd chromium chromium-driver python3-selenium)
case "${1:-}" in
  "") packages=("${runtime[@]}" "${tests[@]}") ;;
  --runtime) packages=("${runtime[@]}") ;;
  -h | --help)
    echo "Usage: scripts/deps.sh [--runtime]"
    sed -n '2,12s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "scripts/deps.sh: unknown option $1 (try --help)" >&2
    exit 2
    ;;
esac
[ "${QVX_WITH_FUZZ:-0}" = 1 ] && packages+=(clang libclang-rt-dev)
[ "${QVX_WITH_PACKAGE:-0}" = 1 ] && packages+=(dpkg-dev lintian)
# The benchmark counts the program's system calls with strace.
[ "${QVX_WITH_BENCH:-0}" = 1 ] && packages+=(strace)
[ "${QVX_WITH_PANDAS:-0}" = 1 ] && packages+=(python3-pandas)
[ "${QVX_WITH_TIDY:-0}" = 1 ] && packages+=(clang-tidy)
[ "${QVX_WITH_COVERAGE:-0}" = 1 ] && packages+=(gcovr)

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
