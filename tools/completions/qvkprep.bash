# SPDX-License-Identifier: MIT
# bash completion for qvkprep (installed as share/bash-completion/completions/qvkprep)
# Its file patterns are extended globs: bash-completion turns them on, a plain
# bash does not, so each listing turns them on in its own subshell.
_qvkprep()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local words=
    case $prev in
        --fit) words="contain cover stretch" ;;
        --rotate) words="0 90 180 270" ;;
        --kernel) words="auto nearest box linear lanczos3" ;;
        --dither) words="auto none ordered blue-noise floyd-steinberg atkinson jarvis stucki sierra sierra-lite" ;;
        --kind) words="auto art photo" ;;
        --levels) words="auto nearest spread" ;;
        --background) words="0 1 2 3 4" ;;
        --format) words="qvk qvr bmp h png" ;;
        --flip) words="h v hv" ;;
        -o | --output | --depfile)
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return ;;
        -d | --directory)
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return ;;
        --size | --greys | --map | --scale | -j | --jobs | --tile | --frames | --crop | --dither-strength | --brightness | --contrast | \
            --gamma | --sharpen) return ;;
    esac
    if [[ -n $words ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
    elif [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "--size --fit --rotate --flip --crop --kernel --background --tile --frames --kind --levels
            --greys --dither --dither-strength --map --shared-map --strict --classic --auto-level --brightness --contrast --gamma
            --sharpen --invert --print-map -o --output --scale -d --directory --format --depfile -n --no-clobber --check
            -j --jobs -q --quiet -v --verbose -h --help --version" -- "$cur")
    else
        # Pictures, and folders on the way to them.
        mapfile -t COMPREPLY < <(shopt -s extglob; compgen -f -X '!*.@([pP][nN][gG]|[jJ][pP][gG]|[jJ][pP][eE][gG]|[gG][iI][fF]|[bB][mM][pP])' -- "$cur"
                                 compgen -d -- "$cur")
    fi
}
complete -o filenames -F _qvkprep qvkprep
