// SPDX-License-Identifier: MIT
// libqvk, C++ interface: the formats of qvkconv as functions over bytes in
// memory. No files, no console, no globals; nothing but the standard library.
//
// Windows BMP (the converter's input). The first 54 bytes:
//
//   offset  size  field          use
//   0       2     bfType         "BM" (0x4D42 little-endian)
//   10      4     bfOffBits      start of the pixel rows, unsigned
//   14      4     biSize         size of the information header: the palette follows it
//   18      4     biWidth        signed, pixels per row: 0 to 100
//   22      4     biHeight       signed; negative means rows stored top row first; |h| <= 160
//   28      2     biBitCount     4 or 8
//   30      4     biCompression  0 (uncompressed)
//   the rest                     not used (biClrUsed is not trusted: 16 or 256
//                                palette entries are always read)
//
// The palette (4 bytes an entry: blue, green, red, reserved) begins at
// 14 + biSize, but never before 54. Each entry becomes a grey level 0 (darkest)
// to 4 by (2 blue + 4 green + red) / 7 * 5 / 256; a byte the file does not hold
// counts as -1. Rows lie row_stride bytes apart (rounded up to 4 bytes); a
// pixel whose byte the file does not hold takes palette entry 0.
//
// Band image (.QVR, the converter's work file): the picture in five grey
// levels, in bands of four rows.
//
//   offset  size  field
//   0       1     band count   height / 4, low 8 bits (a last partial band is not counted)
//   1       1     band length  2 x width, low 8 bits
//   2       ...   bands, top of the picture first: (height + 3) / 4 of them
//
// A band is one column pair per column, leftmost first: the first plane byte,
// then the second. Each plane byte holds one 2-bit code per row of the band:
//   bits 7-6 row 4b (top), 5-4 row 4b+1, 3-2 row 4b+2, 1-0 row 4b+3 (bottom)
// Rows below the picture's bottom, in the last band, hold the pair 0/0.
//
//   grey level   first plane  second plane
//   0 darkest    11           11
//   1            11           10
//   2            10           01
//   3            01           00
//   4 lightest   00           00
//
// Quorvel Packed Graphics (.QVK): a band image under a byte-oriented
// run-length code.
//
//   offset  size  field
//   0       3     magic "QVK" (no length byte, no terminating zero)
//   3       1     format byte, always 1
//   4       ...   packed stream: blocks, the last one the end marker;
//                 nothing follows it
//
// Each block begins with a code byte:
//   0x00         00000000  end marker
//   0x01..0x7F   0nnnnnnn  literal block: n data bytes follow, copied as they are
//   0x80..0xFF   1nnnnnnn  run block: one data byte follows, repeated code - 125
//                          times (3 to 130)
// Data bytes are never interpreted; a 0x00 inside a block ends nothing. The
// packer writes a run block for every 3 to 130 equal bytes and puts every
// other byte into literal blocks, cut after 127 bytes.
//
// The functions:
//   parse_bitmap_header   54 header bytes -> BitmapHeader, or why they are refused
//   level_table           palette bytes -> grey level of each entry
//   bitmap_band_image     header, palette bytes, pixel bytes -> band image
//   bitmap_file_band_image  a whole bitmap file in memory -> band image
//   convert_bitmap        a whole bitmap file in memory -> whole .QVK file
//   encode_band_image     grid of grey levels -> band image
//   encode_levels         grid of grey levels -> whole .QVK file
//   decode_band_image     band image -> grid of grey levels
//   pack                  band image (any bytes) -> whole .QVK file
//   unpack                whole .QVK file -> band image, within a size limit
//   read_image_file       whole .QVK or .QVR file -> picture, or why it is refused
// Status results are [[nodiscard]]: every failure has its own Status.
// Input and output: pack, unpack, encode_band_image and decode_band_image
// read their input while they write their output, so the two must not
// share a byte: buffers that overlap are refused (bad_argument) before
// anything is written. encode_levels and convert_bitmap work through a
// buffer of their own, so their input and output may overlap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qvk/qvk.h"

