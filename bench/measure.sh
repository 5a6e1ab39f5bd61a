# Helpers of bench/run.sh (sourced): timing, medians, the machine's limits, table rows.
# Expects: work, bytes, runs, pass.

# timed CMD...: runs it once; sets secs (wall) and peak_mib (maximum resident set). The
# command must end with the status `expect_status` (default 0; a failed file gives 1).
expect_status=0
timed() {
    local status=0
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" 2>"$work/stderr" </dev/null || status=$?
    if [[ $status -ne $expect_status ]]; then
        echo "status $status, expected $expect_status: $*" >&2
        cat "$work/stderr" >&2
        return 1
    fi
    local kib
    # After a non-zero status, time(1) puts a line of its own first.
    read -r secs kib < <(tail -n 1 "$work/time")
    peak_mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
}

# median_run INPUT CMD...: `runs` runs with the input in the page cache; sets secs to
# their median and peak_mib to their maximum. Each run is preceded by `before_run`
# (set it to a command that restores the input; default: nothing).
before_run=:
median_run() {
    local input=$1; shift
    local all=() peak=0
    for _ in $(seq "$runs"); do
        $before_run
        cat "$input" >/dev/null
        timed "$@" >/dev/null
        all+=("$secs")
        peak=$(awk -v a="$peak" -v b="$peak_mib" 'BEGIN { print (b > a) ? b : a }')
    done
    secs=$(median "${all[@]}")
    peak_mib=$peak
    note_peak "$peak_mib"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", b / s / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
holds() { awk -v r="$1" -v op="$2" -v t="$3" 'BEGIN { ok = op == ">=" ? r >= t : r < t; print ok ? "yes" : "NO" }'; }

peak_all=0
note_peak() { peak_all=$(awk -v a="$peak_all" -v b="$1" 'BEGIN { print (b > a) ? b : a }'); }

# limits: the machine's limits on one core under the current OPENSSL_ia32cap, in MB/s
# (openssl prints 1000s of bytes per second), medians of three; and one PBKDF2 of
# 100000 iterations in ms (ten derivations less ten of one iteration, so that the
# program's start-up cancels out).
speed() {
    local all=()
    for _ in 1 2 3; do
        all+=("$(openssl speed -evp "$1" -bytes 16384 -seconds 1 2>/dev/null | tail -1 |
            awk '{ sub("k", "", $NF); print $NF / 1000 }')")
    done
    median "${all[@]}" | awk '{ printf "%.0f", $1 }'
}
kdf() { for _ in 1 2 3 4 5 6 7 8 9 10; do openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:x -kdfopt salt:0123456789abcdef -kdfopt "iter:$1" PBKDF2 >/dev/null; done; }
limits() {
    aes_limit=$(speed aes-256-cbc)
    sha_limit=$(speed sha256)
    local t0 t1 t2
    t0=$(date +%s.%N); kdf 100000; t1=$(date +%s.%N); kdf 1; t2=$(date +%s.%N)
    pbkdf2_ms=$(awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN { printf "%.1f", ((b - a) - (c - b)) * 100 }')
}

# paired BASELINE-COMMAND -- COMMAND: `runs` pairs, in turn; sets secs and base_secs
# (medians) and pair_ratio (median of the per-pair ratios COMMAND / BASELINE).
paired() {
    local base_cmd=() ours=() ratios=() base_all=() our_all=() peak=0
    while [[ $1 != -- ]]; do base_cmd+=("$1"); shift; done
    shift
    ours=("$@")
    for _ in $(seq "$runs"); do
        timed "${base_cmd[@]}" >/dev/null; base_all+=("$secs"); local b=$secs
        timed "${ours[@]}" >/dev/null; our_all+=("$secs")
        peak=$(awk -v a="$peak" -v p="$peak_mib" 'BEGIN { print (p > a) ? p : a }')
        ratios+=("$(awk -v a="$secs" -v b="$b" 'BEGIN { print a / b }')")
    done
    secs=$(median "${our_all[@]}")
    base_secs=$(median "${base_all[@]}")
    pair_ratio=$(median "${ratios[@]}" | awk '{ printf "%.2f", $1 }')
    peak_mib=$peak
    note_peak "$peak_mib"
}

# Table rows, one table per CPU kind.
tables=()
current=
start_table() { current="$1"; tables+=("## $1"); }
row() { tables+=("$(printf '| %s | %s | %s | %s | %s | %s | %s |' "$@")"); }
print_tables() {
    echo
    echo "Files of ${size_mib} MiB in $bench_dir (page cache); $(nproc) cores; medians of $runs runs."
    echo "Limits: openssl speed, 16 KiB blocks, one core, medians of 3; PBKDF2 by openssl kdf."
    echo "Writing ${size_mib} MiB of zeros there with dd alone: $write_mbps MB/s (median of 3)."
    for line in "${tables[@]}"; do
        if [[ $line == "## "* ]]; then
            printf '\n%s\n\n' "$line"
            echo "| row | figure | peak MiB | reference | ratio | target | holds |"
            echo "|---|---|---|---|---|---|---|"
        else
            echo "$line"
        fi
    done
}
