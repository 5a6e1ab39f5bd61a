#!/usr/bin/env bash
# Builds the program, its tests and its tools in every build type with GCC and with
# clang, warnings as errors, and reports which combinations built. Then builds the core
# and its tests against OpenSSL without its deprecated interfaces, where the key
# derivation falls back to the library's own PBKDF2, and runs the crypto tests there.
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
# The key derivation's fallback: without the deprecated plain SHA-256 interface.
dir="$out/gcc-Release-openssl-no-deprecated"
if cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTRIVAN_WERROR=ON \
        -DCMAKE_CXX_FLAGS="-DOPENSSL_API_COMPAT=30000 -DOPENSSL_NO_DEPRECATED" \
        "${launcher[@]}" >"$dir.log" 2>&1 &&
   cmake --build "$dir" --target core_tests >>"$dir.log" 2>&1 &&
   nm -u "$dir/CMakeFiles/ostrivan_core.dir/core/crypto/pbkdf2.cpp.o" |
       grep -q PKCS5_PBKDF2_HMAC &&
   "$dir/tests/core_tests" --gtest_filter='Crypto*:SelfTest*:Vectors*' >>"$dir.log" 2>&1; then
    echo "g++ Release, OpenSSL without deprecated interfaces: built, library PBKDF2, crypto tests passed"
else
    echo "g++ Release, OpenSSL without deprecated interfaces: FAILED (see $dir.log)"
    grep -m5 -E 'error|FAILED' "$dir.log"
    status=1
fi
exit $status
