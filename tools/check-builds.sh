#!/usr/bin/env bash
# Builds the program, its tests and its tools in every build type with GCC and with
# clang, warnings as errors, and reports which combinations built.
# Usage: tools/check-builds.sh [OUT_DIR]   (default: build-matrix)
set -uo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build >/dev/null && tools/install-deps.sh fuzz >/dev/null || exit 1
out=${1:-build-matrix}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
status=0
mkdir -p "$out"
for compiler in g++ clang++; do
    for type in Debug Release RelWithDebInfo MinSizeRel; do
        name=${compiler%++}; [[ $name == g ]] && name=gcc
        dir="$out/$name-$type"
        if CXX=$compiler cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
                -DOSTRIVAN_WERROR=ON "${launcher[@]}" >"$dir.log" 2>&1 &&
           cmake --build "$dir" --target all make_vectors ostrivan_screenshots >>"$dir.log" 2>&1; then
            warnings=$(grep -c 'warning:' "$dir.log")
            echo "$compiler $type: built, $warnings warning(s)"
            [[ $warnings -eq 0 ]] || status=1
        else
            echo "$compiler $type: FAILED (see $dir.log)"
            grep -m5 -E 'error|warning' "$dir.log"
            status=1
        fi
    done
done
exit $status
