#!/usr/bin/env bash
# Checks the house style first (scripts/check-style.sh). Sets up and builds
# (scripts/setup.sh), then runs every test. Tests that need a session bus
# start private buses of their own; GUI tests use Qt's
# offscreen platform, end-to-end window tests a private Xvfb. The tests of
# the NNTP bridge run private instances of INN, installed here when missing.
# Every benchmark runs once at tiny sizes (ctest bench_smoke, label bench),
# so that a broken benchmark fails here; it measures nothing.
# Then packages the build and checks the package (scripts/check-package.sh).
#
# Then builds everything once more with AddressSanitizer and UBSan into
# build-asan/ and runs the whole suite again there, and last a round with
# ThreadSanitizer in build-tsan/: the threaded servers, their tests and the
# end-to-end tests that drive them (target threaded_tests, label threads).
# TROVALE_SKIP_SANITIZE=1 leaves both rounds out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check-style.sh
scripts/setup.sh
scripts/install-inn.sh
(cd build && ctest --output-on-failure -j"$(nproc)" "$@")

# The Debian package of this build, checked and run from a temporary root.
scripts/check-package.sh

[ "${TROVALE_SKIP_SANITIZE:-0}" = 1 ] && exit 0
echo "Dieselben Tests mit AddressSanitizer und UBSan (build-asan/):"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVALE_SANITIZE=ON -DTROVALE_WERROR=ON >/dev/null
cmake --build build-asan
(cd build-asan && ctest --output-on-failure -j"$(nproc)" "$@")

echo "Die Server mit Threads und ihre Tests mit ThreadSanitizer (build-tsan/):"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVALE_TSAN=ON -DTROVALE_WERROR=ON >/dev/null
cmake --build build-tsan --target threaded_tests
cd build-tsan
ctest --output-on-failure -j"$(nproc)" -L threads "$@"
