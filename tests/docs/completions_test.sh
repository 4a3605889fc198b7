#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shells' completions (tools/completions) for one shell: they offer every
# option that qvkprep's and qvkview's --help shows and every word their
# options take (as the programs' own refusals list them), and, run by the
# shell itself, complete what a user types.
# Usage: completions_test.sh bash|zsh|fish SOURCE-DIR BUILD-DIR
set -uo pipefail
shell=$1
completions=$(cd "$2" && pwd)/tools/completions
build=$(cd "$3" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

file_of() {  # the completion file of a program for this shell
  case $shell in
    bash) echo "$completions/$1.bash" ;;
    zsh) echo "$completions/_$1" ;;
    fish) echo "$completions/$1.fish" ;;
  esac
}

# Every option of --help, and every word of the options that take words.
for program in qvkprep qvkview; do
  file=$(file_of "$program")
  options=$("$build/$program" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]*//' | sort -u)
  for option in $options; do
    case $shell in
      fish)
        if [[ $option == --* ]]; then pattern=" -l ${option#--}( |$)"; else pattern=" -s ${option#-}( |$)"; fi ;;
      *) pattern="(^|[^a-z-])$option([^a-z-]|$)" ;;
    esac
    grep -Eq -- "$pattern" "$file" || fail "$shell, $program: $option is not offered"
  done
done
help=$("$build/qvkprep" --help)
for option in --fit --kernel --dither --format --rotate --kind --levels; do
  [[ $help == *" $option "* ]] || continue  # an option of another version
  words=$("$build/qvkprep" "$option" '?' --size 1x1 x.png 2>&1 | sed -n "s/.*is none of //p; s/.*: '?' does not.*//p" | tr -d ',')
  [[ $option == --format ]] && words="qvk qvr bmp h png"
  [[ $option == --rotate ]] && words="0 90 180 270"
  [[ -n $words ]] || fail "qvkprep $option: no words in its refusal"
  if [[ $shell == fish ]]; then key="-l ${option#--} "; else key=$option; fi
  line=$(grep -F -- "$key" "$(file_of qvkprep)" | head -1)
  for word in $words; do
    [[ " $line " =~ [^a-z-]$word[^a-z-] ]] || fail "$shell, qvkprep $option: '$word' is not offered"
  done
done

# What the shell itself completes, in a folder of pictures and others.
mkdir -p "$tmp/work/art"
touch "$tmp/work/photo.jpg" "$tmp/work/SPRITE.PNG" "$tmp/work/notes.txt" "$tmp/work/PIC.QVK"
cd "$tmp/work" || exit 1
case $shell in
  bash)
    # complete LINE: what bash completion offers for the last word of LINE, sorted.
    complete_line() {
      bash --norc -c '
        shopt -s extglob
        source "$1"
        read -ra COMP_WORDS <<<"$2"
        [[ $2 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        "_$3"
        printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$(file_of "$2")" "$1" "$2"
    }
    check() {
      local got
      got=$(complete_line "$2" "$1" | tr '\n' ' ')
      [[ $got == "$3" ]] || fail "bash, '$2': offered '$got', not '$3'"
    }
    check qvkprep "qvkprep --stri" "--strict "
    check qvkprep "qvkprep --dither f" "floyd-steinberg "
    check qvkprep "qvkprep --no-c" "--no-clobber "
    check qvkprep "qvkprep " "SPRITE.PNG art photo.jpg "
    check qvkprep "qvkprep -d " "art "
    check qvkview "qvkview " "PIC.QVK art "
    check qvkview "qvkview PIC.QVK " "SPRITE.PNG art "
    check qvkview "qvkview --scale 2 " "PIC.QVK art "
    check qvkview "qvkview --unp" "--unpack "
    check qvkconv "qvkconv PIC.QVK " "/s PIC.QVK SPRITE.PNG art notes.txt photo.jpg "
    ;;
  zsh)
    for program in qvkprep qvkview qvkconv; do
      zsh -n "$(file_of "$program")" || fail "zsh cannot read $(file_of "$program")"
      head -1 "$(file_of "$program")" | grep -qx "#compdef $program" || fail "_$program does not begin with #compdef $program"
    done
    ;;
  fish)
    check() {
      local got
      got=$(fish --no-config -c "source $(file_of "$1"); complete -C '$2'" | cut -f1 | sort | tr '\n' ' ')
      [[ $got == "$3" ]] || fail "fish, '$2': offered '$got', not '$3'"
    }
    check qvkprep "qvkprep --stri" "--strict "
    check qvkprep "qvkprep --fit " "contain cover stretch "
    check qvkprep "qvkprep --no-c" "--no-clobber "
    check qvkview "qvkview --unp" "--unpack "
    ;;
esac
exit $((failures > 0))
