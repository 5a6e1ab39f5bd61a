# fish completion for ostrivan

# "--cli" anywhere on the line selects the console mode and its options; without it
# the window starts with the paths given.
function __ostrivan_console
    contains -- --cli (commandline -opc)
end

# With -d/--decrypt or --verify the paths are containers.
function __ostrivan_containers
    __ostrivan_console; or return 1
    set -l words (commandline -opc)
    set -e words[1]
    while set -q words[1]
        switch $words[1]
            case --
                return 1
            case --decrypt --verify
                return 0
            case -p --password
                set -e words[1]
            case '-*'
                # Grouped short options: letters up to a "p", whose value is the rest
                # of the word or else the next word.
                string match -qr -- '^-[cdsh]*d' $words[1]; and return 0
                string match -qr -- '^-[cdsh]*p$' $words[1]; and set -e words[1]
        end
        set -e words[1]
    end
    return 1
end

complete -c ostrivan -f
complete -c ostrivan -n 'not __ostrivan_console' -l cli -d 'Encrypt or decrypt in the terminal'
complete -c ostrivan -n __ostrivan_console -s d -l decrypt -d 'Decrypt mode'
complete -c ostrivan -n __ostrivan_console -l verify -d 'Verify containers without writing anything'
complete -c ostrivan -n __ostrivan_console -s p -l password -x -d 'Encryption password'
complete -c ostrivan -n __ostrivan_console -s c -l compress -d 'Compress before encryption'
complete -c ostrivan -n __ostrivan_console -s s -l shred -d 'Securely delete original files'
complete -c ostrivan -n __ostrivan_console -s h -l help -d 'Show the help and exit'
complete -c ostrivan -n __ostrivan_console -l version -d "Show the program's version and exit"
# Containers and folders first, then every other file.
complete -c ostrivan -n __ostrivan_containers -k -a '(__fish_complete_suffix .enc)'
complete -c ostrivan -n 'not __ostrivan_containers' -F
