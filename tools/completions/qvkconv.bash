# SPDX-License-Identifier: MIT
# bash completion for qvkconv (installed as share/bash-completion/completions/qvkconv):
# IN-FILE [OUT-FILE] [/s]
_qvkconv()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -f -X '!*.@([bB][mM][pP])' -- "$cur"; compgen -d -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -W "/s" -- "$cur"; compgen -f -- "$cur")
    fi
}
complete -o filenames -F _qvkconv qvkconv
