#!/usr/bin/env bash
# Regenerates the screenshots under docs/ from the current build (offscreen, with a
# throw-away settings folder so no real settings are read or written), with the fonts
# the program is installed with, so the window's symbols show as users see them. Besides
# the usual set, the window as it opens on a 1600x1000 screen at twice the scale and on
# a 640x480 one.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run
cmake --build build --target ostrivan_screenshots
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
export XDG_CONFIG_HOME=$settings
QT_QPA_PLATFORM=offscreen ./build/ostrivan_screenshots docs

# A screen of the given size in pixels for the offscreen platform.
screen() {
    printf '{"screens": [{"name": "screen", "x": 0, "y": 0, "width": %d, "height": %d,
             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}\n' "$1" "$2" \
        > "$settings/screen-$1x$2.json"
    echo "offscreen:configfile=$settings/screen-$1x$2.json"
}
QT_QPA_PLATFORM=$(screen 1600 1000) QT_SCALE_FACTOR=2 \
    ./build/ostrivan_screenshots docs window-1600x1000-scale2.png
QT_QPA_PLATFORM=$(screen 640 480) ./build/ostrivan_screenshots docs window-640x480.png
