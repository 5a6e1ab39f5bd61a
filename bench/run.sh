#!/usr/bin/env bash
# Throughput, memory and per-file cost of encryption and decryption, as ratios against
# this machine's own limits and beside peer tools, all measured in the same run, on
# both kinds of CPU: as it is, and with OpenSSL's use of the SHA instructions masked
# off (OPENSSL_ia32cap=":~0x20000000"), which is how a CPU without them behaves.
#
# Usage: bench/run.sh [-s SIZE_MIB] [-r RUNS] [-b BINARY] [-B BASELINE] [-k KINDS]
#   -s SIZE_MIB  size of the large test files (default 1024)
#   -r RUNS      runs of each measured command; figures are medians (default 3)
#   -b BINARY    the program to measure (default build/ostrivan)
#   -B BASELINE  an older build to pair the small-file runs with (default: none, and the
#                small-file rows give times only). One for the commit C:
#                  git worktree add /tmp/base C && cmake -S /tmp/base -B /tmp/base/build \
#                    -G Ninja && cmake --build /tmp/base/build --target ostrivan
#   -k KINDS     which CPU kinds: "sha nosha" (default), "sha" or "nosha"
# Files live in BENCH_DIR (default /dev/shm, a memory file system, so that the figures
# show the program's own speed: on a disk, the flush to stable storage that every
# output gets makes the disk's write speed the limit). Needs about 4 x SIZE_MIB free
# there. Builds the inflate reference and the in-process verification bench (targets
# inflate_speed and verify_speed) in the binary's build folder, and with cc the preloaded
# library that refuses unnamed files (bench/no_tmpfile.c). Installs GNU time, gpg and age if missing (as root). The machine should be
# quiet: every ratio compares figures taken minutes apart.
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=1024 runs=3 bin=build/ostrivan base= kinds="sha nosha"
while getopts "s:r:b:B:k:" opt; do
    case $opt in
        s) size_mib=$OPTARG ;; r) runs=$OPTARG ;; b) bin=$OPTARG ;; B) base=$OPTARG ;;
        k) kinds=$OPTARG ;; *) sed -n '2,22p' "$0" >&2; exit 2 ;;
    esac
done
bin=$(realpath "$bin")
[[ -z $base ]] || base=$(realpath "$base")
pass='bench-passphrase-1'

need=()
[[ -x /usr/bin/time ]] || need+=(time)
command -v gpg >/dev/null || need+=(gpg)
command -v age >/dev/null || need+=(age)
if [[ ${#need[@]} -gt 0 ]]; then
    [[ $(id -u) -eq 0 ]] || { echo "install: ${need[*]}" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
build_dir=$(dirname "$bin")
cmake --build "$build_dir" --target inflate_speed verify_speed >/dev/null
inflate_speed=$build_dir/inflate_speed
verify_speed=$build_dir/verify_speed

bench_dir=${BENCH_DIR:-/dev/shm}
[[ -d $bench_dir ]] || bench_dir=${TMPDIR:-/tmp}
work=$(mktemp -d "$bench_dir/ostrivan-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
bytes=$((size_mib * 1024 * 1024))
source bench/measure.sh
no_tmpfile=$work/no_tmpfile.so
cc -shared -fPIC -O2 -o "$no_tmpfile" bench/no_tmpfile.c -ldl

echo "Preparing ${size_mib} MiB files in $work ..."
head -c "$bytes" /dev/urandom >"$work/random.bin"
# Text-like data: lines of random words from a small vocabulary (perl stops on the
# closed pipe once head has enough).
{ perl -e '
    srand(7); my @w = map { join "", map { chr(97 + int rand 26) } 1 .. 2 + int rand 8 } 1 .. 5000;
    my $left = shift; while ($left > 0) { my $line = join(" ", map { $w[int rand @w] } 1 .. 12) . "\n";
    print $line; $left -= length $line; }' "$bytes" || true; } | head -c "$bytes" >"$work/text.txt"
mkdir "$work/small"
for i in $(seq 1000); do head -c 1024 /dev/urandom >"$work/small/f$i"; done

# What writing the file's size costs in the bench folder alone (no computation): on a
# memory file system in a virtual machine, fresh pages can cost more than the cipher.
write_all=()
for _ in 1 2 3; do
    rm -f "$work/written"
    timed dd if=/dev/zero of="$work/written" bs=1M count="$size_mib" status=none
    write_all+=("$secs")
done
rm -f "$work/written"
write_mbps=$(rate "$bytes" "$(median "${write_all[@]}")")

# gzip does not use OpenSSL: measured once, for both kinds.
cat "$work/text.txt" >/dev/null
timed gzip -9 -c "$work/text.txt" >"$work/text.gz"
gzip_mbps=$(rate "$bytes" "$secs")
gzip_size=$(stat -c %s "$work/text.gz")
rm -f "$work/text.gz"

for kind in $kinds; do
    if [[ $kind == nosha ]]; then export OPENSSL_ia32cap=":~0x20000000"; else unset OPENSSL_ia32cap; fi
    source bench/rows.sh
done
print_tables