namespace qvk {

// ---------------------------------------------------------------- statuses

// The same values as the C interface's QVK_OK and QVK_E_... statuses.
enum class Status : int {
    ok = QVK_OK,
    bad_argument = QVK_E_ARGUMENT,
    output_too_small = QVK_E_OUTPUT_SIZE,
    bad_magic = QVK_E_MAGIC,
    bad_format = QVK_E_FORMAT,
    truncated = QVK_E_TRUNCATED,
    trailing_bytes = QVK_E_TRAILING,
    bad_code_pair = QVK_E_CODE_PAIR,
    bad_length = QVK_E_LENGTH,
    too_short = QVK_E_SHORT,
    odd_band_length = QVK_E_ODD_BAND_LENGTH,
    bad_band_count = QVK_E_BAND_COUNT,
    not_bitmap = QVK_E_NOT_BITMAP,
    too_large = QVK_E_TOO_LARGE,
    negative_width = QVK_E_NEGATIVE_WIDTH,
    bad_bit_count = QVK_E_BIT_COUNT,
    compressed = QVK_E_COMPRESSED,
    file_too_large = QVK_E_FILE_SIZE,
};

// A short reason, for messages such as "qvkview: F: reason"; "unknown
// status" for a value that is no Status.
[[nodiscard]] const char* status_text(Status status);

// True when a and b share at least one byte (an empty span shares none).
[[nodiscard]] inline bool overlaps(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    if (a.empty() || b.empty()) return false;
    // std::less orders pointers into different objects too, where < leaves the order unspecified.
    const std::less<const std::uint8_t*> before;
    return before(a.data(), b.data() + b.size()) && before(b.data(), a.data() + a.size());
}

// ---------------------------------------------------------------- bitmap

constexpr std::size_t bitmap_header_size = 54;  // the file header (14) and the 40-byte information header
// The device's screen, the largest picture the converter accepts.
constexpr int screen_width = 100;
constexpr int screen_height = 160;
constexpr std::int32_t max_width = screen_width;
constexpr std::int32_t max_height = screen_height;
constexpr std::size_t palette_entry_size = 4;   // blue, green, red, reserved
constexpr std::uint16_t palette_size_4bit = 16;
constexpr std::uint16_t palette_size_8bit = 256;
// Pixels of the largest accepted picture.
constexpr std::size_t max_pixel_count = static_cast<std::size_t>(max_height) * max_width;
// Every pixel row of an accepted picture: 160 rows of at most 100 bytes.
constexpr std::size_t max_pixel_bytes = max_pixel_count;
constexpr std::size_t max_palette_bytes = palette_size_8bit * palette_entry_size;

// An accepted header, parsed once.
struct BitmapHeader {
    std::int32_t width = 0;            // 0 to 100
    std::int32_t height = 0;           // rows, 0 to 160
    bool top_down = false;             // rows stored top row first (biHeight below 0)
    std::uint16_t bits_per_pixel = 0;  // 4 or 8
    std::uint64_t palette_offset = 0;  // 14 + biSize, at least 54
    std::uint16_t palette_size = 0;    // entries: 16 or 256
    std::uint64_t pixel_offset = 0;    // bfOffBits
    std::uint16_t row_stride = 0;      // bytes between the starts of two stored rows

