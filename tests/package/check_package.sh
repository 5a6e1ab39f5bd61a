#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks its control data and files.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/ostrivan_*.deb)
fail() { echo "FAIL: $*"; exit 1; }

[[ $(dpkg-deb -f "$deb" Package) == ostrivan ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == 2.0.0 ]] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libssl3 zlib1g qt6-qpa-plugins \
           fonts-noto-color-emoji; do
    grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/ostrivan ./usr/share/applications/ostrivan.desktop \
         ./usr/share/icons/hicolor/scalable/apps/ostrivan.svg; do
    grep -qx "$f" <<<"$files" || fail "missing $f"
done
dpkg-deb -x "$deb" "$out/root"
grep -qx 'Exec=ostrivan' "$out/root/usr/share/applications/ostrivan.desktop" || fail "Exec line"
grep -qx 'Categories=Utility;Security;' "$out/root/usr/share/applications/ostrivan.desktop" \
    || fail "Categories line"
echo "package ok: $(basename "$deb")"
echo "Depends: $depends"
