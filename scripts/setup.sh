#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need
# (only those missing), then configures and builds into build/: the given
# targets, or everything.
#
#   scripts/setup.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libgtest-dev googletest libbenchmark-dev libsystemd-dev python3
  dbus dbus-bin dbus-daemon
  libxcb1-dev
  xvfb xauth x11-utils xdotool evilwm openbox icewm desktop-file-utils libglib2.0-bin
)

scripts/install-packages.sh "${packages[@]}"

# With the benchmarks' programs: the tests run every benchmark once at tiny
# sizes (bench_smoke).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVALE_BENCH=ON -DTROVALE_WERROR=ON >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build --target "$@"
else
  cmake --build build
fi
