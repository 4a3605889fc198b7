# SPDX-License-Identifier: MIT
# bash completion for qvkview (installed as share/bash-completion/completions/qvkview)
# Its file patterns are extended globs: bash-completion turns them on, a plain
# bash does not, so each listing turns them on in its own subshell.
_qvkview()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    case $prev in
        --scale | --greys) return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "--unpack --scale --greys -n --no-clobber -q --quiet -v --verbose
            -h --help --version" -- "$cur")
    else
        # FILE: a packed or band image; then OUT: a preview, a bitmap or a band image.
        local i names=0 pattern='!*.@([qQ][vV][kK]|[qQ][vV][rR])'
        for ((i = 1; i < COMP_CWORD; i++)); do
            case ${COMP_WORDS[i]} in
                --scale | --greys) i=$((i + 1)) ;;
                -*) ;;
                *) names=$((names + 1)) ;;
            esac
        done
        ((names > 0)) && pattern='!*.@([pP][nN][gG]|[bB][mM][pP]|[qQ][vV][rR])'
        mapfile -t COMPREPLY < <(shopt -s extglob; compgen -f -X "$pattern" -- "$cur"; compgen -d -- "$cur")
    fi
}
complete -o filenames -F _qvkview qvkview
