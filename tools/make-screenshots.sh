#!/usr/bin/env bash
# Regenerates the screenshots under docs/ from the current build (offscreen, with a
# throw-away settings folder so no real settings are read or written), with the fonts
# the program is installed with, so the window's symbols show as users see them.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run
cmake --build build --target ostrivan_screenshots
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
XDG_CONFIG_HOME=$settings QT_QPA_PLATFORM=offscreen ./build/ostrivan_screenshots docs
