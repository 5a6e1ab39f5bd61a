#!/usr/bin/env bash
# Installs a build into a throw-away prefix with `cmake --install` and checks the desktop
# integration there: a valid desktop entry that opens containers and takes the files it
# is given, a MIME type that knows a container by its contents, whatever its name, and
# the software centres' metadata.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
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

# The software centres' metadata, validated with the installed tree it describes (which
# also finds the desktop entry it launches). The maker's domain, reversed in the id,
# ends in .invalid, which the validator's list of domains lacks; any other note above a
# pedantic one fails.
metainfo=$share/metainfo/invalid.aldervane.ostrivan.metainfo.xml
[[ -f $metainfo ]] || fail "no metainfo file"
appstreamcli validate-tree --no-net --strict --override=cid-maybe-not-rdns=pedantic "$root/usr" ||
    fail "appstreamcli validate-tree"
meta() { xmllint --xpath "$1" "$metainfo"; }
# What it says the package provides is what the install put there.
binary=$(meta 'string(//provides/binary)')
[[ -n $binary && -x $root/usr/bin/$binary ]] || fail "provides a binary not installed: '$binary'"
type=$(meta 'string(//provides/mediatype)')
grep -q "<mime-type type=\"$type\">" "$share/mime/packages/ostrivan.xml" ||
    fail "provides a media type the MIME package lacks: '$type'"
grep -qx "MimeType=$type;" "$entry" || fail "provides a media type the desktop entry lacks"
# The newest release is the program's own version, and its screenshots are the ones in
# docs/, published under that version.
version=$("$build/ostrivan" --cli --version)
version=${version##* }
[[ $(meta 'string(//releases/release[1]/@version)') == "$version" ]] ||
    fail "the newest release is not $version"
screenshots=$(meta '//screenshot/image/text()')
[[ -n $screenshots ]] || fail "no screenshots"
for url in $screenshots; do
    [[ $url == https://*/$version/docs/* ]] || fail "screenshot not of release $version: $url"
    [[ -f $source_dir/docs/${url##*/docs/} ]] || fail "screenshot not in docs/: $url"
done
echo "metainfo ok: release $version, $(wc -w <<<"$screenshots") screenshots"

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
