#!/usr/bin/env bash
# Runs the desktop and job suites many times in a row under conditions that shake out
# dependence on speed, processors and fonts, and prints a pass/fail count for each:
#   normal  the Release build
#   asan    the AddressSanitizer build
#   pinned  the Release build on one processor, with a busy loop competing for it
#   fonts   the Release build seeing only the fonts of the packages `make test` installs
# Usage: tools/stress-tests.sh [RUNS]   (default 20; RUNS=1 for a quick look)
# Logs of failed runs are kept in build/stress-logs.
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
suites=(ui_tests job_tests)
logs=build/stress-logs
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

build() {  # DIR, cmake options...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DOSTRIVAN_WERROR=ON "${launcher[@]}" "$@" >/dev/null &&
        cmake --build "$dir" --target "${suites[@]}" >/dev/null
}

# A fontconfig setup that lists exactly the font files owned by the packages that the
# build dependencies pull in, and nothing else.
make_font_config() {  # DIR
    local dir=$1 packages
    mkdir -p "$dir/fonts" "$dir/cache"
    packages=$(apt-cache depends --recurse --installed --no-recommends --no-suggests \
                   --no-conflicts --no-breaks --no-replaces --no-enhances \
                   $(tools/install-deps.sh build --list) 2>/dev/null |
               grep -v -e '^ ' -e '^<' | sort -u)
    for p in $packages; do
        dpkg -L "$p" 2>/dev/null | grep -E '^/usr/share/fonts/.*\.(ttf|otf|ttc|pfb|pcf|pcf\.gz)$'
    done | sort -u | while read -r font; do ln -sf "$font" "$dir/fonts/"; done
    cat >"$dir/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$dir/fonts</dir>
  <cachedir>$dir/cache</cachedir>
  <!-- The system's rules (aliases such as "monospace"), which name no folder of fonts. -->
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
CONF
}

run_variant() {  # NAME, BUILD_DIR, command prefix...
    local name=$1 dir=$2; shift 2
    local suite i passed
    for suite in "${suites[@]}"; do
        passed=0
        for ((i = 1; i <= runs; i++)); do
            local log="$logs/$name-$suite-$i.log"
            if "$@" "$dir/tests/$suite" >"$log" 2>&1; then
                ((passed++))
                rm -f "$log"
            fi
        done
        printf '%-7s %-10s %2d/%d passed, %d failed\n' "$name" "$suite" "$passed" "$runs" \
            $((runs - passed))
    done
}

build build -DCMAKE_BUILD_TYPE=Release || { echo "Release build failed" >&2; exit 1; }
build build-asan -DCMAKE_BUILD_TYPE=Debug -DOSTRIVAN_SANITIZE=ON ||
    { echo "ASan build failed" >&2; exit 1; }
mkdir -p "$logs"
scratch=$(mktemp -d)
busy=
cleanup() {
    [[ -n $busy ]] && kill "$busy" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

run_variant normal build env
run_variant asan build-asan env

taskset -c 0 bash -c 'while :; do :; done' &
busy=$!
run_variant pinned build taskset -c 0
kill "$busy"
busy=

make_font_config "$scratch"
echo "fonts:  $(ls "$scratch/fonts" | tr '\n' ' ')"
run_variant fonts build env FONTCONFIG_FILE="$scratch/fonts.conf"
