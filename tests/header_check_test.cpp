// The header check on header bytes as files hold them: status, palette size
// and row stride, and the record kept as read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bitmap/bitmap_header.h"
#include "bmp_builder.h"
#include "test_support.h"

namespace {

using qvk::HeaderStatus;
using namespace qvk::fixture;
using qvk::test::Bytes;

// Its magnitude does not fit in 32 bits, so a check that simply negates a negative height would
// overflow on it.
constexpr std::int32_t min_int32 = std::numeric_limits<std::int32_t>::min();

// A header alone: the fields are patched in afterwards so that sizes far
// beyond any real picture need no pixel area.
Bytes header_file(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::uint32_t compression = 0)
{
    // The picture is built at the builder's own default size, and the width and height are then
    // overwritten in place. The casts keep the two's complement bits: a height of -160 is stored
    // as 0xFFFFFF60.
    qvk::fixture::BmpSpec layout;
    layout.bit_count = bit_count;
    layout.compression = compression;
    Bytes b = qvk::fixture::build_bmp(layout);
    qvk::fixture::put_le32(b, width_at, static_cast<std::uint32_t>(width));
    qvk::fixture::put_le32(b, height_at, static_cast<std::uint32_t>(height));
    return b;
}

// Works on its own copy, so the header passed in stays usable. The file must have at least two
// bytes.
Bytes with_type(Bytes b, char first, char second)
{
    b[0] = static_cast<std::uint8_t>(first);
    b[1] = static_cast<std::uint8_t>(second);
    return b;
}

// palette_size and row_stride are expected for refused files too: 0 where the check ends before
// setting them, real values where only the compression is at fault.
struct HeaderCase {
    std::string name;
    Bytes file;
    HeaderStatus status;
    std::uint16_t palette_size;
    std::uint16_t row_stride;
};

// A copy of what the check left behind, since the RunState it comes from ends with the helper.
struct Checked {
    HeaderStatus status;
    std::uint16_t palette_size;
    std::uint16_t row_stride;
    std::array<std::uint8_t, qvk::bitmap_header_size> header;
};

// Each call overwrites the same file and starts with a new RunState, so sizes left by one case
// cannot pass for those of the next.
Checked check(const qvk::test::TempDir& dir, const Bytes& file)
{
    const auto path = dir / "PIC.BMP";
    qvk::test::write_file(path, file);
    qvk::RunState state;
    // An ASSERT cannot be used in a function that returns a value, so a failed open is reported
    // here and the check still runs.
    EXPECT_TRUE(state.in.open(path.c_str(), "rb"));
    const HeaderStatus status = qvk::check_bitmap_header(state);
    return {status, state.palette_size, state.row_stride, state.header};
}

TEST(HeaderCheck, StatusPaletteSizeAndRowStride)
{
    // Taken together the cases fix the order of the tests: type, size, negative width, bit count,
    // then compression. Palette size and stride are set between the last two, so RLE4 at width 10
    // still has 16 and 8. Width 65536 must be tested in all its 32 bits, because its low 16 alone
    // would pass as an empty picture. The file holding only BM reads as 0 x 0 with bit count 0, so
    // it fails at the bit count.
    const std::vector<HeaderCase> cases = {
        {"largest 4-bit", header_file(100, 160, 4), HeaderStatus::accepted, 16, 52},
        {"largest 8-bit", header_file(100, 160, 8), HeaderStatus::accepted, 256, 100},
        {"8-bit 99 wide", header_file(99, 1, 8), HeaderStatus::accepted, 256, 100},
        {"width 101", header_file(101, 160, 8), HeaderStatus::too_large, 0, 0},
        {"height 161", header_file(100, 161, 4), HeaderStatus::too_large, 0, 0},
        {"width 65536 (low 16 bits 0)", header_file(65536, 1, 8), HeaderStatus::too_large, 0, 0},
        {"top-down height -160", header_file(100, -160, 4), HeaderStatus::accepted, 16, 52},
        {"top-down height -161", header_file(10, -161, 8), HeaderStatus::too_large, 0, 0},
        {"height -2^31", header_file(10, min_int32, 8), HeaderStatus::too_large, 0, 0},
        {"width -1", header_file(-1, 10, 8), HeaderStatus::negative_width, 0, 0},
        {"width -2^31", header_file(min_int32, 10, 4), HeaderStatus::negative_width, 0, 0},
        {"width 0, 4-bit", header_file(0, 10, 4), HeaderStatus::accepted, 16, 0},
        {"width 0, 8-bit", header_file(0, 10, 8), HeaderStatus::accepted, 256, 0},
        {"height 0", header_file(7, 0, 8), HeaderStatus::accepted, 256, 8},
        {"bit count 0", header_file(10, 10, 0), HeaderStatus::bad_bit_count, 0, 0},
        {"bit count 1", header_file(10, 10, 1), HeaderStatus::bad_bit_count, 0, 0},
        {"bit count 16", header_file(10, 10, 16), HeaderStatus::bad_bit_count, 0, 0},
        {"bit count 24", header_file(10, 10, 24), HeaderStatus::bad_bit_count, 0, 0},
        {"bit count 32", header_file(10, 10, 32), HeaderStatus::bad_bit_count, 0, 0},
        {"bit count 0x0104", header_file(10, 10, 0x0104), HeaderStatus::bad_bit_count, 0, 0},
        {"bit count 0x0108", header_file(10, 10, 0x0108), HeaderStatus::bad_bit_count, 0, 0},
        // Compressed pictures have their palette size and stride set all the same.
        {"RLE8", header_file(10, 10, 8, 1), HeaderStatus::compressed, 256, 12},
        {"RLE4", header_file(10, 10, 4, 2), HeaderStatus::compressed, 16, 8},
        {"bit fields", header_file(100, 160, 8, 3), HeaderStatus::compressed, 256, 100},
        {"compression top bit only", header_file(5, 5, 4, 0x80000000u), HeaderStatus::compressed, 16, 4},
        // The earliest failing test decides.
        {"not BM, all else valid", with_type(header_file(10, 10, 8), 'M', 'B'), HeaderStatus::not_bitmap, 0, 0},
        {"not BM, all else wrong", with_type(header_file(200, 200, 24, 1), 'B', 'A'), HeaderStatus::not_bitmap, 0, 0},
        {"200 x 200, 24-bit", header_file(200, 200, 24), HeaderStatus::too_large, 0, 0},
        {"too high and negative width", header_file(-5, 161, 8), HeaderStatus::too_large, 0, 0},
        {"negative width, 24-bit", header_file(-5, 10, 24), HeaderStatus::negative_width, 0, 0},
        {"compressed 24-bit", header_file(10, 10, 24, 1), HeaderStatus::bad_bit_count, 0, 0},
        // Fields nothing tests.
        {"info header of 12 bytes", with_le32(header_file(10, 10, 8), info_size_at, 12),
         HeaderStatus::accepted, 256, 12},
        {"info header of 124 bytes", with_le32(header_file(10, 10, 4), info_size_at, 124),
         HeaderStatus::accepted, 16, 8},
        {"biClrUsed 2", with_le32(header_file(10, 10, 8), clr_used_at, 2), HeaderStatus::accepted, 256, 12},
        {"bfOffBits 2^32-1", with_le32(header_file(10, 10, 8), off_bits_at, 0xFFFFFFFFu),
         HeaderStatus::accepted, 256, 12},
        // Short files: the bytes that arrived, the rest zero.
        {"empty file", {}, HeaderStatus::not_bitmap, 0, 0},
        {"one byte", {'B'}, HeaderStatus::not_bitmap, 0, 0},
        {"only BM", {'B', 'M'}, HeaderStatus::bad_bit_count, 0, 0},
        {"cut before the bit count",
         cut(header_file(10, 10, 8), bit_count_at), HeaderStatus::bad_bit_count, 0, 0},
        {"cut before the compression",
         cut(header_file(10, 10, 8, 1), compression_at), HeaderStatus::accepted, 256, 12},
    };

    qvk::test::TempDir dir;
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Checked got = check(dir, c.file);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.palette_size, c.palette_size);
        EXPECT_EQ(got.row_stride, c.row_stride);

