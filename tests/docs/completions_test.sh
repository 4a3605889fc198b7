#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shells' completions, as installed (cmake --install), for one shell:
# they offer every option that qvkprep's and qvkview's --help shows and every
# word their options take (as the programs' own refusals list them), and the
# shell itself, set up as the README's "Shell completions" says, completes
# what a user types.
# Usage: completions_test.sh bash|zsh|fish SOURCE-DIR BUILD-DIR [BASH-COMPLETION]
# BASH-COMPLETION: the bash-completion package's bash_completion script, for
# the setup that relies on it (bash only; left out where it is not installed).
set -uo pipefail
shell=$1
source_dir=$(cd "$2" && pwd)
build=$(cd "$3" && pwd)
bash_completion=${4:-}
# shellcheck source-path=SCRIPTDIR source=../support/test_script.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_script.sh"
# Nothing of the user's own settings.
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_DATA_DIRS BASH_COMPLETION_USER_DIR ZDOTDIR

# Two installs: ~/.local, the README's prefix, and /usr/local, which the
# README's settings name for another prefix (moved into the temporary folder).
home=$tmp/home
other_prefix=$tmp/usr/local
for prefix in "$home/.local" "$other_prefix"; do
  cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; echo "FAIL: cmake --install $build --prefix $prefix"; exit 1; }
done
share=$home/.local/share

file_of() {  # the installed completion file of a program for this shell
  case $shell in
    bash) echo "$share/bash-completion/completions/$1" ;;
    zsh) echo "$share/zsh/site-functions/_$1" ;;
    fish) echo "$share/fish/vendor_completions.d/$1.fish" ;;
  esac
}

# Every option of --help, and every word of the options that take words.
for program in qvkprep qvkview qvkconv; do
  [[ -f $(file_of "$program") ]] || fail "$shell: $(file_of "$program") is not installed"
done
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
    [[ " $line " =~ [^a-z-]${word}[^a-z-] ]] || fail "$shell, qvkprep $option: '$word' is not offered"
  done
done

