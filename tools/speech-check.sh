#!/usr/bin/env bash
# What a screen reader says while the window works: starts Xvfb, a session bus, the
# accessibility bus and Orca with its speech logged, then the program BINARY on a folder
# of large files, driven through AT-SPI by tools/speech_check.py. Prints the driver's
# timeline with Orca's speech under each step. Needs the Debian packages xvfb, orca and
# python3-pyatspi, openbox and xdotool. Usage: tools/speech-check.sh BINARY [FILES] [MEGABYTES]
set -euo pipefail
binary=$(realpath "$1")
files=${2:-12}
megabytes=${3:-400}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/data" "$work/config/Aldervane" "$work/home"
for i in $(seq -w 1 "$files"); do truncate -s "${megabytes}M" "$work/data/part-$i.bin"; done
printf '[General]\ndark_mode=true\nrecent_locations=%s\n' "$work/data" \
    > "$work/config/Aldervane/Ostrivan.conf"

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work
chmod 700 "$work"
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp &
sleep 1
export DISPLAY=$display QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 GTK_MODULES=gail:atk-bridge
dbus-run-session -- bash -c '
    set -euo pipefail
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    openbox >/dev/null 2>&1 &
    sleep 1
    gsettings set org.gnome.desktop.a11y.applications screen-reader-enabled true 2>/dev/null || true
    orca --replace --debug-file="'"$work"'/orca.log" >/dev/null 2>&1 &
    sleep 4
    "'"$binary"'" >/dev/null 2>&1 &
    /usr/bin/python3 "'"$here"'/speech_check.py" "'"$work"'/orca.log"
    kill %4 %3 %2 %1 2>/dev/null || true
'