    [[nodiscard]] std::size_t palette_bytes() const { return std::size_t{palette_size} * palette_entry_size; }
    // From pixel_offset up to the last byte the last stored row needs.
    [[nodiscard]] std::size_t pixel_bytes() const;
    friend bool operator==(const BitmapHeader&, const BitmapHeader&) = default;
};

struct HeaderResult {
    // ok, or why the header is refused; the first failing test decides, in
    // this order: not_bitmap (bfType is not "BM"), too_large (wider than 100
    // or higher than 160 pixels, either direction), bad_bit_count (biBitCount
    // is neither 4 nor 8), compressed (biCompression is not 0),
    // negative_width (biWidth below 0).
    Status status = Status::not_bitmap;
    BitmapHeader header;  // all zero unless status is accepted
};

// Tests the first 54 bytes of a bitmap file. Fewer bytes count as the file's
// start with zeros behind it: the tests run on what arrived.
[[nodiscard]] HeaderResult parse_bitmap_header(std::span<const std::uint8_t> bytes);

// Bytes between the starts of two stored rows, rounded up to 4 bytes (width 0 to 100).
[[nodiscard]] std::uint16_t row_stride_for(std::int32_t width, std::uint16_t bits_per_pixel);

// Grey level 0 (darkest) to 4 of a colour, the converter's palette formula,
// its arguments in the order a bitmap's palette stores them. A component
// behind the end of the file counts as -1, so every input from -1 to 255
// gives 0 to 4.
constexpr int grey_level(int blue, int green, int red)
{
    const int sum = 2 * blue + 4 * green + red;  // weights add up to 7
    return (sum / 7) * 5 / 256;
}

using LevelTable = std::array<std::uint8_t, palette_size_8bit>;

// The grey level of palette entries 0 to entries - 1 (the others stay 0);
// palette holds the bytes of the file from the palette's offset on, as many
// as arrived.
[[nodiscard]] LevelTable level_table(std::span<const std::uint8_t> palette, std::size_t entries);

// Where the pixel rows of an uncompressed palette bitmap lie: rows of 1, 2,
// 4 or 8-bit palette indices, the leftmost pixel in the high bits of its
// byte, each row stride bytes after the one before, the bottom row first
// unless top_down. The one reader of such rows: qvkconv's, qvkprep's BMP
// decoder and bmp2png read them all through read_pixel_row.
struct PixelRows {
    std::size_t width = 0;
    std::size_t height = 0;
    unsigned bits_per_pixel = 8;  // 1, 2, 4 or 8
    bool top_down = false;
    std::size_t stride = 0;  // bytes between the starts of two stored rows
};

// What each palette index becomes as read_pixel_row writes it: a grey level
// for qvkconv, the index itself (index_identity) for a reader of colours.
using IndexTable = std::array<std::uint8_t, palette_size_8bit>;
constexpr IndexTable index_identity = [] {
    IndexTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i);
    return table;
}();

// Picture row y (0 the top row): table[index] of each of its pixels, into
// out (rows.width bytes). pixels holds the bytes from the first stored row
// on, as many as the file holds; a pixel whose byte it does not hold takes
// index 0, as in the converter.
void read_pixel_row(const PixelRows& rows, std::span<const std::uint8_t> pixels, std::size_t y,
                    const IndexTable& table, std::uint8_t* out);

// The whole .QVK file qvkconv writes for a bitmap file in memory; a refused
// header gives the header check's status. file and out may overlap.
[[nodiscard]] Status convert_bitmap(std::span<const std::uint8_t> file, std::span<std::uint8_t> out,
                                    std::size_t& written);

// ---------------------------------------------------------------- band image

constexpr int level_count = 5;  // grey levels 0 (darkest) to 4
// The name of level_count in the first releases, kept so that their callers still build.
[[deprecated("use qvk::level_count")]] constexpr int grey_levels = level_count;
constexpr int band_rows = 4;
constexpr std::size_t band_image_header_size = 2;
constexpr int max_band_width = 127;   // 2 x width must fit the band length byte
constexpr int max_band_height = 1023; // height / 4 must fit the band count byte

struct CodePair {
    std::uint8_t first;
    std::uint8_t second;
};
constexpr CodePair code_pairs[level_count] = {{3, 3}, {3, 2}, {2, 1}, {1, 0}, {0, 0}};

// Bytes of the band image of a width x height picture (both 0 or more).
constexpr std::size_t band_image_size(std::size_t width, std::size_t height)
{
    return band_image_header_size + 2 * width * ((height + band_rows - 1) / band_rows);
}
// The largest band image the converter writes: 100 x 160 pixels, 40 bands of 200 bytes.
constexpr std::size_t max_band_image_size = band_image_size(max_width, max_height);

