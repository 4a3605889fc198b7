// SPDX-License-Identifier: MIT
// The header check on header bytes as files hold them: the status, and for
// an accepted header its record (palette size, row stride and the rest).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "qvk/qvk.hpp"
#include "test_support.h"

namespace {

using qvk::Status;
using namespace qvk::fixture;
using qvk::test::Bytes;

// The magnitude of this value does not fit in 32 signed bits, so taking the absolute value of such
// a height in that type would overflow.
constexpr std::int32_t min_int32 = std::numeric_limits<std::int32_t>::min();

// A header alone: the fields are patched in afterwards so that sizes far
// beyond any real picture need no pixel area.
Bytes header_file(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::uint32_t compression = 0)
{
    qvk::fixture::BmpLayout layout;
    layout.bit_count = bit_count;
    layout.compression = compression;
    Bytes b = qvk::fixture::build_bmp(layout);
    // The conversion to unsigned keeps the two's complement bits, so -5 is stored as 0xFFFFFFFB,
    // just as a file would hold it.
    qvk::fixture::put_le32(b, width_at, static_cast<std::uint32_t>(width));
    qvk::fixture::put_le32(b, height_at, static_cast<std::uint32_t>(height));
    return b;
}

// Works on its own copy, so the caller's file keeps its type. The file must have at least two
// bytes.
Bytes with_type(Bytes b, char first, char second)
{
    b[0] = static_cast<std::uint8_t>(first);
    b[1] = static_cast<std::uint8_t>(second);
    return b;
}

// One header and what the check must say about it. For a refused header both numbers are 0, since
// no record is given.
struct HeaderCase {
    std::string name;
    Bytes file;
    Status status;
    std::uint16_t palette_size;
    std::uint16_t row_stride;
};

qvk::HeaderResult check(const Bytes& file) { return qvk::parse_bitmap_header(file); }

TEST(HeaderCheck, StatusPaletteSizeAndRowStride)
{
    // The tests run in a fixed order that the combined cases pin down: the type, then the size
    // limits, the negative width, the bit count and the compression. A width of -5 with height 161
    // is therefore too large, while with height 10 and 24 bits it is a negative width. Width 65536
    // and bit count 0x0104 would look valid if cut to their low 16 or 8 bits. A file cut before
    // its compression field passes, because the absent field reads as 0.
    const std::vector<HeaderCase> cases = {
        {"largest 4-bit", header_file(100, 160, 4), Status::ok, 16, 52},
        {"largest 8-bit", header_file(100, 160, 8), Status::ok, 256, 100},
        {"8-bit 99 wide", header_file(99, 1, 8), Status::ok, 256, 100},
        {"width 101", header_file(101, 160, 8), Status::too_large, 0, 0},
        {"height 161", header_file(100, 161, 4), Status::too_large, 0, 0},
        {"width 65536 (low 16 bits 0)", header_file(65536, 1, 8), Status::too_large, 0, 0},
        {"top-down height -160", header_file(100, -160, 4), Status::ok, 16, 52},
        {"top-down height -161", header_file(10, -161, 8), Status::too_large, 0, 0},
        {"height -2^31", header_file(10, min_int32, 8), Status::too_large, 0, 0},
        {"width -1", header_file(-1, 10, 8), Status::negative_width, 0, 0},
        {"width -2^31", header_file(min_int32, 10, 4), Status::negative_width, 0, 0},
        {"width 0, 4-bit", header_file(0, 10, 4), Status::ok, 16, 0},
        {"width 0, 8-bit", header_file(0, 10, 8), Status::ok, 256, 0},
        {"height 0", header_file(7, 0, 8), Status::ok, 256, 8},
        {"bit count 0", header_file(10, 10, 0), Status::bad_bit_count, 0, 0},
        {"bit count 1", header_file(10, 10, 1), Status::bad_bit_count, 0, 0},
        {"bit count 16", header_file(10, 10, 16), Status::bad_bit_count, 0, 0},
        {"bit count 24", header_file(10, 10, 24), Status::bad_bit_count, 0, 0},
        {"bit count 32", header_file(10, 10, 32), Status::bad_bit_count, 0, 0},
        {"bit count 0x0104", header_file(10, 10, 0x0104), Status::bad_bit_count, 0, 0},
        {"bit count 0x0108", header_file(10, 10, 0x0108), Status::bad_bit_count, 0, 0},
        // Compressed pictures are refused whole: no record either.
        {"RLE8", header_file(10, 10, 8, 1), Status::compressed, 0, 0},
        {"RLE4", header_file(10, 10, 4, 2), Status::compressed, 0, 0},
        {"bit fields", header_file(100, 160, 8, 3), Status::compressed, 0, 0},
        {"compression top bit only", header_file(5, 5, 4, 0x80000000u), Status::compressed, 0, 0},
        // The earliest failing test decides.
        {"not BM, all else valid", with_type(header_file(10, 10, 8), 'M', 'B'), Status::not_bitmap, 0, 0},
        {"not BM, all else wrong", with_type(header_file(200, 200, 24, 1), 'B', 'A'), Status::not_bitmap, 0, 0},
        {"200 x 200, 24-bit", header_file(200, 200, 24), Status::too_large, 0, 0},
        {"too high and negative width", header_file(-5, 161, 8), Status::too_large, 0, 0},
        {"negative width, 24-bit", header_file(-5, 10, 24), Status::negative_width, 0, 0},
        {"compressed 24-bit", header_file(10, 10, 24, 1), Status::bad_bit_count, 0, 0},
        // Fields nothing tests.
        {"info header of 12 bytes", with_le32(header_file(10, 10, 8), info_size_at, 12),
         Status::ok, 256, 12},
        {"info header of 124 bytes", with_le32(header_file(10, 10, 4), info_size_at, 124),
         Status::ok, 16, 8},
        {"biClrUsed 2", with_le32(header_file(10, 10, 8), clr_used_at, 2), Status::ok, 256, 12},
        {"bfOffBits 2^32-1", with_le32(header_file(10, 10, 8), off_bits_at, 0xFFFFFFFFu),
         Status::ok, 256, 12},
        // Short files: the bytes that arrived, the rest zero.
        {"empty file", {}, Status::not_bitmap, 0, 0},
        {"one byte", {'B'}, Status::not_bitmap, 0, 0},
        {"only BM", {'B', 'M'}, Status::bad_bit_count, 0, 0},
        {"cut before the bit count",
         cut(header_file(10, 10, 8), bit_count_at), Status::bad_bit_count, 0, 0},
        {"cut before the compression",
         cut(header_file(10, 10, 8, 1), compression_at), Status::ok, 256, 12},
    };

    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qvk::HeaderResult got = check(c.file);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.header.palette_size, c.palette_size);
        EXPECT_EQ(got.header.row_stride, c.row_stride);
        // The two numbers above would not show a width or an offset left behind, so a refusal is
        // compared with a default record as a whole.
        if (c.status != Status::ok) {
            EXPECT_EQ(got.header, qvk::BitmapHeader{}) << "a refused header gives no record";
        }
    }
}

