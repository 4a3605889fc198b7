// Arbitrary bytes as a work file through the packer: the packed stream must
// be exactly what the packing rules give, and it must unpack to the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "common/byte_stream.h"
#include "fuzz_check.h"
#include "packing_rules.h"
#include "pack/packed_format.h"
#include "pack/packed_reader.h"
#include "pack/packer.h"

using qvk::fuzz::check;
using qvk::test::packed_by_the_rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A read-only memory stream never writes through the pointer.
    qvk::ByteStream input(fmemopen(const_cast<std::uint8_t*>(data), size, "rb"));
    check(input.is_open(), "the input opens as a memory stream");
    char* buffer = nullptr;
    std::size_t length = 0;
    qvk::ByteStream output(open_memstream(&buffer, &length));
    check(output.is_open(), "the output opens as a memory stream");

    qvk::pack_stream(input, output);
    check(output.close(), "the packed stream is written without error");
    const std::vector<std::uint8_t> packed(buffer, buffer + length);
    std::free(buffer);

    const std::span<const std::uint8_t> work(data, size);
    check(packed == packed_by_the_rules(work), "the packer writes exactly the blocks of the packing rules");

    std::vector<std::uint8_t> file(qvk::packed_magic, qvk::packed_magic + sizeof qvk::packed_magic);
    file.push_back(qvk::packed_format_version);
    file.insert(file.end(), packed.begin(), packed.end());
    std::vector<std::uint8_t> unpacked;
    check(qvk::unpack_packed_image(file, unpacked) == qvk::UnpackStatus::ok, "the packed image is valid");
    check(std::equal(unpacked.begin(), unpacked.end(), work.begin(), work.end()), "it unpacks to the input");
    return 0;
}
