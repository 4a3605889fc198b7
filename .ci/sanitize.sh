#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI: the whole test suite a second time, built with AddressSanitizer and
# UndefinedBehaviorSanitizer. The end-to-end tests run the sanitized qvkconv,
# so a finding in the program fails its test as well.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-asan

# Every finding is fatal, leaks included. abort_on_error ends a finding with
# SIGABRT rather than an exit status, so that no end-to-end test can take it
# for one of the program's own exit codes. The exports come first because
# the build runs the test program to list its tests.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:print_stacktrace=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

# _GLIBCXX_ASSERTIONS checks std::array, std::span and std::vector indices,
# which AddressSanitizer cannot see inside a larger object (the run state).
# The browser and Wine tests run code that these sanitizers cannot see into
# (WebAssembly, a Windows build), and ran in the plain build already.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQVK_SANITIZE=ON -DQVK_BENCH=OFF -DQVK_WEB_TESTS=OFF -DQVK_WINE_TESTS=OFF \
    -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS
cmake --build "$build" -j"$(nproc)"
# docs_examples installs the build and links plain programs against its
# library, as a reader would: a sanitized library cannot be linked that way,
# and the plain build ran them all.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -E '^docs_examples$'