        // The expected record is the start of the file, padded with zeros when the file is shorter
        // than a header. It is compared for refused files as well, so the check must keep what it
        // read whatever the status.
        std::array<std::uint8_t, qvk::bitmap_header_size> as_read{};
        std::copy_n(c.file.begin(), std::min(c.file.size(), as_read.size()), as_read.begin());
        EXPECT_EQ(got.header, as_read);
    }
}

TEST(HeaderCheck, RowStrideIsTheStoredRowLength)
{
    struct StrideCase {
        std::int32_t width;
        std::uint16_t four_bit;
        std::uint16_t eight_bit;
    };
    // Rows are rounded up to whole bytes and then to a multiple of 4. At width 9, 4-bit pixels
    // take 4.5 bytes, so 5 and then 8, and 8-bit pixels take 9, so 12. The widths lie on both
    // sides of the steps: 8 still fits 4 bytes at 4 bits, 9 does not.
    constexpr StrideCase cases[] = {
        {1, 4, 4}, {4, 4, 4}, {5, 4, 8}, {8, 4, 8}, {9, 8, 12}, {12, 8, 12},
        {16, 8, 16}, {96, 48, 96}, {99, 52, 100}, {100, 52, 100},
    };
    qvk::test::TempDir dir;
    for (const StrideCase& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        // A height of 1 is enough, as the stride depends on the width and the bit count alone.
        EXPECT_EQ(check(dir, header_file(c.width, 1, 4)).row_stride, c.four_bit);
        EXPECT_EQ(check(dir, header_file(c.width, 1, 8)).row_stride, c.eight_bit);
    }
    // Every accepted width agrees with what the fixture builder stores.
    for (std::int32_t width = 0; width <= qvk::max_width; ++width) {
        // The braces name the type because a plain 4 and 8 would make a list of int, which the
        // loop variable would have to narrow. Width 0 is part of the range and must give a stride
        // of 0.
        for (const std::uint16_t bits : {std::uint16_t{4}, std::uint16_t{8}}) {
            SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(bits) + " bits");
            // The expected length comes from the code that lays out the test pictures, so the
            // check and the fixtures cannot drift apart unnoticed.
            EXPECT_EQ(check(dir, header_file(width, 1, bits)).row_stride, qvk::fixture::stored_row_bytes(width, bits));
        }
    }
}

}  // namespace
