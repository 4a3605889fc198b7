// SPDX-License-Identifier: MIT
// Throughput of the packer from memory into memory, next to a plain memcpy
// of the same bytes in the same binary.
//
//   pack_bench [--benchmark_filter=REGEX] [other Google Benchmark flags]
//
// The input is 64 MiB of band bytes held in memory and the packed image goes
// into a buffer of packed_bound bytes, so that neither the disk nor the
// kernel is measured, only the packer.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "qvk/qvk.hpp"

namespace {

constexpr std::size_t input_size = std::size_t{64} << 20;
constexpr unsigned input_seed = 20240613;

enum class Kind : std::uint8_t { short_runs, mixed, long_runs };
constexpr std::size_t kind_count = 3;

// A plane byte as the conversion writes one: four rows of random grey levels.
std::uint8_t random_plane_byte(std::mt19937& random)
{
    std::uniform_int_distribution<int> level(0, qvk::level_count - 1);
    unsigned byte = 0;
    for (int row = 0; row < qvk::band_rows; ++row) byte = (byte << 2) | qvk::code_pairs[level(random)].first;
    return static_cast<std::uint8_t>(byte);
}

std::uint8_t distinct_plane_byte(std::mt19937& random, int previous)
{
    std::uint8_t byte = random_plane_byte(random);
    while (byte == previous) byte = random_plane_byte(random);
    return byte;
}

// short_runs: every value repeated 1, 2 or 3 times, so that literal blocks
// and run blocks of 3 alternate at random, the hardest input to predict.
// mixed: stretches of 1 to 128 different bytes between runs of 3 to 128,
// about half the bytes in each kind of block, as in a picture with detail.
// long_runs: runs of 130 to 2,000 copies, as in flat areas.
std::vector<std::uint8_t> make_band_bytes(Kind kind)
{
    std::mt19937 random(input_seed + static_cast<unsigned>(kind));
    auto between = [&](std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random);
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(input_size);
    auto append = [&](std::size_t count, std::uint8_t value) {
        bytes.insert(bytes.end(), std::min(count, input_size - bytes.size()), value);
    };
    int previous = -1;
    while (bytes.size() < input_size) {
        switch (kind) {
        case Kind::short_runs:
            previous = random_plane_byte(random);
            append(between(1, 3), static_cast<std::uint8_t>(previous));
            break;
        case Kind::mixed:
            for (std::size_t n = between(1, 128); n > 0; --n) {
                previous = distinct_plane_byte(random, previous);
                append(1, static_cast<std::uint8_t>(previous));
            }
            previous = distinct_plane_byte(random, previous);
            append(between(3, 128), static_cast<std::uint8_t>(previous));
            break;
        case Kind::long_runs:
            previous = distinct_plane_byte(random, previous);
            append(between(130, 2000), static_cast<std::uint8_t>(previous));
            break;
        }
    }
    return bytes;
}

// Built once per kind: Google Benchmark calls a benchmark several times.
std::vector<std::uint8_t>& band_bytes(Kind kind)
{
    static std::array<std::vector<std::uint8_t>, kind_count> inputs;
    std::vector<std::uint8_t>& input = inputs[static_cast<std::size_t>(kind)];
    if (input.empty()) input = make_band_bytes(kind);
    return input;
}

long max_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void report_rate(benchmark::State& state, std::size_t bytes_per_iteration)
{
    const auto bytes = static_cast<double>(bytes_per_iteration) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // GB/s in 10^9 bytes, as throughput is quoted; bytes_per_second is binary.
    state.counters["GB"] = benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsRate);
}

void pack(benchmark::State& state, Kind kind)
{
    std::vector<std::uint8_t>& input = band_bytes(kind);
    std::vector<std::uint8_t> output(qvk::packed_bound(input.size()));
    std::size_t packed = 0;
    const long rss_before = max_rss_kib();
    for (auto _ : state) {
        if (qvk::pack(input, output, packed) != qvk::Status::ok) {
            state.SkipWithError("the packer refused its input");
            return;
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    report_rate(state, input.size());
    state.counters["packed/input"] = static_cast<double>(packed) / static_cast<double>(input.size());
    // The packer's state is a few fixed fields: packing 64 MiB must not
    // raise the high-water mark of the process beyond the output buffer.
    state.counters["rss_growth_KiB"] = static_cast<double>(max_rss_kib() - rss_before);
}

void copy(benchmark::State& state)
{
    const std::vector<std::uint8_t>& input = band_bytes(Kind::mixed);
    std::vector<std::uint8_t> output(input.size());
    for (auto _ : state) {
        std::memcpy(output.data(), input.data(), input.size());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    report_rate(state, input.size());
}

}  // namespace

BENCHMARK_CAPTURE(pack, short_runs, Kind::short_runs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pack, mixed, Kind::mixed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pack, long_runs, Kind::long_runs)->Unit(benchmark::kMillisecond);
BENCHMARK(copy)->Name("memcpy")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
