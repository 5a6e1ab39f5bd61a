#!/usr/bin/env bash
# Load runs: many small files in a tree, and one large file of random data. Each is
# encrypted and decrypted by the console mode; both runs must finish, keep peak
# resident memory under the bound, and give back every file byte for byte (SHA-256).
#
# Usage: bench/load.sh [-n FILES] [-m SIZE_MIB] [-b BINARY]
#   -n FILES     number of small files (default 10000)
#   -m SIZE_MIB  size of the large file; by default the largest whole number of GiB
#                from 20 down to 4 that the free space in $TMPDIR allows (the file,
#                its container and 1 GiB to spare)
#   -b BINARY    the program (default build/ostrivan)
# Every file costs a key derivation of 100000 iterations, so the 10000-file run takes
# a long while; -n 500 -m 256 makes a short trial. Installs GNU time if missing (root).
set -euo pipefail
cd "$(dirname "$0")/.."
files=10000
size_mib=
bin=build/ostrivan
while getopts "n:m:b:" opt; do
    case $opt in
        n) files=$OPTARG ;;
        m) size_mib=$OPTARG ;;
        b) bin=$OPTARG ;;
        *) sed -n '2,13p' "$0" >&2; exit 2 ;;
    esac
done
bin=$(realpath "$bin")
pass='load-passphrase-7'
limit_mib=64

if [[ ! -x /usr/bin/time ]]; then
    [[ $(id -u) -eq 0 ]] || { echo "install: time" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
free_mib=$(($(df -P -k "$work" | awk 'NR == 2 { print $4 }') / 1024))
if [[ -z $size_mib ]]; then
    gib=$(((free_mib - 1024) / 2048))
    ((gib > 20)) && gib=20
    if ((gib < 4)); then
        echo "only ${free_mib} MiB free in $work: the large run needs at least 9 GiB" >&2
        exit 1
    fi
    size_mib=$((gib * 1024))
    echo "Large file: ${gib} GiB, the largest of 20 down to 4 GiB that ${free_mib} MiB free allows"
else
    if ((2 * size_mib + 1024 > free_mib)); then
        echo "only ${free_mib} MiB free in $work: ${size_mib} MiB needs $((2 * size_mib + 1024))" >&2
        exit 1
    fi
    echo "Large file: ${size_mib} MiB, as chosen with -m (${free_mib} MiB free)"
fi

# timed NAME ARGS...: runs the program under GNU time; sets secs and peak_mib, and
# fails the script unless it exits 0 without an error or warning line.
timed() {
    local name=$1; shift
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$work/$name.time" "$bin" --cli -p "$pass" "$@" >"$work/$name.out"
    end=$(date +%s.%N)
    secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
    peak_mib=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' \
        "$work/$name.time")
    if grep -q -e '^\[0%\] Error' -e '^\[0%\] Warning' "$work/$name.out"; then
        grep -e Error -e Warning "$work/$name.out" | head >&2
        echo "$name: failed files" >&2
        exit 1
    fi
}

# hashes DIR: the SHA-256 of every file below DIR, in a stable order.
hashes() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0r sha256sum); }

rows=()
row() {
    local name=$1 count=$2 mib=$3 ok=$4
    local rate per_file memory_ok
    rate=$(awk -v m="$mib" -v s="$secs" 'BEGIN { printf "%.0f", (s > 0) ? m * 1.048576 / s : 0 }')
    per_file=$(awk -v n="$count" -v s="$secs" 'BEGIN { printf "%.0f", s * 1000 / n }')
    memory_ok=$(awk -v p="$peak_mib" -v l="$limit_mib" 'BEGIN { print (p < l) ? "yes" : "NO" }')
    rows+=("$(printf '%-24s %7s %7s %9s %6s %8s %9s %6s %5s' "$name" "$count" "$mib" "$secs" \
        "$rate" "$per_file" "$peak_mib" "$memory_ok" "$ok")")
    [[ $memory_ok == yes && $ok == yes ]] || failed=1
}
failed=0

echo "Preparing $files small files (0 to 16 KiB) in a tree under $work/tree ..."
perl -MFile::Path=make_path -e '
    my ($root, $n) = @ARGV; srand(11);
    open(my $rand, "<:raw", "/dev/urandom") or die;
    for my $i (0 .. $n - 1) {
        my $dir = sprintf("%s/%02d/%02d", $root, $i % 37, int($i / 37) % 29);
        make_path($dir);
        read($rand, my $data, int(rand(16385)));
        open(my $out, ">:raw", "$dir/file-$i.dat") or die; print $out $data; close $out;
    }' "$work/tree" "$files"
small_mib=$(du -sm --apparent-size "$work/tree" | cut -f1)
hashes "$work/tree" >"$work/tree.sha256"

timed small-enc -s "$work/tree"
[[ $(grep -c '\] Processing ' "$work/small-enc.out") -eq $files ]] || { echo "small-enc: not every file" >&2; exit 1; }
row "small files: encrypt -s" "$files" "$small_mib" yes
timed small-dec -d -s "$work/tree"
same=$(hashes "$work/tree" | cmp -s - "$work/tree.sha256" && echo yes || echo NO)
row "small files: decrypt -s" "$files" "$small_mib" "$same"
rm -rf "$work/tree"

echo "Preparing ${size_mib} MiB of random data ..."
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/large.bin"
want=$(sha256sum <"$work/large.bin")
timed large-enc "$work/large.bin"
row "large file: encrypt" 1 "$size_mib" yes
rm "$work/large.bin"
timed large-dec -d "$work/large.bin.enc"
same=$([[ $(sha256sum <"$work/large.bin") == "$want" ]] && echo yes || echo NO)
if compgen -G "$work/.ostrivan-*" >/dev/null; then same=NO; echo "temporary file left" >&2; fi
row "large file: decrypt" 1 "$size_mib" "$same"

echo
printf '%-24s %7s %7s %9s %6s %8s %9s %6s %5s\n' run files MiB seconds MB/s "ms/file" \
    "peak MiB" "<${limit_mib}" "same"
printf '%s\n' "${rows[@]}"
exit "$failed"
