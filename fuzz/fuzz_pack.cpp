// SPDX-License-Identifier: MIT
// Arbitrary bytes as a band image through the packer: the packed stream must
// be exactly what the packing rules give, and it must unpack to the input.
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
    return 0;
}
