#!/usr/bin/env bash
# What a screen reader says while the window works: starts Xvfb, a session bus, the
# accessibility bus and Orca with its speech logged, then the program BINARY on a folder
# of large files, driven through AT-SPI and real key presses by tools/speech_check.py.
# Prints the driver's timeline with Orca's speech, and the password field's text-changed
# events, under each step. Needs the Debian packages xvfb, orca, python3-pyatspi, openbox,
# xdotool and speech-dispatcher. Usage: tools/speech-check.sh BINARY [FILES] [MEGABYTES]
set -euo pipefail
binary=$(realpath "$1")
files=${2:-12}
megabytes=${3:-400}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/data" "$work/config/Aldervane" "$work/home" "$work/pyhook"
for i in $(seq -w 1 "$files"); do truncate -s "${megabytes}M" "$work/data/part-$i.bin"; done
printf '[General]\ndark_mode=true\nrecent_locations=%s\n' "$work/data" \
    > "$work/config/Aldervane/Ostrivan.conf"

# Orca opens its debug file block-buffered: line-buffer it so that each step's speech is
# in the log when the driver reads it.
cat > "$work/pyhook/sitecustomize.py" <<'EOF'
import builtins
_open = builtins.open
def _open_line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
    if isinstance(file, str) and file.endswith("orca.log") and "w" in mode:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)
builtins.open = _open_line_buffered
EOF

# Without a sound device speech-dispatcher's default audio output fails, and then it stops
# answering Orca, whose main loop blocks after the first utterance and handles no more
# events. ALSA's null device lets it go on "speaking" into nothing.
mkdir -p "$work/config/speech-dispatcher"
cp -r /etc/speech-dispatcher/. "$work/config/speech-dispatcher/"
echo 'AudioOutputMethod "alsa"' >> "$work/config/speech-dispatcher/speechd.conf"
printf 'pcm.!default { type null }\n' > "$work/home/.asoundrc"

# Orca will not start beside another Orca of the same user, on whatever display, and
# "orca --replace" would kill that one: wait for it rather than end someone else's run.
others=$(ps -u "$(id -u)" -o pid=,stat=,comm= | awk '$3 == "orca" && $2 !~ /Z/ {print $1}')
if [ -n "$others" ]; then
    echo "another Orca runs for this user (pid $(echo $others)); run this once it has ended" >&2
    exit 1
fi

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
    PYTHONPATH="'"$work"'/pyhook" orca --debug-file="'"$work"'/orca.log" >/dev/null 2>&1 &
    sleep 4
    "'"$binary"'" >/dev/null 2>&1 &
    /usr/bin/python3 "'"$here"'/speech_check.py" "'"$work"'/orca.log"
    kill %4 %3 %2 %1 2>/dev/null || true
'
