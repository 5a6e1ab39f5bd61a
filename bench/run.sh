#!/usr/bin/env bash
# Throughput, memory and per-file cost of encryption and decryption, as ratios against
# this machine's own limits and beside peer tools, all measured in the same run.
#
# Usage: bench/run.sh [SIZE_MIB] [BINARY]
#   SIZE_MIB  size of the large test files (default 1024)
#   BINARY    the program to measure (default build/ostrivan)
# Files live in BENCH_DIR (default /dev/shm, a memory file system, so that the figures
# show the program's own speed: on a disk, the flush to stable storage that every
# output gets makes the disk's write speed the limit). Needs about 4 x SIZE_MIB free
# there. Installs GNU time, gpg and age if missing (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-1024}
bin=$(realpath "${2:-build/ostrivan}")
pass='bench-passphrase-1'

need=()
[[ -x /usr/bin/time ]] || need+=(time)
command -v gpg >/dev/null || need+=(gpg)
command -v age >/dev/null || need+=(age)
if [[ ${#need[@]} -gt 0 ]]; then
    [[ $(id -u) -eq 0 ]] || { echo "install: ${need[*]}" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

bench_dir=${BENCH_DIR:-/dev/shm}
[[ -d $bench_dir ]] || bench_dir=${TMPDIR:-/tmp}
work=$(mktemp -d "$bench_dir/ostrivan-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
bytes=$((size_mib * 1024 * 1024))

echo "Preparing ${size_mib} MiB files in $work ..."
head -c "$bytes" /dev/urandom >"$work/random.bin"
# Text-like data: lines of random words from a small vocabulary (perl stops on the
# closed pipe once head has enough).
{ perl -e '
    srand(7); my @w = map { join "", map { chr(97 + int rand 26) } 1 .. 2 + int rand 8 } 1 .. 5000;
    my $left = shift; while ($left > 0) { my $line = join(" ", map { $w[int rand @w] } 1 .. 12) . "\n";
    print $line; $left -= length $line; }' "$bytes" || true; } | head -c "$bytes" >"$work/text.txt"

# measure INPUT COMMAND...: runs the command with its input in the page cache; sets
# secs, mbps (of the large file size) and peak_mib (maximum resident set).
measure() {
    local input=$1; shift
    cat "$input" >/dev/null
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" </dev/null ||
        { cat "$work/stderr" >&2; return 1; }
    read -r secs kib <"$work/time"
    mbps=$(awk -v b="$bytes" -v s="$secs" 'BEGIN { printf "%.0f", b / s / 1e6 }')
    peak_mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
holds() { awk -v r="$1" -v op="$2" -v t="$3" 'BEGIN { ok = op == ">=" ? r >= t : r <= t; print ok ? "yes" : "NO" }'; }
rows=()
row() { rows+=("$(printf '%-30s %10s %8s  %-26s %6s %7s  %s' "$@")"); }

# The machine's limits on one core, in MB/s (openssl prints 1000s of bytes per second).
speed() { openssl speed -evp "$1" -bytes 16384 -seconds 3 2>/dev/null | tail -1 | awk '{sub("k","",$NF); print $NF/1000}'; }
aes_limit=$(speed aes-256-cbc)
sha_limit=$(speed sha256)
cat "$work/text.txt" >/dev/null
start=$(date +%s.%N); gzip -9 -c "$work/text.txt" >"$work/text.gz"; end=$(date +%s.%N)
gzip_mbps=$(awk -v b="$bytes" -v s="$(echo "$end - $start" | bc)" 'BEGIN { printf "%.1f", b / s / 1e6 }')
gzip_size=$(stat -c %s "$work/text.gz")
# One PBKDF2 of 100000 iterations: ten runs, less ten runs of one iteration.
kdf() { for _ in 1 2 3 4 5 6 7 8 9 10; do openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:x -kdfopt salt:0123456789abcdef -kdfopt "iter:$1" PBKDF2 >/dev/null; done; }
t0=$(date +%s.%N); kdf 100000; t1=$(date +%s.%N); kdf 1; t2=$(date +%s.%N)
pbkdf2_ms=$(echo "(($t1 - $t0) - ($t2 - $t1)) * 100" | bc -l | awk '{ printf "%.1f", $1 }')

peak_all=0
note_peak() { peak_all=$(awk -v a="$peak_all" -v b="$1" 'BEGIN { print (b > a) ? b : a }'); }

f=$work/random.bin; cp "$f" "$f.orig"
measure "$f" "$bin" --cli -p "$pass" "$f"; enc=$mbps; note_peak "$peak_mib"
r=$(ratio "$mbps" "$aes_limit"); row "encrypt 1 file, random" "$mbps MB/s" "$peak_mib" "AES-256-CBC $aes_limit MB/s" "$r" ">=0.85" "$(holds "$r" ">=" 0.85)"
measure "$f.enc" "$bin" --cli -d -p "$pass" "$f.enc"; dec=$mbps; note_peak "$peak_mib"
cmp -s "$f" "$f.orig" || { echo "ROUND TRIP MISMATCH (random)" >&2; exit 1; }
r=$(ratio "$mbps" "$sha_limit"); row "decrypt 1 file, random" "$mbps MB/s" "$peak_mib" "SHA-256 $sha_limit MB/s" "$r" ">=0.45" "$(holds "$r" ">=" 0.45)"
rm -f "$f.enc" "$f.orig"

f=$work/text.txt; cp "$f" "$f.orig"
measure "$f" "$bin" --cli -c -p "$pass" "$f"; note_peak "$peak_mib"
r=$(ratio "$mbps" "$gzip_mbps"); row "encrypt -c 1 file, text" "$mbps MB/s" "$peak_mib" "gzip -9 $gzip_mbps MB/s" "$r" ">=1.70" "$(holds "$r" ">=" 1.7)"
length=$(od -An -tu1 -j4 -N4 "$f.enc" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
payload=$(( $(stat -c %s "$f.enc") - 8 - length - 64 ))
r=$(ratio "$payload" "$gzip_size"); row "  compressed size" "$payload B" "" "gzip -9 $gzip_size B" "$r" "<=1.01" "$(holds "$r" "<=" 1.01)"
measure "$f.enc" "$bin" --cli -d -p "$pass" "$f.enc"; note_peak "$peak_mib"
cmp -s "$f" "$f.orig" || { echo "ROUND TRIP MISMATCH (text)" >&2; exit 1; }
r=$(ratio "$mbps" "$sha_limit"); row "decrypt -c 1 file, text" "$mbps MB/s" "$peak_mib" "SHA-256 $sha_limit MB/s" "$r" "-" "-"
rm -f "$f.enc" "$f.orig"

mkdir "$work/small"
for i in $(seq 1000); do head -c 1024 /dev/urandom >"$work/small/f$i"; done
measure /dev/null "$bin" --cli -p "$pass" "$work/small"; note_peak "$peak_mib"
budget=$(awk -v k="$pbkdf2_ms" 'BEGIN { printf "%.1f", 1000 * (k + 20) / 1000 }')
r=$(ratio "$secs" "$budget"); row "encrypt 1000 files of 1 KiB" "$secs s" "$peak_mib" "1000 x ($pbkdf2_ms + 20) ms" "$r" "<=1.15" "$(holds "$r" "<=" 1.15)"
row "peak memory, every run above" "$peak_all MiB" "" "" "" "<64" "$(holds "$peak_all" "<=" 64)"

f=$work/random.bin
peer() {  # peer NAME ENCRYPT-COMMAND DECRYPT-COMMAND (each a string run by bash)
    measure "$f" bash -c "$2"; local e=$mbps
    measure "$f.peer" bash -c "$3"; local d=$mbps
    rm -f "$f.peer" "$f.back"
    row "$1" "$e / $d" "" "ostrivan $enc / $dec MB/s" "" "faster" \
        "$(awk -v a="$enc" -v b="$e" -v c="$dec" -v d="$d" 'BEGIN { print (a > b && c > d) ? "yes" : "NO" }')"
}
peer "openssl enc, enc / dec MB/s" \
    "openssl enc -aes-256-cbc -pbkdf2 -iter 100000 -pass pass:$pass -in $f -out $f.peer" \
    "openssl enc -d -aes-256-cbc -pbkdf2 -iter 100000 -pass pass:$pass -in $f.peer -out $f.back"
gpg_home=$(mktemp -d); chmod 700 "$gpg_home"
gpg_args="--homedir $gpg_home --batch --yes --pinentry-mode loopback --passphrase $pass"
peer "gpg --symmetric, enc / dec" "gpg $gpg_args --symmetric -o $f.peer $f" "gpg $gpg_args -d -o $f.back $f.peer"
rm -rf "$gpg_home"
# age reads a passphrase only from a terminal: script(1) gives it one.
if command -v age >/dev/null && command -v script >/dev/null; then
    peer "age -p, enc / dec" \
        "printf '%s\n%s\n' $pass $pass | script -qfec 'age -p -o $f.peer $f' /dev/null" \
        "printf '%s\n' $pass | script -qfec 'age -d -o $f.back $f.peer' /dev/null"
else
    row "age -p" "skipped" "" "no age or script(1)" "" "" ""
fi

echo
echo "Files of ${size_mib} MiB in $bench_dir (page cache); $(nproc) cores. Limits: openssl speed, 16 KiB blocks, one core."
printf '%-30s %10s %8s  %-26s %6s %7s  %s\n' "row" "figure" "peak MiB" "reference" "ratio" "target" "holds"
printf '%s\n' "${rows[@]}"
