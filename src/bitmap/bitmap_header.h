// Windows BMP header: the 54 bytes that the converter reads and tests.
//
//   offset  size  field          use
//   0       2     bfType         "BM" (0x4D42 little-endian)
//   2       4     bfSize         not used
//   6       2     bfReserved1    not used
//   8       2     bfReserved2    not used
//   10      4     bfOffBits      start of the pixel rows, unsigned
//   14      4     biSize         size of the information header: where the palette begins
//   18      4     biWidth        signed, pixels per row
//   22      4     biHeight       signed; negative means rows stored top row first
//   26      2     biPlanes       not used
//   28      2     biBitCount     4 or 8
//   30      4     biCompression  0 (uncompressed)
//   34..53        sizes, resolutions, colour counts: not used (biClrUsed is not
//                 trusted: 16 or 256 palette entries are always read)
#pragma once

#include <cstdint>

#include "common/run_state.h"

namespace qvk {

constexpr std::uint16_t bmp_magic = 0x4D42;  // "BM"
constexpr std::int32_t max_width = 100;      // the display's width in pixels
constexpr std::int32_t max_height = 160;     // the display's height in pixels
constexpr std::uint32_t core_info_size = 40; // BITMAPINFOHEADER; larger ones (108, 124) extend it
constexpr std::uint16_t palette_size_4bit = 16;
constexpr std::uint16_t palette_size_8bit = 256;

enum class HeaderStatus : std::uint16_t {
    accepted = 0,
    not_bitmap = 1,          // bfType is not "BM"
    too_large = 2,           // wider than 100 or higher than 160 pixels (either direction)
    bad_bit_count = 3,       // biBitCount is neither 4 nor 8
    compressed = 4,          // biCompression is not 0
    negative_width = 5,      // biWidth below 0
};

struct BitmapFields {
    std::uint16_t type;
    std::uint32_t off_bits;
    std::uint32_t info_size;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t bit_count;
    std::uint32_t compression;
};

BitmapFields bitmap_fields(const RunState& state);

// Reads the header into state.header and sets palette size and row stride.
HeaderStatus check_bitmap_header(RunState& state);

// Bytes between the starts of two stored rows, rounded up to 4 bytes.
std::uint16_t row_stride_for(std::int32_t width, std::uint16_t bit_count);

}  // namespace qvk
