#!/usr/bin/env bash
# Takes the README's pictures into docs/: the configuration dialog (also with
# its Extras menu open), the group chooser and the progress window of a batch
# run. tools/screenshots builds the program's own dialogs against a sample
# installation and an in-process news server, on Qt's offscreen platform, and
# saves what each widget paints; neither a display nor a real configuration
# is touched.
#
#   scripts/screenshots.sh            builds into build/ (scripts/setup.sh)
#   BUILD_DIR=other scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

# The dialogs are drawn in the toolkit's family, DejaVu Sans on Debian.
scripts/install-packages.sh fonts-dejavu-core fontconfig

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target trovale-screenshots

mkdir -p docs
QT_QPA_PLATFORM=offscreen "$build/bin/trovale-screenshots" docs
