#!/usr/bin/env bash
# Throughput and peak memory of encryption and decryption, against this machine's own
# limits and against peer tools, all measured in the same run.
#
# Usage: bench/run.sh [SIZE_MIB] [BINARY]
#   SIZE_MIB  size of each test file (default 1024)
#   BINARY    the program to measure (default build/ostrivan)
# Files live in BENCH_DIR (default /dev/shm, a memory file system, so that the figures
# show the program's own speed: on a disk, the flush to stable storage that every
# output gets makes the disk's write speed the limit). Needs about 4 x SIZE_MIB free
# there. Installs GNU time and gpg if missing (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-1024}
bin=$(realpath "${2:-build/ostrivan}")
pass='bench-passphrase-1'

need=()
[[ -x /usr/bin/time ]] || need+=(time)
command -v gpg >/dev/null || need+=(gpg)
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

# The machine's limits on one core, in MB/s (openssl prints 1000s of bytes per second).
speed() { openssl speed -evp "$1" -bytes 16384 -seconds 3 2>/dev/null | tail -1 | awk '{sub("k","",$NF); print $NF/1000}'; }
aes_limit=$(speed aes-256-cbc)
sha_limit=$(speed sha256)

# measure NAME COMMAND...: runs the command with the input in the page cache; sets
# mbps and peak_mib from wall time and maximum resident set size.
measure() {
    local input=$1; shift
    cat "$input" >/dev/null
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r secs kib <"$work/time"
    mbps=$(awk -v b="$bytes" -v s="$secs" 'BEGIN { printf "%.0f", b / s / 1e6 }')
    peak_mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
}

rows=()
row() { rows+=("$(printf '%-34s %8s %9s  %-22s %6s %8s  %s' "$@")"); }
check() { awk -v r="$1" -v t="$2" 'BEGIN { print (r >= t) ? "yes" : "NO" }'; }

for kind in random text; do
    for c in "" "-c"; do
        [[ $kind == random && -n $c ]] && continue
        [[ $kind == text && -z $c ]] && continue
        f="$work/$kind.$([[ $kind == random ]] && echo bin || echo txt)"
        label="ostrivan $kind${c:+ -c}"
        measure "$f" "$bin" --cli -p "$pass" $c "$f"
        enc_mbps=$mbps; enc_peak=$peak_mib
        ratio=$(awk -v a="$mbps" -v l="$aes_limit" 'BEGIN { printf "%.2f", a / l }')
        row "$label encrypt" "$mbps" "$enc_peak" "AES-256-CBC $aes_limit" "$ratio" \
            "$([[ -z $c ]] && echo '>=0.50' || echo '-')" \
            "$([[ -z $c ]] && check "$ratio" 0.5 || echo '-'); peak<64MiB: $(check 64 "$enc_peak")"
        cp "$f" "$f.orig"
        measure "$f.enc" "$bin" --cli -d -p "$pass" "$f.enc"
        ratio=$(awk -v a="$mbps" -v l="$sha_limit" 'BEGIN { printf "%.2f", a / l }')
        cmp -s "$f" "$f.orig" || { echo "ROUND TRIP MISMATCH for $label" >&2; exit 1; }
        row "$label decrypt" "$mbps" "$peak_mib" "SHA-256 $sha_limit" "$ratio" \
            "$([[ -z $c ]] && echo '>=0.35' || echo '-')" \
            "$([[ -z $c ]] && check "$ratio" 0.35 || echo '-'); peak<64MiB: $(check 64 "$peak_mib")"
        rm -f "$f.enc" "$f.orig"
    done
done

f="$work/random.bin"
measure "$f" openssl enc -aes-256-cbc -pbkdf2 -iter 100000 -pass "pass:$pass" -in "$f" -out "$f.ossl"
row "openssl enc encrypt" "$mbps" "$peak_mib" "" "" "" ""
measure "$f.ossl" openssl enc -d -aes-256-cbc -pbkdf2 -iter 100000 -pass "pass:$pass" -in "$f.ossl" -out "$f.back"
row "openssl enc decrypt" "$mbps" "$peak_mib" "" "" "" ""
rm -f "$f.ossl" "$f.back"
gpg_home=$(mktemp -d); chmod 700 "$gpg_home"
measure "$f" gpg --homedir "$gpg_home" --batch --yes --pinentry-mode loopback --passphrase "$pass" --symmetric -o "$f.gpg" "$f"
row "gpg --symmetric encrypt" "$mbps" "$peak_mib" "" "" "" ""
measure "$f.gpg" gpg --homedir "$gpg_home" --batch --yes --pinentry-mode loopback --passphrase "$pass" -d -o "$f.back" "$f.gpg"
row "gpg --symmetric decrypt" "$mbps" "$peak_mib" "" "" "" ""
rm -rf "$gpg_home" "$f.gpg" "$f.back"

echo
echo "File size ${size_mib} MiB in $bench_dir (page cache); $(nproc) cores; limits from openssl speed (16 KiB blocks, one core)."
printf '%-34s %8s %9s  %-22s %6s %8s  %s\n' "row" "MB/s" "peak MiB" "reference MB/s" "ratio" "target" "holds"
printf '%s\n' "${rows[@]}"
