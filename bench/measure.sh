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

# limit_run LIMIT RATIO INPUT CMD...: `runs` runs with the input in the page cache, each
# preceded by `before_run` (set it to a command that restores the input; default:
# nothing) and by one measurement of the row's limit (LIMIT: a command printing one
# figure). The ratio is taken pair by pair (RATIO: an awk expression of s, the run's
# seconds, l, its limit, and b, the file's bytes): on a shared machine whose speed
# drifts from minute to minute, a ratio of figures taken seconds apart says more than
# one of medians taken minutes apart. Sets secs (median), peak_mib (maximum), limit
# (median) and pair_ratio (median of the ratios). An empty LIMIT measures nothing.
before_run=:
limit_run() {
    local limit_cmd=$1 expr=$2 input=$3
    shift 3
    local all=() limits=() ratios=() peak=0 l=
    for _ in $(seq "$runs"); do
        $before_run
        [[ -z $limit_cmd ]] || l=$($limit_cmd)
        cat "$input" >/dev/null
        timed "$@" >/dev/null
        all+=("$secs")
        if [[ -n $limit_cmd ]]; then
            limits+=("$l")
            ratios+=("$(awk -v s="$secs" -v l="$l" -v b="$bytes" "BEGIN { print $expr }")")
        fi
        peak=$(awk -v a="$peak" -v b="$peak_mib" 'BEGIN { print (b > a) ? b : a }')
    done
    secs=$(median "${all[@]}")
    peak_mib=$peak
    note_peak "$peak_mib"
    [[ -n $limit_cmd ]] || return 0
    limit=$(median "${limits[@]}")
    pair_ratio=$(median "${ratios[@]}" | awk '{ printf "%.2f", $1 }')
}

# median_run INPUT CMD...: the same without a limit.
median_run() { limit_run "" "" "$@"; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", b / s / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
holds() { awk -v r="$1" -v op="$2" -v t="$3" 'BEGIN { ok = op == ">=" ? r >= t : op == "<=" ? r <= t : r < t; print ok ? "yes" : "NO" }'; }

peak_all=0
note_peak() { peak_all=$(awk -v a="$peak_all" -v b="$1" 'BEGIN { print (b > a) ? b : a }'); }

# The limits, one measurement each: a cipher's or digest's speed on one core under the
# current OPENSSL_ia32cap, in MB/s (openssl prints 1000s of bytes per second); the
# budget of a wrong password in seconds, one PBKDF2 of 100000 iterations (ten
# derivations less ten of one iteration, so that the tool's start-up cancels out) plus
# one tag pass over the file at the SHA-256 limit; zlib inflating the compressed
# container's own stream alone, in MB/s of output (needs container).
speed() {
    openssl speed -evp "$1" -bytes 16384 -seconds 1 2>/dev/null | tail -1 |
        awk '{ sub("k", "", $NF); printf "%.0f", $NF / 1000 }'
}
kdf() { for _ in 1 2 3 4 5 6 7 8 9 10; do openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:x -kdfopt salt:0123456789abcdef -kdfopt "iter:$1" PBKDF2 >/dev/null; done; }
tag_budget() {
    local t0 t1 t2 sha
    t0=$(date +%s.%N); kdf 100000; t1=$(date +%s.%N); kdf 1; t2=$(date +%s.%N)
    sha=$(speed sha256)
    awk -v a="$t0" -v b="$t1" -v c="$t2" -v s="$sha" -v n="$bytes" \
        'BEGIN { printf "%.3f", ((b - a) - (c - b)) / 10 + n / s / 1e6 }'
}
inflate_alone() { "$inflate_speed" "$container" "$pass" 1 | awk '{ print $1 }'; }

# paired BASELINE-COMMAND -- COMMAND: `runs` pairs, in turn, each command preceded by
# `before_run`; sets secs and base_secs (medians) and pair_ratio (median of the per-pair
# ratios COMMAND / BASELINE).
paired() {
    local base_cmd=() ours=() ratios=() base_all=() our_all=() peak=0
    while [[ $1 != -- ]]; do base_cmd+=("$1"); shift; done
    shift
    ours=("$@")
    for _ in $(seq "$runs"); do
        $before_run
        timed "${base_cmd[@]}" >/dev/null; base_all+=("$secs"); local b=$secs
        $before_run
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
    echo "Limits: measured before each run (openssl speed, 16 KiB blocks, one core, 1 s; PBKDF2 by"
    echo "openssl kdf; inflate by inflate_speed); a ratio is the median of the runs' own ratios"
    echo "and the reference shown the median of the limits."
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
