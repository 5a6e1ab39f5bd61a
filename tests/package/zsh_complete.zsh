# Completes one command line in an interactive zsh on a pseudo-terminal, the way a
# user's Tab does, and prints the matches offered, one a line, in the order they came.
# Usage: zsh -f zsh_complete.zsh FPATH_DIR DUMP_FILE LINE   (run in the folder to
# complete in; the completion system's index of functions is kept in DUMP_FILE, which
# the first run writes and the others read: building it takes seconds)
zmodload zsh/zpty
dir=$1 dump=$2 line=$3
matches=$(mktemp)
trap 'zpty -d shell 2>/dev/null; rm -f $matches' EXIT

# Input sent before the shell's line editor is ready can be dropped, so each line is
# typed only once the prompt is out. The prompt's text never appears in what is typed.
zpty shell zsh -f -i
zpty -w shell "PS1='<P''S1>' PS2=''; unsetopt beep; fpath=(${(q)dir} \$fpath);" \
    "autoload -U compinit; compinit -u -d ${(q)dump}"
# Every match the completion adds also goes to the file; calls that only ask which
# words would match (-O, -A, -D) add nothing and pass straight through.
zpty -w shell 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits; builtin compadd -A hits "$@"; (( $#hits )) && print -l -- $hits >> '${(q)matches}'
  builtin compadd "$@"
}'
zpty -w shell "print -- READY''MARK"
zpty -r shell out '*READYMARK*'
zpty -r shell out '*<PS1>'

zpty -w -n shell "$line"$'\t'
zpty -w shell $'\C-u'"print -- DONE''MARK"
zpty -r shell out '*DONEMARK*'
# An error of the completion function shows on the terminal; nothing else is printed.
setopt extended_glob
[[ $out == *(_ostrivan|_arguments|_files):* ]] &&
    { print -r -- "zsh: ${out//$'\e'\[[0-9;?]#[A-Za-z]/}"; exit 1 }
awk '!seen[$0]++' $matches
