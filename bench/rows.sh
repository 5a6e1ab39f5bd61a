# The rows of bench/run.sh for one CPU kind (sourced, with OPENSSL_ia32cap set or not).
# Expects the helpers of bench/measure.sh and: kind, bin, base, work, pass, bytes,
# gzip_mbps, gzip_size, inflate_speed, verify_speed, no_tmpfile. A row's limit is measured just before each of
# its runs, and its ratio is the median of the runs' own ratios.

if [[ $kind == nosha ]]; then
    start_table "without SHA instructions (OPENSSL_ia32cap=$OPENSSL_ia32cap)"
else
    start_table "with SHA instructions"
fi
peak_all=0

# Encrypt and decrypt 1 GiB of random data. The tag (HMAC-SHA256 over the whole
# ciphertext) and AES-CBC encryption are each serial, so encryption can go no faster
# than the slower of the two, decryption no faster than SHA-256. Every run, ours and
# the peers', starts with its output gone: replacing the last run's 1 GiB output would
# add the kernel's freeing of that file to the figure.
f=$work/random.bin
enc_alg=aes-256-cbc enc_name=AES-256-CBC enc_target=0.80
if [[ $kind == nosha ]]; then enc_alg=sha256 enc_name=SHA-256 enc_target=0.92; fi
throughput='b / s / 1e6 / l'
before_run="rm -f $f.enc"
limit_run "speed $enc_alg" "$throughput" "$f" "$bin" --cli -p "$pass" "$f"
enc=$(rate "$bytes" "$secs"); r=$pair_ratio
row "encrypt 1 file, random" "$enc MB/s" "$peak_mib" "$enc_name $limit MB/s" "$r" ">=$enc_target" "$(holds "$r" ">=" "$enc_target")"
cp "$f" "$work/random.orig"
dec_target=0.80
[[ $kind == nosha ]] && dec_target=0.92
before_run="rm -f $f"
limit_run "speed sha256" "$throughput" "$f.enc" "$bin" --cli -d -p "$pass" "$f.enc"
before_run=:
dec=$(rate "$bytes" "$secs"); r=$pair_ratio
cmp -s "$f" "$work/random.orig" || { echo "ROUND TRIP MISMATCH (random)" >&2; exit 1; }
row "decrypt 1 file, random" "$dec MB/s" "$peak_mib" "SHA-256 $limit MB/s" "$r" ">=$dec_target" "$(holds "$r" ">=" "$dec_target")"

# A wrong password: one key derivation and one tag pass, and nothing written.
mkdir "$work/wrong" && mv "$f.enc" "$work/wrong/"
expect_status=1  # the file fails
limit_run tag_budget 's / l' "$work/wrong/random.bin.enc" \
    "$bin" --cli -d -p "not-$pass" "$work/wrong/random.bin.enc"
expect_status=0
r=$pair_ratio
written=$(($(ls -A "$work/wrong" | wc -l) - 1))
row "wrong password, 1 file" "$secs s" "$peak_mib" "PBKDF2 + 1 tag pass = $limit s" "$r" "<=1.10" "$(holds "$r" "<=" 1.10)"
row "  files written" "$written" "" "" "" "0" "$([[ $written -eq 0 ]] && echo yes || echo NO)"
mv "$work/wrong/random.bin.enc" "$f.enc" && rmdir "$work/wrong"

# Where outputs can only have a hidden name (a file system without unnamed files, which
# the preloaded bench/no_tmpfile.c makes of this one by refusing O_TMPFILE), the
# container is read twice: the tag first, keeping each chunk's fingerprint, then the
# decryption of each chunk whose fingerprint matches. Paired with the usual decryption
# of the same container.
before_run="rm -f $f"
paired "$bin" --cli -d -p "$pass" "$f.enc" -- \
    env LD_PRELOAD="$no_tmpfile" "$bin" --cli -d -p "$pass" "$f.enc"
before_run=:
cmp -s "$f" "$work/random.orig" || { echo "ROUND TRIP MISMATCH (hidden name)" >&2; exit 1; }
row "decrypt 1 file, random, hidden name" "$secs s" "$peak_mib" "unnamed output $base_secs s, paired" "$pair_ratio" "<=1.30" "$(holds "$pair_ratio" "<=" 1.30)"

# Verification makes decryption's checks and writes nothing: at most the time of the
# decryption of the same container, measured in one process, pair by pair.
read -r v d r _ < <("$verify_speed" "$f.enc" "$pass" "$runs")
row "verify 1 file, random" "$v s" "" "decrypt $d s, paired" "$r" "<=1.00" "$(holds "$r" "<=" 1.00)"

