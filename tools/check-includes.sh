#!/usr/bin/env bash
# Checks every #include of the sources against the dependency rules of core/README.md
# and ui/README.md and the top-level layout (ui -> job -> core, app -> ui and job), and
# the third-party headers against the folders allowed to include them, in every part:
# OpenSSL, zlib, JSON and zxcvbn only in the folders of core/ that own them, Qt nowhere
# in core/ and, of app/, only in the desktop's files. Prints each include against the
# rule as "file:line: ..." and fails when there is one.
# Usage: tools/check-includes.sh [SOURCE_DIR]   (default: the repository holding this script)
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2

# What each folder of core/ may include besides itself and core/constants.h.
declare -A core_may=(
    [base]=""
    [crypto]="base"
    [gzip]="base"
    [flow]="base"
    [format]="base crypto"
    [strength]="base crypto"
    [io]="base crypto format"
    [ops]="base crypto format io gzip flow"
    [batch]="base crypto format io gzip flow ops strength"
)
# What each folder of ui/ may include of ui/ besides itself.
declare -A ui_may=(
    [base]=""
    [password]="base"
    [selection]="base"
    [run]="base password"
    [window]="base password selection run"
    [splash]=""
)
# What each top-level part may include besides itself.
declare -A part_may=([core]="" [job]="core" [ui]="core job" [app]="core job ui")

include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">]'
status=0
violation() {
    echo "$1:$2: $3"
    status=1
}

# Sets `folder_of` to the folder of its part (core/ or ui/) that a path lies in ("" for
# the part's top).
part_folder() {
    local rest=${1#*/}
    folder_of=""
    [[ $rest == */* ]] && folder_of=${rest%%/*}
}

# Checks an include of `target`, a header of the same part (core or ui) as `file`, which
# lies in `folder`, against the folder rule `rule` (the name of core_may or ui_may).
check_folders() {
    local file=$1 number=$2 target=$3 folder=$4 part=${1%%/*}
    local -n rule=$5
    part_folder "$target"
    local target_folder=$folder_of
    if [[ -z $folder || -z $target_folder || -z ${rule[$target_folder]+set} ]]; then
        violation "$file" "$number" "includes \"$target\": $part's headers lie in its folders"
    elif [[ $target_folder != "$folder" && " ${rule[$folder]} " != *" $target_folder "* ]]; then
        violation "$file" "$number" \
            "includes \"$target\": $part/$folder/ may include only ${rule[$folder]:-itself}"
    fi
}

check_file() {
    local file=$1 part=${1%%/*} folder="" line number=0 target
    [[ $part == core || $part == ui ]] && part_folder "$file" && folder=$folder_of
    while IFS= read -r line; do
        ((++number))
        [[ $line =~ $include_line ]] || continue
        local quote=${BASH_REMATCH[1]} target=${BASH_REMATCH[2]}
        if [[ $quote == '<' ]]; then
            # `in` is the file's folder of core/ ("" outside core/): the libraries that
            # core/ wraps are reached through it everywhere else.
            local in=${part}/${folder}
            case $target in
                nlohmann/*)
                    [[ $in == core/format && $file == *.cpp ]] ||
                        violation "$file" $number "includes <$target>: JSON stays in core/format/*.cpp" ;;
                openssl/evp.h)
                    [[ $in == core/crypto && $file == *.cpp ]] ||
                        violation "$file" $number "includes <$target>: only core/crypto/*.cpp may" ;;
                openssl/*)
                    [[ $in == core/crypto ]] ||
                        violation "$file" $number "includes <$target>: OpenSSL stays in core/crypto/" ;;
                zlib.h)
                    [[ $in == core/gzip ]] ||
                        violation "$file" $number "includes <$target>: zlib stays in core/gzip/" ;;
                zxcvbn.h)
                    [[ $in == core/strength && $file == *.cpp ]] ||
                        violation "$file" $number "includes <$target>: only core/strength/*.cpp may" ;;
                Q*)
                    if [[ $part == core ]]; then
                        violation "$file" $number "includes <$target>: core/ knows nothing of Qt"
                    elif [[ $part == app && $file != app/desktop.* ]]; then
                        violation "$file" $number "includes <$target>: of app/, only the desktop's files use Qt"
                    fi ;;
            esac
            continue
        fi
        local target_part=${target%%/*}
        if [[ $target == .* || ($part == core && $target_part != core) ]]; then
            violation "$file" $number "includes \"$target\": project headers go by their path from the top"
            continue
        fi
        [[ -n ${part_may[$target_part]+set} ]] || continue  # a header of the part's own folder
        if [[ $target_part != "$part" && " ${part_may[$part]} " != *" $target_part "* ]]; then
            violation "$file" $number "includes \"$target\": $part/ may include only ${part_may[$part]:-itself}"
            continue
        fi
        [[ $target_part == "$part" ]] || continue
        case $part in
            core)
                [[ $target == core/constants.h ]] && continue
                check_folders "$file" $number "$target" "$folder" core_may ;;
            ui) check_folders "$file" $number "$target" "$folder" ui_may ;;
        esac
    done <"$file"
}

sources=$(find core job ui app -name '*.h' -o -name '*.cpp' -o -name '*.h.in' | sort)
for file in $sources; do
    part=${file%%/*}
    part_folder "$file"
    if [[ $part == core && -n $folder_of && -z ${core_may[$folder_of]+set} ]]; then
        violation "$file" 0 "core/$folder_of/ is no folder of the rule (core/README.md)"
        continue
    fi
    if [[ $part == ui && -z $folder_of ]]; then
        violation "$file" 0 "ui/'s sources lie in its folders (ui/README.md)"
        continue
    fi
    if [[ $part == ui && -z ${ui_may[$folder_of]+set} ]]; then
        violation "$file" 0 "ui/$folder_of/ is no folder of the rule (ui/README.md)"
        continue
    fi
    check_file "$file"
done
exit $status
