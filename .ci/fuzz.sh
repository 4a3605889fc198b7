#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI: the libFuzzer targets with AddressSanitizer and
# UndefinedBehaviorSanitizer, side by side, each for FUZZ_SECONDS (60 unless set) on a copy
# of its seeds in fuzz/corpus. Any crash, sanitizer finding, failed check,
# leak or timeout fails the run; the input that caused it is kept in
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=build-fuzz

# libFuzzer comes with clang's runtime libraries; say so before CMake fails
# on something less clear.
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - >/dev/null 2>&1; then
    echo "fuzzing needs clang++ with libFuzzer (Debian: apt-get install clang libclang-rt-dev)" >&2
    exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQVK_FUZZ=ON -DQVK_SANITIZE=ON -DBUILD_TESTING=OFF -DQVK_BENCH=OFF -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS
cmake --build "$build" -j"$(nproc)" --target fuzz_convert fuzz_reader fuzz_pack fuzz_bmp_reader fuzz_decode fuzz_pipeline fuzz_depfile fuzz_tiny

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:print_stacktrace=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

artifacts="$build/artifacts"
mkdir -p "$artifacts"
# One fuzzer a core would be ideal; they run side by side in any case, so
# that the wall time stays FUZZ_SECONDS however many targets there are.
fuzz_one() {
    local name=$1
    # libFuzzer adds what it finds to its first folder: a copy keeps the
    # checked-in seeds as they are.
    local corpus="$build/corpus/$name"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp fuzz/corpus/"$name"/* "$corpus"/
    ASAN_OPTIONS="$ASAN_OPTIONS${asan_extra[$name]:-}" \
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb="${rss_limits[$name]:-2048}" \
        -max_len="${max_lens[$name]:-20000}" \
        -print_final_stats=1 -artifact_prefix="$artifacts/${name}-" "$corpus" >"$build/fuzz_$name.log" 2>&1
}

names=(convert reader pack bmp_reader decode pipeline depfile tiny)
# Memory a fuzzer may use before its input counts as a finding. The depfile
# writer's and the firmware decoder's (which allocates nothing) are their own
# and AddressSanitizer's, with little or none of its quarantine of freed
# memory, which would count too.
declare -A rss_limits=([depfile]=64 [tiny]=64)
declare -A asan_extra=([depfile]=:quarantine_size_mb=0 [tiny]=:quarantine_size_mb=4)
# The depfile's names are paths: none is longer than a path can be.
declare -A max_lens=([depfile]=4096)
declare -A pids
for name in "${names[@]}"; do
    echo "== fuzz_$name for ${seconds}s (log: $build/fuzz_$name.log)"
    fuzz_one "$name" &
    pids[$name]=$!
done
failed=0
for name in "${names[@]}"; do
    log="$build/fuzz_$name.log"
    if wait "${pids[$name]}"; then
        echo "fuzz_$name: $(grep -E '^Done [0-9]+ runs' "$log")"
    else
        tail -n 60 "$log" >&2
        echo "fuzz_$name failed; the input is in $artifacts/, rerun it with: $build/fuzz/fuzz_$name FILE" >&2
        failed=1
    fi
done
exit "$failed"
