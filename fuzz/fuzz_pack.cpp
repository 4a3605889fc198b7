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
#include "pack/packed_format.h"
#include "pack/packed_reader.h"
#include "pack/packer.h"

namespace {

using qvk::fuzz::check;

// The packing rules stated plainly, independent of the packer's one-pass
// state machine: three to 130 equal bytes are a run block, every other byte
// goes into literal blocks that are cut after 127 bytes.
std::vector<std::uint8_t> packed_by_the_rules(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> literal;
    auto close_literal = [&] {
        if (literal.empty()) return;
        packed.push_back(static_cast<std::uint8_t>(literal.size()));
        packed.insert(packed.end(), literal.begin(), literal.end());
        literal.clear();
    };
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t run = 1;
        while (at + run < data.size() && run < qvk::max_run_length && data[at + run] == data[at]) ++run;
        if (run >= qvk::min_run_length) {
            close_literal();
            packed.push_back(static_cast<std::uint8_t>(run + qvk::run_code_bias));
            packed.push_back(data[at]);
            at += run;
            continue;
        }
        literal.push_back(data[at++]);
        if (literal.size() == qvk::max_literal_length) close_literal();
    }
    close_literal();
    packed.push_back(qvk::end_marker);
    return packed;
}

}  // namespace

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
