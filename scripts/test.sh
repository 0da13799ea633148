#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then runs every test. Tests that
# need a session bus start private buses of their own; GUI tests use Qt's
# offscreen platform, end-to-end window tests a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
