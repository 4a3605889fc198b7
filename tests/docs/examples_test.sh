#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every command that README.md, docs/*.md and the manual pages' EXAMPLES
# show, run as a reader runs it: page by page, in order, in a temporary
# folder that holds the bundled pictures (examples/, and photo.jpg,
# scene.png, sprite.png, dusk.jpg (the photo again), PIC.BMP and art/ beside it), and
# build/ with the programs, which are also on the PATH; ~/.local holds libqvk
# as docs/development.md installs it there (pkg-config and CMake find it as
# the pages tell them, nothing here points them at it). How a page marks its
# commands:
#
#   Markdown: a fenced block ```sh holds commands, one a line (a trailing
#   backslash continues it; # begins a comment); a ```console block holds
#   "$ command" lines, each followed by the output it must print exactly
#   (standard output and error together). Other fenced blocks are not
#   commands. A line <!-- example: MODE --> just before a fence sets how the
#   block runs:
#     fails    each command must end with a non-zero exit code
#     ci       a command that builds, installs or checks the project itself:
#              it must occur, as written, in .ci/run or a .ci/*.sh script,
#              which CI runs (or be bash .ci/run, CI itself)
#     serves   a server: still running after two seconds, and answering on
#              its port by then. The test runs it on a free port it picks,
#              written in place of the port the page shows ($shown_port below):
#              a server already on that one (another run of the suite, on
#              the same machine) would fail the run.
#     lists    a ctest command on build/: run as written with -N added, on
#              a copy of this build's lists of tests, it must name at least
#              one test (it lists them rather than running the suite inside
#              the suite)
#   Manual pages: in EXAMPLES, every .B line is a command (a trailing
#   backslash continues it, roff escapes undone); a line
#   .\" example: MODE sets how the next command runs.
#
# Usage: examples_test.sh SOURCE-DIR BUILD-DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
# shellcheck source-path=SCRIPTDIR source=../support/test_script.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_script.sh"

# Pages whose commands their own tests run (the Python package's).
own_tests=(docs/python.md)

count=0

# The port that the pages' servers show.
shown_port=8000
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])'
}

# Once for every page: each page's ~/.local is a link to it.
prefix=$tmp/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install $build_dir"; exit 1; }

# A folder as the reader has it after the quick start, a new one for each page.
fresh() {
  work=$page_folder
  mkdir -p "$work/build/tools/qvkview" "$work/home" "$work/art"
  ln -s "$prefix" "$work/home/.local"
  cp -r "$source_dir/examples" "$work/examples"
  cp "$source_dir/examples/photo.jpg" "$source_dir/examples/sprite.png" "$source_dir/examples/scene.png" \
     "$source_dir/examples/walk.gif" "$work/"
  cp "$source_dir/examples/HILLS.BMP" "$work/PIC.BMP"
  cp "$source_dir/examples/sprite.png" "$work/art/sprite.png"
  cp "$source_dir/examples/photo.jpg" "$work/art/photo.jpg"
  cp "$source_dir/examples/photo.jpg" "$work/dusk.jpg"
  for program in qvkconv qvkview qvkprep; do
    ln -s "$build_dir/$program" "$work/build/$program"
  done
  ln -s "$build_dir/tools/qvkview/bmp2png" "$work/build/tools/qvkview/bmp2png"
  ln -s "$build_dir/man" "$work/build/man"
  # What the quick start's first command leaves: its conversion, run twice
  # with no input, as a reader runs the command again.
  for run in first second; do
    (cd "$work" && bash -c "$quick_start_conversion" >/dev/null </dev/null) ||
      fail "the quick start's conversion failed on its $run run in $work: $quick_start_conversion"
  done
}

# The README's first quick-start command after its build: the conversion.
quick_start_conversion=$(grep -m1 '^\./deps\.sh && ' "$source_dir/README.md" | sed -n 's/^.*cmake --build build -j && //p')
[[ -n $quick_start_conversion ]] || fail "README.md: no quick-start command that builds, then converts"

# This build's lists of tests, copied into folder $1, so that a ctest there
# names this build's tests and writes its logs there, not into the build.
test_lists() {
  (cd "$build_dir" && find . -name CTestTestfile.cmake -exec cp --parents {} "$1" \;)
}

