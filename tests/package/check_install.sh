#!/usr/bin/env bash
# Installs a build into a throw-away prefix with `cmake --install` and checks the desktop
# integration there: a valid desktop entry that opens containers and takes the files it
# is given, and a MIME type that knows a container by its contents, whatever its name.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$root/usr" >/dev/null
share=$root/usr/share
entry=$share/applications/ostrivan.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate"
grep -qx 'Exec=ostrivan %F' "$entry" || fail "Exec line"
grep -qx 'MimeType=application/x-ostrivan;' "$entry" || fail "MimeType line"
[[ -f $share/mime/packages/ostrivan.xml ]] || fail "no MIME package file"
# The install itself brought the MIME database and the applications' cache up to date.
grep -q '^application/x-ostrivan:\*\.enc$' "$share/mime/globs" || fail "MIME database not updated"
grep -q '^application/x-ostrivan=ostrivan.desktop;' "$share/applications/mimeinfo.cache" \
    || fail "applications' cache not updated"

# Files as a file manager meets them: a real container, the same bytes under another
# name, and a plain file that only has the container's suffix.
files=$root/files
mkdir "$files"
printf 'quarterly figures\n' > "$files/report.txt"
OSTRIVAN_PASSWORD=pw "$build/ostrivan" --cli "$files/report.txt" >/dev/null
cp "$files/report.txt.enc" "$files/renamed.bin"
printf 'just some text\n' > "$files/x.enc"

# Only the installed prefix and the system's own types; no desktop environment, so
# xdg-mime asks the shared MIME database directly.
export XDG_DATA_HOME=$root/home XDG_DATA_DIRS=$share:/usr/share XDG_CONFIG_HOME=$root/config
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID || true
check_type() {
    local got
    got=$(xdg-mime query filetype "$files/$1")
    [[ $got == "$2" ]] || fail "$1: $got, expected $2"
    echo "$1: $got"
}
check_type report.txt.enc application/x-ostrivan
check_type renamed.bin application/x-ostrivan  # by its magic alone
# A single matching name pattern decides without a look inside, however weak it is: a
# plain file named *.enc opens in the program too, which chooses Encrypt for it by its
# contents. The weak pattern gives way to any other type that claims the suffix.
check_type x.enc application/x-ostrivan
check_type report.txt text/plain
default=$(xdg-mime query default application/x-ostrivan)
[[ $default == ostrivan.desktop ]] || fail "default application: '$default'"
echo "install ok: containers open with $default"
