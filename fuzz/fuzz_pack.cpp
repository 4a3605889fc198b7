// SPDX-License-Identifier: MIT
// Arbitrary bytes as a band image through the packer: the packed stream must
// be exactly what the packing rules give, and it must unpack to the input.
// Packing and unpacking again with the output laid over the input at a
// place the input's first bytes choose either gives the same bytes or is
// refused, and writes nothing outside the output.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "packing_rules.h"
#include "qvk/qvk.hpp"

using qvk::fuzz::check;
using qvk::test::packed_by_the_rules;

namespace {

using Bytes = std::vector<std::uint8_t>;

// How far the input begins after the output (before it when negative):
// from just after the input's end to just after the output's, every
// placement in between overlapping.
std::ptrdiff_t input_offset(std::span<const std::uint8_t> data, std::size_t in_size, std::size_t out_size)
{
    std::size_t pick = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(data.size(), sizeof pick); ++i) pick = pick << 8 | data[i];
    return static_cast<std::ptrdiff_t>(pick % (in_size + out_size + 1)) - static_cast<std::ptrdiff_t>(in_size);
}

// function(input, output, written) with the output out_size bytes at
// input_offset from the input, in one arena between guard bytes.
template <typename Function>
void check_laid_over(std::span<const std::uint8_t> data, const Bytes& input, std::size_t out_size,
                     const Bytes& apart, Function function)
{
    constexpr std::size_t margin = 8;
    constexpr std::uint8_t guard = 0xA5;
    const std::ptrdiff_t offset = input_offset(data, input.size(), out_size);
    const std::size_t out_at = margin + static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, -offset));
    const std::size_t in_at = margin + static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, offset));
    Bytes arena(std::max(out_at + out_size, in_at + input.size()) + margin, guard);
    std::copy(input.begin(), input.end(), arena.begin() + static_cast<std::ptrdiff_t>(in_at));
    const Bytes before = arena;
    const std::span<const std::uint8_t> in(arena.data() + in_at, input.size());
    const std::span<std::uint8_t> out(arena.data() + out_at, out_size);
    std::size_t written = 0;
    const qvk::Status status = function(in, out, written);
    if (status == qvk::Status::bad_argument) {
        check(qvk::overlaps(in, out), "only buffers that overlap are refused");
    } else {
        check(status == qvk::Status::ok && written == apart.size() &&
                  std::equal(apart.begin(), apart.end(), out.begin()),
              "buffers laid over each other give the bytes that separate ones give");
    }
    for (std::size_t i = 0; i < arena.size(); ++i) {
        if (i < out_at || i >= out_at + out_size) check(arena[i] == before[i], "nothing outside the output changes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> band(data, size);
    const std::vector<std::uint8_t> file = qvk::pack(band);
    check(file.size() >= qvk::packed_header_size + 1 && file.size() <= qvk::packed_bound(size),
          "the packed image lies within its bound");
    check(std::equal(std::begin(qvk::packed_magic), std::end(qvk::packed_magic), file.begin()) &&
              file[3] == qvk::packed_format_version,
          "the packed image begins with the magic and the format byte");
    const std::vector<std::uint8_t> stream(file.begin() + qvk::packed_header_size, file.end());
    check(stream == packed_by_the_rules(band), "the packer writes exactly the blocks of the packing rules");

    std::vector<std::uint8_t> unpacked;
    check(qvk::unpack(file, unpacked) == qvk::Status::ok, "the packed image is valid");
    check(std::equal(unpacked.begin(), unpacked.end(), band.begin(), band.end()), "it unpacks to the input");

    const Bytes input(band.begin(), band.end());
    check_laid_over(band, input, file.size(), file, [](auto in, auto out, std::size_t& written) {
        return qvk::pack(in, out, written);
    });
    check_laid_over(band, file, input.size(), input, [](auto in, auto out, std::size_t& written) {
        return qvk::unpack(in, out, written);
    });
    return 0;
}
