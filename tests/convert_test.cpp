// SPDX-License-Identifier: MIT
// A picture file in memory, converted as qvkprep converts its standard input
// and the Python module a file's bytes.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "convert/picture_file.h"

namespace {

// A file one byte past the largest input, behind a PNG signature, held in
// memory that is reserved but never touched: refused by its size alone.
TEST(ConvertFile, AFileLargerThanAnyPictureIsRefusedUnread)
{
    const std::size_t size = qvk::decode::max_input_bytes + 1;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(mapped);
    const std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::copy(std::begin(png_signature), std::end(png_signature), bytes);
    const qvk::convert::Conversion refused = qvk::convert::convert_file(std::span(bytes, size), {});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason, "file too large (more than 553648128 bytes, which a picture of 64 megapixels never needs)");
    munmap(mapped, size);
}

}  // namespace
