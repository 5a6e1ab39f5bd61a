#!/usr/bin/env bash
# Runs each container fuzzer for the given time on the seed corpus and prints its
# final statistics (executions, coverage, corpus size). The longest input allowed holds
# the largest seed whole (a container of a little more than 1 MiB).
# Usage: fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
build=$(realpath "$1")
seconds=$2
corpus=$build/corpus
mkdir -p "$corpus/seeds" "$corpus/bytes" "$corpus/mutation" "$build/crashes"
"$build/fuzz/make_seeds" "$corpus/seeds"

status=0
for target in container_bytes_fuzzer container_mutation_fuzzer; do
    dir=$corpus/${target%%_fuzzer}
    dir=${dir/container_/}
    log=$build/$target.log
    echo "== $target: ${seconds}s"
    if ! "$build/fuzz/$target" "$dir" "$corpus/seeds" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=1024 -max_len=1114112 -print_final_stats=1 \
        -artifact_prefix="$build/crashes/$target-" >"$log" 2>&1; then
        status=1
        tail -40 "$log"
    fi
    grep -E '^#[0-9]+.*(DONE|pulse)' "$log" | tail -1 || true
    grep -E 'stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
done
# libFuzzer ends without running exit handlers: remove the work folders of harness
# processes that have ended (never those of a fuzzer still running elsewhere).
for dir in /dev/shm/ostrivan-fuzz-* "${TMPDIR:-/tmp}"/ostrivan-fuzz-*; do
    [[ -d $dir ]] && ! kill -0 "${dir##*-}" 2>/dev/null && rm -rf "$dir"
done
exit $status
