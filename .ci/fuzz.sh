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
names=(convert reader pack bmp_reader decode pipeline png jpeg gif depfile tiny)
cmake --build "$build" -j"$(nproc)" --target "${names[@]/#/fuzz_}"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:print_stacktrace=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

# The decoders' goals: 64 MB and a few seconds for any input (the 2 s of the
# goal, with the sanitizers' slowdown); the depfile writer and the firmware
# decoder (which allocates nothing) are held to 64 MB too. The other targets
# keep the old limits.
# The decoders' 64 MB bind each allocation (-malloc_limit_mb). The whole
# process also holds libFuzzer's own corpus and buffers and the sanitizer's
# shadow, which grow with the run, not with the input: its limit leaves room
# for them, or a long run fails on an input that is small and quick alone.
malloc_limit_of() { case $1 in png | jpeg | gif | bmp_reader | decode | depfile | tiny) echo 64 ;; *) echo 2048 ;; esac; }
fuzzer_own_mb=64
rss_limit_of() { echo $(($(malloc_limit_of "$1") + fuzzer_own_mb)); }
timeout_of() { case $1 in png | jpeg | gif | bmp_reader | decode) echo 6 ;; *) echo 10 ;; esac; }
# The depfile's names are paths: none is longer than a path can be.
max_len_of() { case $1 in depfile) echo 4096 ;; *) echo 20000 ;; esac; }
# The sanitizer's own quarantine of freed memory would count against 64 MB;
# the depfile writer's many small strings, and the animations' screens that
# the GIF decoder frees frame after frame, fit under it only without one.
# (The sanitizer suite keeps its full quarantine for reads after a free.)
export ASAN_OPTIONS=$ASAN_OPTIONS:quarantine_size_mb=4:malloc_context_size=10
asan_extra_of() { case $1 in depfile | gif | decode) echo :quarantine_size_mb=0 ;; esac; }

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
    ASAN_OPTIONS="$ASAN_OPTIONS$(asan_extra_of "$name")" \
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout="$(timeout_of "$name")" \
        -rss_limit_mb="$(rss_limit_of "$name")" -malloc_limit_mb="$(malloc_limit_of "$name")" -max_len="$(max_len_of "$name")" \
        -print_final_stats=1 -artifact_prefix="$artifacts/${name}-" "$corpus" >"$build/fuzz_$name.log" 2>&1
}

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