# example WHERE MODE COMPARE, the command on descriptor 3, the output it must
# print on descriptor 4 (COMPARE is "output" for console blocks).
example() {
  local where=$1 mode=$2 compare=$3 command expected out status=0
  command=$(cat <&3)
  expected=$(cat <&4)
  count=$((count + 1))
  case $mode in
    ci)
      local line found=false
      [[ $command == "bash .ci/run" ]] && return  # CI itself
      line=$(printf '%s' "$command" | sed -e ':a' -e '/\\$/N; s/\\\n[[:space:]]*/ /; ta')
      for script in "$source_dir"/.ci/run "$source_dir"/.ci/*.sh; do
        grep -qF -- "$line" "$script" && found=true
      done
      $found || fail "$where: CI does not run this command as written: $line"
      return ;;
    lists)
      [[ $command == "ctest "* ]] || { fail "$where: not a ctest command: $command"; return; }
      [[ -f $work/build/CTestTestfile.cmake ]] || test_lists "$work/build"
      (cd "$work" && bash -c "ctest -N ${command#ctest }") </dev/null >"$tmp/out" 2>&1
      status=$?
      if [[ $status -ne 0 ]] || ! grep -Eq '^Total Tests: [1-9]' "$tmp/out"; then
        fail "$where: names no test (exit code $status): $command"
        cat "$tmp/out"
      fi
      return ;;
    serves)
      local port server answered=false
      grep -qw -- "$shown_port" <<<"$command" ||
        { fail "$where: a server on another port than $shown_port, which the test replaces: $command"; return; }
      port=$(free_port) || { fail "$where: no free port to serve on"; return; }
      (cd "$work" && HOME=$work/home PATH=$work/build:$PATH timeout 2 bash -c "${command//$shown_port/$port}") \
        </dev/null >"$tmp/out" 2>&1 &
      server=$!
      while kill -0 "$server" 2>/dev/null; do
        if (exec 5<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then answered=true; break; fi
        sleep 0.1
      done
      wait "$server"
      status=$?
      if [[ $status -ne 124 ]]; then
        fail "$where: ended (exit code $status) instead of serving on port $port: $command"
        cat "$tmp/out"
      elif ! $answered; then
        fail "$where: nothing answers on port $port, written in place of $shown_port: $command"
      fi
      return ;;
  esac
  (cd "$work" && HOME=$work/home PATH=$work/build:$PATH bash -o pipefail -c "$command") \
    </dev/null >"$tmp/out" 2>&1
  status=$?
  out=$(cat "$tmp/out")
  if [[ $mode == fails ]]; then
    [[ $status -ne 0 ]] || fail "$where: expected to fail, ended with exit code 0: $command"
  elif [[ $status -ne 0 ]]; then
    fail "$where: exit code $status: $command"
    printf '%s\n' "$out"
  fi
  if [[ $compare == output && $out != "$expected" ]]; then
    fail "$where: other output than shown: $command"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$out")
  fi
}

# Markdown to a script of example calls.
markdown_examples() {
  awk -v page="$1" '
    function flush() {
      if (cmd == "") return
      printf "example %s %s %s 3<<'"'"'QVK_COMMAND'"'"' 4<<'"'"'QVK_OUTPUT'"'"'\n%s\nQVK_COMMAND\n%s\nQVK_OUTPUT\n", where, mode, fence == "console" ? "output" : "status", cmd, output
      cmd = ""; output = ""
    }
    # A fence may be indented, in a list.
    { bare = $0; sub(/^ +/, "", bare) }
    /^<!-- example: [a-z]+ -->$/ { pending = $3; next }
    !fence && bare ~ /^```(sh|console)$/ { fence = substr(bare, 4); mode = pending == "" ? "run" : pending; pending = ""; next }
    !fence && bare ~ /^```/ { other = !other; pending = ""; next }
    other { next }
    fence && bare == "```" { flush(); fence = ""; next }
    fence == "sh" {
      if (cont) { cmd = cmd "\n" $0; cont = /\\$/; if (!cont) flush(); next }
      if ($0 ~ /^[[:space:]]*(#|$)/) next
      where = page ":" NR; cmd = $0; cont = /\\$/; if (!cont) flush(); next
    }
    fence == "console" {
      if (cont) { cmd = cmd "\n" $0; cont = /\\$/; next }
      if (bare ~ /^\$ /) { flush(); where = page ":" NR; cmd = substr(bare, 3); cont = /\\$/; next }
      output = output == "" ? $0 : output "\n" $0; next
    }
    { pending = "" }
  ' "$source_dir/$1"
}

# A manual page's EXAMPLES to a script of example calls.
manual_examples() {
  awk -v page="$1" '
    /^\.SH / { inside = ($0 ~ /^\.SH "?EXAMPLES"?$/); next }
    !inside { next }
    /^\.\\" example: [a-z]+$/ { pending = $3; next }
    /^\.B / {
      line = $0
      sub(/^\.B[[:space:]]+/, "", line)
      if (line ~ /^".*"$/) line = substr(line, 2, length(line) - 2)
      gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\\(dq/, "\"", line)
      gsub(/\\&/, "", line); gsub(/\\e/, "\\", line)
      if (cmd == "") { cmd = line; where = page ":" NR } else cmd = cmd "\n" line
      if (line ~ /\\$/) next
      printf "example %s %s status 3<<'"'"'QVK_COMMAND'"'"' 4<<'"'"'QVK_OUTPUT'"'"'\n%s\nQVK_COMMAND\n\nQVK_OUTPUT\n", where, pending == "" ? "run" : pending, cmd
      cmd = ""; pending = ""
    }
  ' "$source_dir/$1"
}

cd "$source_dir" || exit 1
pages=(README.md docs/*.md)
manuals=(docs/*.1)
for page in "${pages[@]}" "${manuals[@]}"; do
  [[ -f $page ]] || continue
  [[ " ${own_tests[*]} " == *" $page "* ]] && continue
  page_folder=$tmp/$(echo "$page" | tr / _)
  fresh
  if [[ $page == *.md ]]; then
    markdown_examples "$page" >"$tmp/script"
  else
    manual_examples "$page" >"$tmp/script"
  fi
  before=$count
  # shellcheck disable=SC1091
  source "$tmp/script"
  echo "$page: $((count - before)) commands"
done
[[ $count -gt 0 ]] || fail "no commands found"

# Every test has a label, and the README's table of labels names each, so
# that they reach every test.
mkdir "$tmp/lists" && test_lists "$tmp/lists"
unlabeled=$(cd "$tmp/lists" && ctest -N -LE . | grep -E '^ *Test +#')
[[ -z $unlabeled ]] || fail "tests without a label: $unlabeled"
for label in $(cd "$tmp/lists" && ctest --print-labels | sed -n 's/^  //p'); do
  grep -qF "| \`$label\` |" "$source_dir/README.md" || fail "README.md: the label $label is not in its table of labels"
done
exit $((failures > 0))