# Compressed: text-like data against gzip -9 (deflate at level 9 is the slow step)
# and, for decryption, against zlib inflating the same stream alone.
f=$work/text.txt
before_run="rm -f $f.enc"
median_run "$f" "$bin" --cli -c -p "$pass" "$f"
before_run=:
mbps=$(rate "$bytes" "$secs"); r=$(ratio "$mbps" "$gzip_mbps")
row "encrypt -c 1 file, text" "$mbps MB/s" "$peak_mib" "gzip -9 $gzip_mbps MB/s" "$r" ">=1.90" "$(holds "$r" ">=" 1.90)"
length=$(od -An -tu1 -j4 -N4 "$f.enc" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
payload=$(($(stat -c %s "$f.enc") - 8 - length - 64))
r=$(ratio "$payload" "$gzip_size")
row "  compressed size" "$payload B" "" "gzip -9 $gzip_size B" "$r" "<=1.01" "$(holds "$r" "<=" 1.01)"
cp "$f" "$work/text.orig"
before_run="rm -f $f"
container=$f.enc
limit_run inflate_alone "$throughput" "$f.enc" "$bin" --cli -d -p "$pass" "$f.enc"
before_run=:
cmp -s "$f" "$work/text.orig" || { echo "ROUND TRIP MISMATCH (text)" >&2; exit 1; }
mbps=$(rate "$bytes" "$secs"); r=$pair_ratio
# The payload is inflated during the pass that computes the tag, so inflating is the
# limit; without SHA instructions the tag takes more of the other core's time.
inflate_target=0.95
[[ $kind == nosha ]] && inflate_target=0.90
row "decrypt -c 1 file, text" "$mbps MB/s" "$peak_mib" "zlib inflate alone $limit MB/s" "$r" ">=$inflate_target" "$(holds "$r" ">=" "$inflate_target")"
read -r v d r _ < <("$verify_speed" "$f.enc" "$pass" "$runs")
row "verify -c 1 file, text" "$v s" "" "decrypt -c $d s, paired" "$r" "<=1.00" "$(holds "$r" "<=" 1.00)"
rm -f "$work/text.orig" "$f.enc"

# 1000 files of 1 KiB in one folder, paired with the baseline build when there is one.
small=$work/small
for mode in encrypt decrypt; do
    args=(--cli -p "$pass")
    [[ $mode == decrypt ]] && args=(--cli -d -p "$pass")
    if [[ -n $base ]]; then
        paired "$base" "${args[@]}" "$small" -- "$bin" "${args[@]}" "$small"
        row "$mode 1000 files of 1 KiB" "$secs s" "$peak_mib" "baseline $base_secs s, paired" "$pair_ratio" "<=0.55" "$(holds "$pair_ratio" "<=" 0.55)"
    else
        median_run /dev/null "$bin" "${args[@]}" "$small"
        row "$mode 1000 files of 1 KiB" "$secs s" "$peak_mib" "no baseline (-B)" "" "<=0.55" "-"
    fi
done
row "peak memory, every run above" "$peak_all MiB" "" "" "" "<64" "$(holds "$peak_all" "<" 64)"

# Peers on the same random file. The mask reaches only OpenSSL: gpg (libgcrypt) and age
# (Go) choose their own instructions.
f=$work/random.bin
peer() {  # peer NAME ENCRYPT-COMMAND DECRYPT-COMMAND (each a string run by bash)
    before_run="rm -f $f.peer"
    median_run "$f" bash -c "$2"; local e=$(rate "$bytes" "$secs")
    before_run="rm -f $f.back"
    median_run "$f.peer" bash -c "$3"; local d=$(rate "$bytes" "$secs")
    before_run=:
    rm -f "$f.peer" "$f.back"
    row "$1" "$e / $d MB/s" "" "ostrivan $enc / $dec MB/s" "" "faster" \
        "$(awk -v a="$enc" -v b="$e" -v c="$dec" -v d="$d" 'BEGIN { print (a > b ? "enc yes" : "enc NO") ", " (c > d ? "dec yes" : "dec NO") }')"
}
peer "openssl enc -pbkdf2 (no MAC), enc / dec" \
    "openssl enc -aes-256-cbc -pbkdf2 -iter 100000 -pass pass:$pass -in $f -out $f.peer" \
    "openssl enc -d -aes-256-cbc -pbkdf2 -iter 100000 -pass pass:$pass -in $f.peer -out $f.back"
gpg_home=$(mktemp -d); chmod 700 "$gpg_home"
gpg_args="--homedir $gpg_home --batch --yes --pinentry-mode loopback --passphrase $pass"
peer "gpg --symmetric AES256, no compression" \
    "gpg $gpg_args --symmetric --cipher-algo AES256 --compress-algo none -o $f.peer $f" \
    "gpg $gpg_args -d -o $f.back $f.peer"
rm -rf "$gpg_home"
# age reads a passphrase only from a terminal: script(1) gives it one.
if command -v age >/dev/null && command -v script >/dev/null; then
    peer "age -p, enc / dec" \
        "printf '%s\n%s\n' $pass $pass | script -qfec 'age -p -o $f.peer $f' /dev/null" \
        "printf '%s\n' $pass | script -qfec 'age -d -o $f.back $f.peer' /dev/null"
else
    row "age -p" "skipped" "" "no age or script(1)" "" "" ""
fi
rm -f "$f.enc" "$work/random.orig"
