#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one golden end-to-end case (see README.md here) and compares whole
# outputs: standard output, standard error, the exit status and every file
# the run made or changed. With --update, writes what the run gave as the
# case's expected outputs instead, for a new case or an intended change.
#
#   run.sh BIN_DIR CASE_DIR [--update]
#
# The program's standard input is the case's answers file (what a user types
# at the console), else /dev/null.
#
# QVK_CASE_RUNNER, when set, runs the Windows build's programs instead
# (BIN_DIR/PROGRAM.exe) through that command (the Wine loader), with the
# differences that only the platform makes left out: the console's CR LF
# line ends are read as LF, and the run through standard input is passed
# over (Windows has no /dev/stdin).
set -uo pipefail

bin=$(cd "$1" && pwd)
case_dir=$(cd "$2" && pwd)
update=${3:-}
name=$(basename "$case_dir")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t command <"$case_dir/cmd"
program=${command[0]}
args=("${command[@]:1}")
failed=0
# The program has one standard input: the answers typed at the console, or
# an input given through it.
if [[ -f $case_dir/answers && -f $case_dir/stdin ]]; then
    echo "$name: a case gives either answers or an input through stdin, not both" >&2
    exit 1
fi

# Runs the case in a fresh folder, the inputs copied in; stdin_name, when set,
# is the input given through standard input as /dev/stdin.
run_case() {
    local stdin_name=${1:-}
    rm -rf "$work/run" "$work/got"
    mkdir -p "$work/run" "$work/got/out"
    if [[ -d $case_dir/in ]]; then cp -a "$case_dir/in/." "$work/run/"; fi
    local run_args=("${args[@]}")
    local input=/dev/null
    if [[ -f $case_dir/answers ]]; then input="$case_dir/answers"; fi
    if [[ -n $stdin_name ]]; then
        input="$case_dir/in/$stdin_name"
        for i in "${!run_args[@]}"; do
            [[ ${run_args[$i]} == "$stdin_name" ]] && run_args[$i]=/dev/stdin
        done
    fi
    if [[ -n ${QVK_CASE_RUNNER:-} ]]; then
        (cd "$work/run" && $QVK_CASE_RUNNER "$bin/$program.exe" "${run_args[@]}" <"$input" >"$work/got/stdout.crlf" \
            2>"$work/got/stderr.crlf")
        echo $? >"$work/got/status"
        for stream in stdout stderr; do tr -d '\r' <"$work/got/$stream.crlf" >"$work/got/$stream"; done
        rm "$work/got/stdout.crlf" "$work/got/stderr.crlf"
    else
        (cd "$work/run" && "$bin/$program" "${run_args[@]}" <"$input" >"$work/got/stdout" 2>"$work/got/stderr")
        echo $? >"$work/got/status"
    fi
    # qvkconv's run time in whole seconds: a quick run may cross a second
    # boundary, a loaded machine take a few. One or two digits read "#".
    if [[ $program == qvkconv ]]; then
        sed -E 's/^(Process Time : )[0-9]{1,2}s$/\1#s/' "$work/got/stdout" >"$work/got/stdout.timed"
        mv "$work/got/stdout.timed" "$work/got/stdout"
    fi
    # The files the run made or changed.
    (cd "$work/run" && find . -type f -o -type l) | sort | while read -r file; do
        file=${file#./}
        if [[ -f $case_dir/in/$file ]] && cmp -s "$case_dir/in/$file" "$work/run/$file"; then continue; fi
        mkdir -p "$(dirname "$work/got/out/$file")"
        cp -a "$work/run/$file" "$work/got/out/$file"
    done
}

# The expected text of a console stream, with the piped input's name as
# the program sees it.
expected_text() {
    local file=$1 stdin_name=${2:-}
    local text
    text=$(cat "$case_dir/$file"; echo x)
    text=${text%x}
    if [[ -n $stdin_name ]]; then text=${text//"$stdin_name"/\/dev\/stdin}; fi
    printf '%s' "$text"
}

compare() {
    local how=$1 stdin_name=${2:-}
    for stream in stdout stderr status; do
        if ! diff -u <(expected_text "$stream" "$stdin_name") "$work/got/$stream" >"$work/diff"; then
            echo "$name ($how): $stream differs:" >&2
            cat "$work/diff" >&2
            failed=1
        fi
    done
    # A case that makes no file has no out/: git keeps no empty folder.
    local expected_out=$case_dir/out
    [[ -d $expected_out ]] || { expected_out=$work/empty; mkdir -p "$expected_out"; }
    if ! diff -r "$expected_out" "$work/got/out" >"$work/diff" 2>&1; then
        echo "$name ($how): files differ:" >&2
        cat "$work/diff" >&2
        failed=1
    fi
}

run_case
if [[ $update == --update ]]; then
    cp "$work/got/stdout" "$work/got/stderr" "$work/got/status" "$case_dir/"
    rm -rf "$case_dir/out"
    # git keeps no empty folder: a case that makes no file has no out/.
    if [[ -n $(ls -A "$work/got/out") ]]; then cp -a "$work/got/out" "$case_dir/out"; fi
    echo "$name: expected outputs written"
    exit 0
fi
compare "files"

# The same through standard input, where the case names an input for it.
if [[ -f $case_dir/stdin && -z ${QVK_CASE_RUNNER:-} ]]; then
    stdin_name=$(<"$case_dir/stdin")
    run_case "$stdin_name"
    compare "through standard input" "$stdin_name"
fi
exit "$failed"
