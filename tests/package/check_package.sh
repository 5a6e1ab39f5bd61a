#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks its control data and files;
# with --lint also lintian (no error or warning) and the binary's hardening.
# Usage: check_package.sh BUILD_DIR [--lint]
set -euo pipefail
build=$1
lint=${2:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/ostrivan_*.deb)
fail() { echo "FAIL: $*"; exit 1; }

[[ $(dpkg-deb -f "$deb" Package) == ostrivan ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == 2.0.0 ]] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libqt6dbus6 libssl3 zlib1g libzxcvbn0 qt6-qpa-plugins \
           fonts-noto-color-emoji; do
    grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/ostrivan ./usr/share/applications/ostrivan.desktop \
         ./usr/share/icons/hicolor/scalable/apps/ostrivan.svg ./usr/share/mime/packages/ostrivan.xml \
         ./usr/share/man/man1/ostrivan.1.gz ./usr/share/metainfo/invalid.aldervane.ostrivan.metainfo.xml \
         ./usr/share/bash-completion/completions/ostrivan ./usr/share/zsh/vendor-completions/_ostrivan \
         ./usr/share/fish/vendor_completions.d/ostrivan.fish \
         ./usr/share/doc/ostrivan/copyright ./usr/share/doc/ostrivan/changelog.gz; do
    grep -qx "$f" <<<"$files" || fail "missing $f"
done
dpkg-deb -x "$deb" "$out/root"
grep -qx 'Exec=ostrivan %F' "$out/root/usr/share/applications/ostrivan.desktop" || fail "Exec line"
# Staged for the package, nothing of the MIME database or the applications' cache itself:
# the system's triggers build those.
grep -E '^\./usr/share/(mime/[^p]|applications/mimeinfo)' <<<"$files" && fail "generated caches packaged"
grep -qx 'Categories=Utility;Security;' "$out/root/usr/share/applications/ostrivan.desktop" \
    || fail "Categories line"
echo "package ok: $(basename "$deb")"
echo "Depends: $depends"
[[ $lint == --lint ]] || exit 0

# Errors and warnings fail; information tags are printed.
report=$(lintian --info "$deb" 2>&1 | grep -v 'running with root privileges' || true)
echo "${report:-lintian: no tags}"
grep -qE '^[EW]: ' <<<"$report" && fail "lintian reports errors or warnings"
# PIE, stack protector, fortified calls, full RELRO, immediate binding. Control-flow
# protection cannot show on the binary: Debian 12's C start files (crti.o) carry no
# CET mark, so the linker marks no binary built with them; our own objects must have it.
hardening-check --nocfprotection "$out/root/usr/bin/ostrivan"
for object in $(find "$build/CMakeFiles" -path '*/ostrivan*.dir/*' -name '*.o'); do
    readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' ||
        fail "$object lacks control-flow protection"
done
# Stack clash probes appear only in functions with frames of a page or more; the flag
# must be on every compilation all the same.
grep '"command"' "$build/compile_commands.json" | grep -v -- '-fstack-clash-protection' &&
    fail "a compilation without stack clash protection"
echo "hardening ok"
