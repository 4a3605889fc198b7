# SPDX-License-Identifier: MIT
# bash completion for qvkconv (installed as share/bash-completion/completions/qvkconv):
# IN-FILE [OUT-FILE] [/s]
# Its file patterns are extended globs: bash-completion turns them on, a plain
# bash does not, so each listing turns them on in its own subshell.
_qvkconv()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(shopt -s extglob; compgen -f -X '!*.@([bB][mM][pP])' -- "$cur"; compgen -d -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -W "/s" -- "$cur"; compgen -f -- "$cur")
    fi
}
complete -o filenames -F _qvkconv qvkconv
