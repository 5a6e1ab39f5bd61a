# bash completion for ostrivan                             -*- shell-script -*-

# "--cli" anywhere on the line selects the console mode and its options; without it
# the window starts with the paths given. With -d/--decrypt or --verify the paths are
# containers: *.enc files and folders are offered, and every file only when none of
# those match.
_ostrivan()
{
    # shellcheck disable=SC2034 # split is set by _init_completion
    local cur prev words cword split
    _init_completion -s || return

    # A password is never completed, neither alone nor joined to its option.
    case $prev in
        -p | --password) return ;;
    esac
    [[ $prev =~ ^-[dcsh]+p$ ]] && return

    local i word console='' containers='' options_end=''
    for ((i = 1; i < ${#words[@]}; i++)); do
        ((i == cword)) && continue
        word=${words[i]}
        # The program takes the first "--cli" wherever it stands, even after "--".
        [[ $word == --cli ]] && console=1
        [[ -n $options_end ]] && continue
        case $word in
            --) ((i < cword)) && options_end=1 ;;
            --decrypt | --verify) containers=1 ;;
            -p | --password) ((i++)) ;;
            -[!-]*)
                # Grouped short options: letters up to a "p", whose value is the rest
                # of the word or else the next word.
                [[ $word =~ ^-[dcsh]*p$ ]] && ((i++))
                word=${word%%p*}
                [[ $word == *d* ]] && containers=1
                ;;
        esac
    done

    if [[ $cur == -* && -z $options_end ]]; then
        if [[ -n $console ]]; then
            mapfile -t COMPREPLY < <(compgen -W '-d --decrypt --verify -p --password
                -c --compress -s --shred -h --help --version' -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W '--cli' -- "$cur")
        fi
        return
    fi

    if [[ -n $console && -n $containers ]]; then
        _filedir enc
        ((${#COMPREPLY[@]})) && return
    fi
    _filedir
} &&
    complete -F _ostrivan ostrivan

# ex: filetype=sh
