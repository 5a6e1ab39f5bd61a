#!/usr/bin/env bash
# Installs a build into a throw-away root and completes the program's command lines in
# bash, zsh and fish, each shell finding the installed completion where it looks for it,
# in a folder that holds a plain file, a container and a subfolder.
# Usage: check_completions.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
share=$root/usr/share
files=$root/files
mkdir -p "$files/sub" "$root/home"
touch "$files/a.txt" "$files/b.enc"
cd "$files"
# Only the installed tree's data and no user's settings; fish loads a command's
# completion only for a command it finds on PATH.
export HOME=$root/home XDG_CONFIG_HOME=$root/home/config XDG_DATA_HOME=$root/home/data
export XDG_DATA_DIRS=$share PATH=$root/usr/bin:$PATH

# Each prints the candidates offered for LINE (the cursor at its end), one a line, in
# the shell's order, folders without their trailing slash.
complete_bash() {
    # bash-completion finds the file in XDG_DATA_DIRS; the line is split into words the
    # way readline splits it, at blanks and at "=".
    bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        __load_completion ostrivan && registered=$(complete -p ostrivan) || exit 3
        [[ $registered =~ -F\ ([^ ]+) ]] || exit 3
        COMP_LINE=$1 COMP_POINT=${#1}
        read -ra COMP_WORDS <<<"${COMP_LINE//=/ = }"
        [[ $COMP_LINE == *[\ =] ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        "${BASH_REMATCH[1]}" ostrivan "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$1"
}
complete_zsh() {
    zsh -f "$here/zsh_complete.zsh" "$share/zsh/vendor-completions" "$root/zcompdump" "$1"
}
complete_fish() {
    # shellcheck disable=SC2016 # fish expands $argv itself
    fish -c 'complete -C -- $argv[1]' "$1" | cut -f1 | sed 's|/$||'
}
# Whether the two lists of words hold the same words, in any order.
same_words() {
    local -a a b
    local -A seen=()
    local w
    read -ra a <<<"$1"
    read -ra b <<<"$2"
    ((${#a[@]} == ${#b[@]})) || return 1
    for w in "${a[@]}"; do seen[$w]=1; done
    for w in "${b[@]}"; do [[ -n ${seen[$w]:-} ]] || return 1; done
}

options='-c -d -h -p -s --compress --decrypt --help --password --shred --verify --version'
# LINE | offered (bash and zsh offer only these) | what fish offers after them
cases="
ostrivan -|--cli|
ostrivan --cli|--cli|
ostrivan --cli -|$options|
ostrivan a.txt --cli -|$options|
ostrivan --cli --pass|--password|
ostrivan --cli -p ||
ostrivan --cli --password ||
ostrivan --cli --password=||
ostrivan --cli -cp ||
ostrivan --cli -d |b.enc sub|a.txt
ostrivan --cli --verify |b.enc sub|a.txt
ostrivan --cli -sd |b.enc sub|a.txt
ostrivan --cli -d b|b.enc|
ostrivan --cli -d a|a.txt|
ostrivan --cli -pd |a.txt b.enc sub|
ostrivan --cli -- -||
ostrivan --cli |a.txt b.enc sub|
ostrivan |a.txt b.enc sub|
ostrivan -d |a.txt b.enc sub|"
status=0
while IFS='|' read -r line first after; do
    [[ -n $line ]] || continue
    for shell in bash zsh fish; do
        got=$("complete_$shell" "$line") || fail "$shell: completing '$line': $got"
        mapfile -t list <<<"$got"
        read -ra first_words <<<"$first"
        n=${#first_words[@]}
        want_rest=''
        [[ $shell == fish ]] && want_rest=$after
        if ! same_words "${list[*]:0:n}" "$first" || ! same_words "${list[*]:n}" "$want_rest"; then
            echo "FAIL: $shell '$line': got '${list[*]}', expected '$first' then '$want_rest'"
            status=1
        fi
    done
done <<<"$cases"
[[ $status == 0 ]] || exit 1
echo "completions ok: bash, zsh and fish"