// The record of an accepted header: every field from its place in the file.
TEST(HeaderCheck, RecordOfAnAcceptedHeader)
{
    struct RecordCase {
        std::string name;
        Bytes file;
        qvk::BitmapHeader header;
    };
    // The height is stored without its sign and top_down carries the direction, so -3 becomes 3
    // and true. The palette follows the 14-byte file header and the info header: 14 + 124 = 138
    // for the long one. An info size of 12 does not move it below 54, which is 14 + 40. The pixel
    // offset is taken from the file as it stands, even when it is 2^32 - 1.
    const std::vector<RecordCase> cases = {
        {"largest 4-bit", header_file(100, 160, 4),
         {.width = 100, .height = 160, .top_down = false, .bits_per_pixel = 4, .palette_offset = 54,
          .palette_size = 16, .pixel_offset = 54, .row_stride = 52}},
        {"top-down 8-bit", header_file(7, -3, 8),
         {.width = 7, .height = 3, .top_down = true, .bits_per_pixel = 8, .palette_offset = 54,
          .palette_size = 256, .pixel_offset = 54, .row_stride = 8}},
        {"info header of 124 bytes", with_le32(header_file(10, 10, 4), info_size_at, 124),
         {.width = 10, .height = 10, .top_down = false, .bits_per_pixel = 4, .palette_offset = 14 + 124,
          .palette_size = 16, .pixel_offset = 54, .row_stride = 8}},
        {"info header of 12 bytes: the palette at 54 all the same", with_le32(header_file(1, 1, 8), info_size_at, 12),
         {.width = 1, .height = 1, .top_down = false, .bits_per_pixel = 8, .palette_offset = 54,
          .palette_size = 256, .pixel_offset = 54, .row_stride = 4}},
        {"bfOffBits 2^32-1", with_le32(header_file(10, 10, 8), off_bits_at, 0xFFFFFFFFu),
         {.width = 10, .height = 10, .top_down = false, .bits_per_pixel = 8, .palette_offset = 54,
          .palette_size = 256, .pixel_offset = 0xFFFFFFFFu, .row_stride = 12}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qvk::HeaderResult got = check(c.file);
        EXPECT_EQ(got.status, Status::ok);
        // Compares the whole record, so a field that takes its value from the wrong place fails
        // even if the stride and palette size are right.
        EXPECT_EQ(got.header, c.header);
    }
    // The pixel rows: every stored row but the last whole, the last as far as its pixels go.
    EXPECT_EQ(check(header_file(5, 3, 4)).header.pixel_bytes(), 2u * 4 + 3);
    // Five 8-bit pixels are stored in rows of 8 bytes. Two whole rows and the 5 bytes used of the
    // last make 21, so the padding after the last row need not be in the file.
    EXPECT_EQ(check(header_file(5, 3, 8)).header.pixel_bytes(), 2u * 8 + 5);
    // With no columns or no rows there are no pixel bytes. Height 0 needs care, because a count of
    // the rows before the last would fall below zero.
    EXPECT_EQ(check(header_file(0, 3, 8)).header.pixel_bytes(), 0u);
    EXPECT_EQ(check(header_file(5, 0, 8)).header.pixel_bytes(), 0u);
}

// A stored row is padded to a multiple of 4 bytes. At 4 bits two pixels share a byte and an odd
// one takes a byte of its own, so 9 pixels take 5 bytes, padded to 8. At 8 bits the same 9 pixels
// take 9 bytes, padded to 12.
TEST(HeaderCheck, RowStrideIsTheStoredRowLength)
{
    struct StrideCase {
        std::int32_t width;
        std::uint16_t four_bit;
        std::uint16_t eight_bit;
    };
    // The widths lie on both sides of the steps: from 8 to 9 both strides grow, while from 4 to 5
    // the 8-bit one alone does.
    constexpr StrideCase cases[] = {
        {1, 4, 4}, {4, 4, 4}, {5, 4, 8}, {8, 4, 8}, {9, 8, 12}, {12, 8, 12},
        {16, 8, 16}, {96, 48, 96}, {99, 52, 100}, {100, 52, 100},
    };
    for (const StrideCase& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        EXPECT_EQ(check(header_file(c.width, 1, 4)).header.row_stride, c.four_bit);
        EXPECT_EQ(check(header_file(c.width, 1, 8)).header.row_stride, c.eight_bit);
    }
    // Every accepted width agrees with what the fixture builder stores.
    for (std::int32_t width = 0; width <= qvk::max_width; ++width) {
        // The table above has worked values, and this loop covers the widths between them at both
        // depths. Agreement with the builder also matters to other tests, whose bitmaps are laid
        // out with its row length and read with the stride from the header.
        for (const std::uint16_t bits : {std::uint16_t{4}, std::uint16_t{8}}) {
            SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(bits) + " bits");
            EXPECT_EQ(check(header_file(width, 1, bits)).header.row_stride, qvk::fixture::stored_row_bytes(width, bits));
        }
    }
}

}  // namespace