struct BandImageBuffer {
    std::array<std::uint8_t, max_band_image_size> bytes;
    std::size_t size = 0;
    [[nodiscard]] std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

// The band image of an accepted bitmap: palette and pixels are the file's
// bytes from header.palette_offset and header.pixel_offset on, as many as
// the file holds (at most palette_bytes() and pixel_bytes() are used).
[[nodiscard]] BandImageBuffer bitmap_band_image(const BitmapHeader& header, std::span<const std::uint8_t> palette,
                                                std::span<const std::uint8_t> pixels);

// The same from a whole bitmap file in memory. Status ok gives image.
struct BitmapConversion {
    Status status = Status::not_bitmap;
    BitmapHeader header;
    BandImageBuffer image;
};
[[nodiscard]] BitmapConversion bitmap_file_band_image(std::span<const std::uint8_t> file);

// The band image of width x height grey levels (row-major, top row first,
// 0 to 4); width 0 to 127, height 0 to 1023. The bytes are those the
// converter writes for a picture of these levels. levels and out must not
// overlap (bad_argument).
[[nodiscard]] Status encode_band_image(std::span<const std::uint8_t> levels, int width, int height,
                                       std::span<std::uint8_t> out, std::size_t& written);

// The whole .QVK file of width x height grey levels (as encode_band_image
// takes them): the band image, packed. out needs encoded_levels_bound bytes
// at most. levels and out may overlap.
[[nodiscard]] Status encode_levels(std::span<const std::uint8_t> levels, int width, int height,
                                   std::span<std::uint8_t> out, std::size_t& written);
[[nodiscard]] std::size_t encoded_levels_bound(int width, int height);
// The same as a vector; empty when the levels are refused.
[[nodiscard]] std::vector<std::uint8_t> encode_levels(std::span<const std::uint8_t> levels, int width, int height);

// What a band image's header and length say.
struct BandImageInfo {
    int width = 0;        // band length / 2
    int height = 0;       // 4 x bands held, so a partial last band counts whole
    int band_count = 0;   // the header byte as stored
    int bands_held = 0;   // bands the file holds; the band count when bands are empty
    int band_length = 0;  // the header byte as stored
};

// Checks a whole band image's header and length. On an error the header
// fields that were read are set. A band length of 0 means empty bands: the
// file is then the header alone, and the band count is taken as the bands held.
[[nodiscard]] Status read_band_image_info(std::span<const std::uint8_t> band_image, BandImageInfo& info);

// Decodes a whole band image into info.width x info.height levels (top row
// first); levels must hold that many, and must not overlap band_image
// (bad_argument, info all zero).
[[nodiscard]] Status decode_band_image(std::span<const std::uint8_t> band_image, std::span<std::uint8_t> levels,
                                       BandImageInfo& info);

struct GreyPicture : BandImageInfo {
    std::vector<std::uint8_t> levels;  // width x height grey levels, top row first
};

// The same into a picture (reset first); on an error levels is empty.
// band_image must not lie in picture.levels (bad_argument).
[[nodiscard]] Status decode_band_image(std::span<const std::uint8_t> band_image, GreyPicture& picture);

// ---------------------------------------------------------------- packed image

constexpr std::uint8_t packed_magic[3] = {'Q', 'V', 'K'};
constexpr std::uint8_t packed_format_version = 1;
constexpr std::size_t packed_header_size = 4;
constexpr std::uint8_t end_marker = 0x00;      // 00000000
constexpr int max_literal_length = 127;        // 0x7F, the largest count byte
constexpr std::uint8_t first_run_code = 0x80;  // 10000000: 3 copies
constexpr int run_code_bias = 125;             // code byte - 125 = copies
constexpr int min_run_length = 3;              // shorter runs go into literal blocks
constexpr int max_run_length = 130;            // 0xFF - 125

// The most bytes pack() writes for band_size bytes: all of them in literal
// blocks, a count byte each 127, the header and the end marker.
constexpr std::size_t packed_bound(std::size_t band_size)
{
    constexpr std::size_t extra = packed_header_size + 2;
    if (band_size > (std::numeric_limits<std::size_t>::max() - extra) / 2) return std::numeric_limits<std::size_t>::max();
    return band_size + band_size / max_literal_length + extra;
}

// The whole .QVK file of band (any bytes) into out; band and out must not
// overlap (bad_argument).
[[nodiscard]] Status pack(std::span<const std::uint8_t> band, std::span<std::uint8_t> out, std::size_t& written);
[[nodiscard]] std::vector<std::uint8_t> pack(std::span<const std::uint8_t> band);

// True when data begins with the magic, whatever follows it.
[[nodiscard]] bool has_packed_magic(std::span<const std::uint8_t> data);

// The band image a whole .QVK file holds, into out; a file that unpacks to
// more than out holds gives output_too_small. qvk and out must not overlap
// (bad_argument).
[[nodiscard]] Status unpack(std::span<const std::uint8_t> qvk, std::span<std::uint8_t> out, std::size_t& written);
// The most bytes a file may unpack to; a type of its own, so that a count
// is never taken for it (unpack(file, bytes, {8002})).
struct UnpackLimit {
    std::size_t bytes = std::numeric_limits<std::size_t>::max();
};
// The same into band (replaced), at most limit bytes; on an error band
// holds what was unpacked before it. qvk must not lie in band's storage
// (bad_argument, band left empty), which the unpacked bytes replace.
[[nodiscard]] Status unpack(std::span<const std::uint8_t> qvk, std::vector<std::uint8_t>& band,
                            UnpackLimit limit = {});

// ---------------------------------------------------------------- image files
//
// The one check of a .QVK or .QVR file that qvkview, the Python module and
// any other reader of such files make: the same limits, the same reasons.

// The largest band image file that can be valid: its header describes at
// most 256 bands (a count of 255 and a partial last band) of at most 255
// bytes. A packed file holds one in at most packed_bound of that. Nothing
// larger is read or unpacked, so that no file makes a reader run out of memory.
constexpr std::size_t max_band_file_size = band_image_header_size + 256 * 255;
constexpr std::size_t max_packed_file_size = packed_bound(max_band_file_size);
// A reader that takes a file from a stream reads this much at most: one byte
// past the largest valid file tells that the file is larger.
constexpr std::size_t image_file_read_limit = max_packed_file_size + 1;

// A file that begins with the magic is a packed image, any other a band image.
struct ImageFile {
    bool packed = false;
    // ok, or the first check that refused the file: file_too_large, a status
    // of unpack (output_too_small when the file unpacks to more than
    // max_band_file_size), or of decode_band_image.
    Status status = Status::ok;
    // The packing was sound, the band image it holds is not.
    bool band_image_refused = false;
    std::vector<std::uint8_t> band_image;  // a packed file's unpacked; a band image file's bytes
    GreyPicture picture;                   // the picture, when status is ok and it was decoded
};

// Which files a reader takes: qvkview --unpack and qvk.unpack take packed
// images alone, a file without the magic being refused (bad_magic).
enum class ImageFileKinds { packed_or_band, packed_only };

// Checks a whole file and decodes its picture.
[[nodiscard]] ImageFile read_image_file(std::span<const std::uint8_t> file,
                                        ImageFileKinds kinds = ImageFileKinds::packed_or_band);

// Why a file is refused, as qvkview says it after "qvkview: NAME: ";
// empty when status is ok.
[[nodiscard]] std::string image_file_reason(const ImageFile& file);

// Why a picture of no pixels gives nothing to look at ("picture has width 0,
// no preview can be made", made being "preview"); empty when it has pixels.
[[nodiscard]] std::string empty_picture_reason(const GreyPicture& picture, std::string_view made);

}  // namespace qvk