# The README's settings: each fenced block of its "Shell completions"
# section in the language of a shell begins with a comment that names the
# file it goes in (under ~); /usr/local stands for the second install.
# readme_settings SHELL HOME: writes that shell's settings into HOME.
readme_settings() {
  local lang=$1 into=$2
  awk -v lang="$lang" '
    /^## / { section = ($0 == "## Shell completions") }
    !section { next }
    { bare = $0; sub(/^ +/, "", bare) }
    !fence && bare == "```" lang { fence = 1; file = ""; next }
    fence && bare == "```" { fence = 0; next }
    fence && file == "" { sub(/^# ~\//, "", bare); file = bare; next }
    fence { print file "\t" bare }
  ' "$source_dir/README.md" | while IFS=$'\t' read -r file line; do
    mkdir -p "$(dirname "$into/$file")"
    printf '%s\n' "${line//\/usr\/local/$other_prefix}" >>"$into/$file"
  done
}
readme_home=$tmp/readme-home
mkdir -p "$readme_home" "$tmp/bare-home"
readme_settings "$shell" "$readme_home"
[[ -n $(ls -A "$readme_home") ]] || fail "README.md: no settings for $shell under \"## Shell completions\""
# The README's settings find the ~/.local install in the README's home.
ln -s "$home/.local" "$readme_home/.local"

# offered SETUP LINE: what the shell offers for the last word of LINE (Tab
# at its end), one a line, sorted, in the folder of pictures made below.
# SETUP: readme (the README's settings), bare (no settings; the ~/.local
# install alone), bash-completion (bash: the package's script, as Debian's
# ~/.bashrc loads it) or other-prefix (fish: the README's settings, without
# the ~/.local install).
offered() {
  local setup=$1 line=$2 user_home bin=$home/.local/bin
  case $setup in
    readme) user_home=$readme_home ;;
    bare | bash-completion) user_home=$home ;;
    other-prefix)
      user_home=$tmp/other-home bin=$other_prefix/bin
      rm -rf "$user_home" && mkdir -p "$user_home" && readme_settings fish "$user_home" ;;
  esac
  # The installed programs on the PATH, as a user has them (fish completes
  # only commands that it finds).
  local PATH=$bin:$PATH
  case $shell in
    bash)
      local load=
      [[ $setup == readme ]] && load='source ~/.bashrc'
      [[ $setup == bash-completion ]] && load="source $bash_completion"
      HOME=$user_home bash --norc --noprofile -c '
        eval "$1"
        read -ra COMP_WORDS <<<"$2"
        [[ $2 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$2 COMP_POINT=${#2}
        # bash-completion loads a completion when first asked for it.
        registered=$(complete -p "${COMP_WORDS[0]}" 2>/dev/null) ||
          { _completion_loader "${COMP_WORDS[0]}" 2>/dev/null; registered=$(complete -p "${COMP_WORDS[0]}"); } || exit 1
        function=${registered#*-F } function=${function%% *}
        "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$load" "$line" ;;
    zsh)
      : >"$tmp/zsh-offered"
      HOME=$user_home timeout 60 zsh -f "$tmp/zsh-tab.zsh" "$line" "$tmp/zsh-offered" || echo "(zsh did not answer)"
      cat "$tmp/zsh-offered" ;;
    fish)
      # shellcheck disable=SC2016  # $argv is fish's
      HOME=$user_home fish -c 'complete -C $argv[1]' "$line" | cut -f1 ;;
  esac | grep -v '^$' | sort -u
}

# zsh-tab.zsh LINE OUT: an interactive zsh (reading ~/.zshrc) on a
# pseudo-terminal, whose compadd also writes what it adds to OUT, is given
# LINE and Tab. Each step waits for the shell to print a marker (6*7, so that
# the echo of the command is not taken for its output).
cat >"$tmp/zsh-tab.zsh" <<'ZSH'
zmodload zsh/zpty || exit 1
zpty qvk zsh -i
zpty -w qvk "PS1='> '; compadd() { local -a m; builtin compadd -O m \"\$@\"; print -rl -- \$m >>${(q)2}; builtin compadd \"\$@\"; }; print QVK_READY\$((6*7))"
# The prompt after the marker: the line editor is reading keys, so Tab is not
# typed ahead of it (where it may be lost).
zpty -r qvk out '*QVK_READY42*> ' || exit 1
zpty -w -n qvk "$1"$'\t'
zpty -w qvk $'\C-u'"print QVK_DONE\$((6*7))"
zpty -r qvk out '*QVK_DONE42*' || exit 1
zpty -d qvk
ZSH

# check SETUP LINE EXPECTED: EXPECTED is what is offered, space-separated.
check() {
  local got
  got=$(offered "$1" "$2" | tr '\n' ' ')
  [[ $got == "$3" ]] || fail "$shell ($1), '$2': offered '$got', not '$3'"
}

mkdir -p "$tmp/work/art"
touch "$tmp/work/photo.jpg" "$tmp/work/SPRITE.PNG" "$tmp/work/notes.txt" "$tmp/work/PIC.QVK" "$tmp/work/OLD.BMP"
cd "$tmp/work" || exit 1
case $shell in
  bash) setups=(readme) && [[ -n $bash_completion ]] && setups+=(bash-completion) ;;
  zsh) setups=(readme) ;;
  fish) setups=(readme bare other-prefix) ;;
esac
for setup in "${setups[@]}"; do
  check "$setup" "qvkprep --dit" "--dither --dither-strength "
  check "$setup" "qvkprep --dither flo" "floyd-steinberg "
  check "$setup" "qvkprep --stri" "--strict "
  check "$setup" "qvkprep --fit " "contain cover stretch "
  check "$setup" "qvkprep --no-c" "--no-clobber "
  check "$setup" "qvkview --unp" "--unpack "
  if [[ $shell == bash ]]; then
    check "$setup" "qvkprep " "OLD.BMP SPRITE.PNG art photo.jpg "
    check "$setup" "qvkprep -d " "art "
    check "$setup" "qvkview " "PIC.QVK art "
    check "$setup" "qvkview PIC.QVK " "OLD.BMP SPRITE.PNG art "
    check "$setup" "qvkview --scale 2 " "PIC.QVK art "
    check "$setup" "qvkconv " "OLD.BMP art "
    check "$setup" "qvkconv PIC.QVK " "/s OLD.BMP PIC.QVK SPRITE.PNG art notes.txt photo.jpg "
  fi
done
exit $((failures > 0))
