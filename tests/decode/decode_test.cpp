// SPDX-License-Identifier: MIT
// qvkprep's decoders: every input format and bitmap variant against the
// picture it was made from, the EXIF orientations, DCT scaling, and damaged
// or hostile files. Fixtures come from the project's bitmap builder, from
// the tests' picture writers (libpng, libjpeg and giflib), and from
// ImageMagick and netpbm where they are installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "convert/picture_file.h"
#include "decode/decode.h"
#include "decode/bmp_reader.h"
#include "picture_files.h"
#include "prep_picture.h"
#include "reason_of.h"
#include "test_support.h"

namespace {

using qvk::test::reason_of;

namespace fs = std::filesystem;
using qvk::fixture::BmpLayout;
using qvk::fixture::Colour;
using qvk::fixture::cut;
using qvk::pictures::encode_png;
using qvk::pictures::GifFrame;
using qvk::pictures::GifLayout;
using qvk::pictures::JpegColours;
using qvk::pictures::JpegLayout;
using qvk::pictures::png_channels;
using qvk::pictures::png_grey;
using qvk::pictures::png_grey_alpha;
using qvk::pictures::png_palette;
using qvk::pictures::png_rgb;
using qvk::pictures::png_rgba;
using qvk::pictures::PngLayout;
using qvk::pictures::with_png_chunk_crc;
using qvk::pictures::with_segment_after_soi;
using qvk::decode::decode_image;
using qvk::decode::Decoded;
using qvk::decode::DecodeHint;
using qvk::prep::RgbaImage;
using qvk::test::Bytes;

// Pictures ---------------------------------------------------------------------

using Rgb = std::array<std::uint8_t, 3>;

// Colours that every format holds exactly, 5-bit channels included.
const std::vector<Rgb> primaries = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                    {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};

// Palette indices with every neighbour different somewhere, 0 to colours - 1.
std::vector<std::uint8_t> pattern(int width, int height, int colours)
{
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y) {
        // The step from one pixel to the next is 3 + y, so it changes with the row: in eight
        // colours row 0 begins 0, 3, 6, 1 and row 1 begins 5, 1, 5, 1. Rows that are swapped,
        // shifted or flipped therefore show up in the comparison.
        for (int x = 0; x < width; ++x) indices.push_back(static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % colours));
    }
    return indices;
}

// Turns palette indices, top row first, into opaque RGBA. An index past the end of colours becomes
// black instead of reading outside the table. indices must hold width x height entries, which is
// not checked here.
RgbaImage picture_of(int width, int height, const std::vector<std::uint8_t>& indices, const std::vector<Rgb>& colours)
{
    RgbaImage image{width, height, {}};
    for (const std::uint8_t index : indices) {
        const Rgb rgb = index < colours.size() ? colours[index] : Rgb{0, 0, 0};
        image.pixels.insert(image.pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
    }
    return image;
}

// The source of most fixtures: 9 x 5 (odd, so that rows are padded), eight colours.
constexpr int source_width = 9;
constexpr int source_height = 5;
// colours limits the indices to the first entries of primaries, to match a bitmap of few bits:
// source_picture(2) is black and red alone, the picture a 1-bit bitmap can hold.
RgbaImage source_picture(int colours = 8)
{
    return picture_of(source_width, source_height, pattern(source_width, source_height, colours), primaries);
}

// Compares a decoded picture with the wanted one byte by byte, alpha included. The checks of
// success, sides and buffer size come first and leave the function when they fail, so the loop
// cannot read outside either buffer. They leave this function only: a caller's loop goes on to its
// next case.
void expect_image(const qvk::Result<Decoded>& result, const RgbaImage& want, int tolerance = 0)
{
    ASSERT_TRUE(result.ok()) << reason_of(result);
    const Decoded& decoded = *result;
    ASSERT_EQ(decoded.image.width, want.width);
    ASSERT_EQ(decoded.image.height, want.height);
    ASSERT_EQ(decoded.image.pixels.size(), want.pixels.size());
    for (std::size_t i = 0; i < want.pixels.size(); ++i) {
        // Both bytes are widened to int before the subtraction, so a decoded value below the
        // wanted one gives a negative number and not a wrapped one.
        const int difference = std::abs(decoded.image.pixels[i] - want.pixels[i]);
        // The byte's position is turned back into a pixel for the message: with 9 pixels a row,
        // byte 50 belongs to pixel 12, which is x 3, y 1, channel 2.
        ASSERT_LE(difference, tolerance) << "pixel " << i / 4 % static_cast<std::size_t>(want.width) << ","
                                         << i / 4 / static_cast<std::size_t>(want.width) << " channel " << i % 4
                                         << ": " << int{decoded.image.pixels[i]} << " for " << int{want.pixels[i]};
    }
}

// With the default hint the tests expect the stored size and, from a GIF, its first frame alone.
qvk::Result<Decoded> decoded(const Bytes& file, DecodeHint hint = {})
{
    return decode_image(file, hint);
}

// Bitmaps ------------------------------------------------------------------------

std::vector<Colour> bmp_palette(std::size_t entries)
{
    std::vector<Colour> palette;
    // Bitmap palettes go blue, green, red, so the channels of primaries are taken from the back.
    // entries must not be more than the eight primaries, as there is no check.
    for (std::size_t i = 0; i < entries; ++i) palette.push_back({primaries[i][2], primaries[i][1], primaries[i][0]});
    return palette;
}

// Gives a bitmap of the source pattern whose pixels are palette indices. colours sets both the
// length of the palette and the range of the indices, so it must fit into bits: two for 1 bit,
// four for 2 bits.
BmpLayout palette_bmp(std::uint16_t bits, int colours, std::uint32_t info_size = 40, bool top_down = false)
{
    BmpLayout layout;
    layout.width = source_width;
    // A negative height says that the rows are stored top first. The indices are the same either
    // way, and so is the picture the reader has to give.
    layout.height = top_down ? -source_height : source_height;
    layout.bit_count = bits;
    layout.info_size = info_size;
    layout.palette = bmp_palette(static_cast<std::size_t>(colours));
    layout.pixels = pattern(source_width, source_height, colours);
    return layout;
}

// The rows of a true-colour bitmap: each pixel packed into bits / 8 bytes.
using Pack = std::function<std::uint32_t(const std::uint8_t* rgba)>;
// Lays out the rows as they stand in the file, for bit counts that are whole bytes: 16, 24 or 32.
// pack turns the four RGBA bytes of a pixel into the stored value.
Bytes stored_rows(const RgbaImage& image, int bits, bool top_down, const Pack& pack)
{
    const std::size_t width = static_cast<std::size_t>(image.width);
    // Rows are padded to a multiple of 4 bytes. Nine pixels of 24 bits are 216 bits, (216 + 31) /
    // 32 = 7 words or 28 bytes, of which 27 hold pixels; at 16 bits it is 20 bytes for 18.
    const std::size_t stride = (width * static_cast<std::size_t>(bits) + 31) / 32 * 4;
    Bytes rows(stride * static_cast<std::size_t>(image.height), 0);
    for (int row = 0; row < image.height; ++row) {
        // Without top_down the first stored row is the lowest of the picture: row 0 of 5 takes y
        // 4.
        const int y = top_down ? row : image.height - 1 - row;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t value = pack(&image.pixels[(static_cast<std::size_t>(y) * width + x) * 4]);
            // The low byte is written first and the value shifted down after each one. At 24 bits
            // three bytes go out and the top byte of the value is dropped.
            for (int byte = 0; byte < bits / 8; ++byte, value >>= 8) {
                rows[static_cast<std::size_t>(row) * stride + x * static_cast<std::size_t>(bits / 8) + static_cast<std::size_t>(byte)] =
                    static_cast<std::uint8_t>(value);
            }
        }
    }
    return rows;
}

// Builds a bitmap whose pixels are colours and not indices. The rows come ready made from
// stored_rows, so pack, bits and masks have to describe the same arrangement of channels; a case
// with masks also has to name a compression that uses them, 3 or 6 here.
BmpLayout true_colour_bmp(const RgbaImage& image, std::uint16_t bits, const Pack& pack, std::uint32_t compression = 0,
                        std::vector<std::uint32_t> masks = {}, std::uint32_t info_size = 40, bool top_down = false)
{
    BmpLayout layout;
    layout.width = image.width;
    layout.height = top_down ? -image.height : image.height;
    layout.bit_count = bits;
    layout.compression = compression;
    layout.masks = std::move(masks);
    layout.info_size = info_size;
    layout.write_clr_used = false;
    layout.stored = stored_rows(image, bits, top_down, pack);
    return layout;
}

// The source with alpha 0, 128 and 255 in turn, for the formats that keep it.
RgbaImage with_alpha(RgbaImage image, std::array<std::uint8_t, 3> alphas = {0, 128, 255})
{
    // The alphas follow one another along the pixels, and as the source is 9 wide, a multiple of
    // 3, a column has one alpha from top to bottom. Colours are left alone, so a pixel of alpha 0
    // must still come back with its own colour.
    for (std::size_t i = 0; i < image.pixels.size() / 4; ++i) image.pixels[i * 4 + 3] = alphas[i % 3];
    return image;
}

// Blue is the low byte, so that stored_rows, which writes the low byte first, stores blue, green,
// red.
std::uint32_t pack_bgr(const std::uint8_t* p) { return std::uint32_t{p[2]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[0]} << 16; }
// Puts alpha in the fourth byte. Whether it means anything is up to the header: without an alpha
// mask the reader has to ignore it.
std::uint32_t pack_bgra(const std::uint8_t* p) { return pack_bgr(p) | std::uint32_t{p[3]} << 24; }
// Keeps the upper 5 bits of each channel. The primaries hold nothing but 0 and 255, which become 0
// and 31 and widen back to the same values, so the comparison can be exact.
std::uint32_t pack_555(const std::uint8_t* p) { return (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3; }
// Green gets 6 bits here, hence its shift by 2 where red and blue lose 3.
std::uint32_t pack_565(const std::uint8_t* p) { return (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3; }
// Alpha takes the top 4 bits, then red, green and blue. 4 bits can give back 0 and 255 but not
// 128, which becomes 8 of 15, or 136 when widened.
std::uint32_t pack_4444(const std::uint8_t* p)
{
    return (p[3] >> 4) << 12 | (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | p[2] >> 4;
}
std::uint32_t pack_101010(const std::uint8_t* p)
{
    // Widens 8 bits to 10 by repeating the top two bits at the bottom, so that 255 becomes 1020 +
    // 3 = 1023, the full range of the mask, and 0 stays 0.
    const auto ten = [](std::uint32_t v) { return v << 2 | v >> 6; };
    return ten(p[0]) << 20 | ten(p[1]) << 10 | ten(p[2]);
}

// Palette-index picture of the given rows (top row first) in primaries.
RgbaImage indexed(int width, std::initializer_list<std::initializer_list<int>> rows)
{
    // The rows are joined into one list with nothing to mark where they end, so each must hold
    // exactly width indices.
    std::vector<std::uint8_t> indices;
    for (const auto& row : rows) {
        for (const int index : row) indices.push_back(static_cast<std::uint8_t>(index));
    }
    return picture_of(width, static_cast<int>(rows.size()), indices, primaries);
}

// Wraps a run-length stream in a bitmap exactly as given, so a test can pass one that is damaged
// or lacks its end. bits is 8 or 4, with compression 1 or 2 to match, and the palette holds the
// eight primaries, so indices go up to 7.
BmpLayout rle_bmp(int width, int height, std::uint16_t bits, Bytes stream)
{
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bit_count = bits;
    layout.compression = bits == 8 ? 1 : 2;
    layout.palette = bmp_palette(8);
    layout.stored = std::move(stream);
    return layout;
}

// RLE8, 6 x 3, stored bottom row first: a run and an absolute run with its
// pad byte, end of line; a run, a delta of (2, 1) into the top row, a run,
// end of bitmap. Pixels the stream skips take entry 0.
const Bytes rle8_stream = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 5, 0, 2, 2, 1, 2, 6, 0, 1};
// Written top row first, the reverse of the stream. After the run of two 5s the position is x 2 in
// the middle row; the delta moves it by 2 and 1 to x 4 of the top row, where the two 6s fill the
// rest of the line.
const RgbaImage rle8_picture = indexed(6, {{0, 0, 0, 0, 6, 6}, {5, 5, 0, 0, 0, 0}, {1, 1, 1, 2, 3, 4}});

// RLE4, 5 x 2: a run of 5 alternating 1 and 2, end of line; three absolute
// indices (two bytes, no pad), a run of 6 and 7, and no end of bitmap at all.
const Bytes rle4_stream = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x67};
// The run of two ends exactly on the last pixel of the top row, so the picture is complete
// although the stream just stops.
const RgbaImage rle4_picture = indexed(5, {{3, 4, 5, 6, 7}, {1, 2, 1, 2, 1}});

// A 3 x 2 bitmap with the 12-byte core header: 16-bit sizes, 3-byte palette entries.
Bytes core_header_bmp()
{
    // The pixel data begins behind the file header of 14 bytes, the core header of 12 and two
    // palette entries of 3 bytes, at byte 32. A row of 3 bits is padded to 4 bytes like any other.
    Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 12 + 6, 0, 0, 0,  // file header
                  12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 1, 0,                      // 3 x 2, 1 plane, 1 bit
                  0, 0, 0, 0, 0, 255,                                      // black, red (BGR)
                  0xA0, 0, 0, 0,                                           // bottom row: 1 0 1
                  0x40, 0, 0, 0};                                          // top row: 0 1 0
    // The size is filled in once the bytes are there; 14 + 12 + 6 + 8 = 40 fits into the lowest
    // byte of the field.
    file[2] = static_cast<std::uint8_t>(file.size());
    return file;
}

struct ImageCase {
    const char* name;
    Bytes file;
    RgbaImage want;
    // The largest difference allowed in a channel. It stays 0 for formats without loss; the JPEG
    // cases set their own.
    int tolerance = 0;
};

// Nearly all variants are made from one source, so a wrong result points to the way it was stored:
// bit count, header size, row order, masks or run-length coding.
TEST(DecodeBmp, EveryVariantGivesItsPicture)
{
    const RgbaImage source = source_picture();
    const RgbaImage translucent = with_alpha(source);
    // Through a 4-bit channel alpha 128 would come back changed, so the case for 4-4-4-4 gets a
    // picture of its own that can still be compared exactly.
    const RgbaImage cut_alpha = with_alpha(source, {0, 255, 255});  // 4-bit alpha holds 0 and 255 exactly
    BmpLayout short_palette = palette_bmp(4, 8);
    short_palette.palette.resize(3);  // indices 3 to 7 point past it: black
    // What the short palette has to give: indices 0 to 2 keep their colours and the rest are set
    // to 0, which is black in primaries.
    std::vector<std::uint8_t> three = pattern(source_width, source_height, 8);
    for (auto& index : three) index = index < 3 ? index : 0;
    // This bitmap gets 0 as its pixel offset below, so the reader has to work out for itself that
    // the pixels start behind the palette.
    BmpLayout no_offset = palette_bmp(8, 8);
    // The translucent picture is stored with 32 bits both without and with an alpha mask: without
    // one it must come back opaque, with one it keeps its alphas. In the RLE8 case that runs past
    // the row, four 2s and then five single indices go into rows of 3 pixels; what does not fit is
    // dropped and must not spill into the next row.
    const std::vector<ImageCase> cases = {
        {"1 bit", qvk::fixture::build_bmp(palette_bmp(1, 2)), source_picture(2)},
        {"2 bits", qvk::fixture::build_bmp(palette_bmp(2, 4)), source_picture(4)},
        {"4 bits", qvk::fixture::build_bmp(palette_bmp(4, 8)), source},
        {"4 bits top-down", qvk::fixture::build_bmp(palette_bmp(4, 8, 40, true)), source},
        {"8 bits", qvk::fixture::build_bmp(palette_bmp(8, 8)), source},
        {"8 bits, 108-byte header", qvk::fixture::build_bmp(palette_bmp(8, 8, 108)), source},
        {"8 bits, 124-byte header, top-down", qvk::fixture::build_bmp(palette_bmp(8, 8, 124, true)), source},
        {"palette shorter than its indices", qvk::fixture::build_bmp(short_palette),
         picture_of(source_width, source_height, three, primaries)},
        {"no bfOffBits", qvk::fixture::with_le32(qvk::fixture::build_bmp(no_offset), qvk::fixture::off_bits_at, 0),
         source},
        {"16 bits 5-5-5", qvk::fixture::build_bmp(true_colour_bmp(source, 16, pack_555)), source},
        {"16 bits 5-6-5 masks", qvk::fixture::build_bmp(true_colour_bmp(source, 16, pack_565, 3, {0xF800, 0x07E0, 0x001F})),
         source},
        {"16 bits 5-6-5 masks, 124-byte header",
         qvk::fixture::build_bmp(true_colour_bmp(source, 16, pack_565, 3, {0xF800, 0x07E0, 0x001F, 0}, 124)), source},
        {"16 bits 4-4-4-4 with alpha, 124-byte header",
         qvk::fixture::build_bmp(true_colour_bmp(cut_alpha, 16, pack_4444, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, 124)),
         cut_alpha},
        {"24 bits", qvk::fixture::build_bmp(true_colour_bmp(source, 24, pack_bgr)), source},
        {"24 bits top-down", qvk::fixture::build_bmp(true_colour_bmp(source, 24, pack_bgr, 0, {}, 40, true)), source},
        {"32 bits, fourth byte unused", qvk::fixture::build_bmp(true_colour_bmp(translucent, 32, pack_bgra)), source},
        {"32 bits with alpha mask, 124-byte header",
         qvk::fixture::build_bmp(
             true_colour_bmp(translucent, 32, pack_bgra, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124)),
         translucent},
        {"32 bits with alpha mask, 108-byte header, top-down",
         qvk::fixture::build_bmp(
             true_colour_bmp(translucent, 32, pack_bgra, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 108, true)),
         translucent},
        {"32 bits ALPHABITFIELDS behind a 40-byte header",
         qvk::fixture::build_bmp(true_colour_bmp(translucent, 32, pack_bgra, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})),
         translucent},
        {"32 bits 10-10-10 masks",
         qvk::fixture::build_bmp(true_colour_bmp(source, 32, pack_101010, 3, {0x3FF00000, 0x000FFC00, 0x000003FF})),
         source},
        {"RLE8 with delta, end of line, end of bitmap", qvk::fixture::build_bmp(rle_bmp(6, 3, 8, rle8_stream)),
         rle8_picture},
        {"RLE4 without end of bitmap", qvk::fixture::build_bmp(rle_bmp(5, 2, 4, rle4_stream)), rle4_picture},
        {"RLE8 runs past the end of the row, as ImageMagick writes them",
         qvk::fixture::build_bmp(rle_bmp(3, 2, 8, {4, 2, 0, 0, 0, 5, 1, 3, 1, 3, 1, 0, 0, 1})),
         indexed(3, {{1, 3, 1}, {2, 2, 2}})},
        {"12-byte core header", core_header_bmp(), indexed(3, {{0, 1, 0}, {1, 0, 1}})},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qvk::Result<qvk::decode::Decoded> result = decoded(c.file);
        EXPECT_EQ(result->format, "BMP");
        expect_image(result, c.want, c.tolerance);
    }
}

// A file that must be refused and the full text it is refused with.
struct FailureCase {
    const char* name;
    Bytes file;
    // The text has two forms. A file that is cut or corrupt reads "damaged (FORMAT: ...)", while
    // one that is intact but unsupported, or refused in the library's own words, begins with the
    // format's name.
    const char* reason;
};

// Besides the reason, the format must be recognised from the bytes of the refused file, so a
// message can name what the file was taken for. The format is the same for all cases of a call.
void expect_failures(const std::vector<FailureCase>& cases, const std::string& format)
{
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qvk::Result<qvk::decode::Decoded> result = decoded(c.file);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(qvk::decode::format_of(c.file), format);
        EXPECT_EQ(reason_of(result), c.reason);
    }
}

// Nearly every case changes or cuts one thing in a bitmap that is otherwise valid, so the reason
// can come from that fault alone. The field offsets come from the bitmap builder.
TEST(DecodeBmp, DamagedAndHostileFilesGiveAReason)
{
    using namespace qvk::fixture;
    const Bytes bmp8 = build_bmp(palette_bmp(8, 8));
    // Rows of 28 bytes, the last byte being padding. The reader asks for 4 x 28 + 27 = 139 bytes,
    // as the padding of the last row may be missing; with 10 of the 140 stored bytes cut off, 130
    // are left, as the message says.
    const Bytes bmp24 = build_bmp(true_colour_bmp(source_picture(), 24, pack_bgr));
    // The three masks take 12 bytes behind the 40-byte header. Cutting 6 bytes into them leaves
    // the second mask half there.
    const Bytes masks = build_bmp(true_colour_bmp(source_picture(), 16, pack_565, 3, {0xF800, 0x07E0, 0x001F}));
    // Cutting 4 bytes from this end removes the last run and the end of bitmap, and leaves a
    // stream of whole pairs that looks as if it had simply stopped.
    const std::size_t rle8_end = build_bmp(rle_bmp(6, 3, 8, rle8_stream)).size();
    // Two bytes less removes the last run of the RLE4 stream. It had no end of bitmap to begin
    // with, so the sizes in the header have to give the cut away.
    const std::size_t rle4_end = build_bmp(rle_bmp(5, 2, 4, rle4_stream)).size();
    // There are two limits on size: one for a side, which 16385 breaks, and one for the number of
    // pixels, which 10000 x 10000 breaks. The height 0x80000000 is the one value that stays
    // negative when its sign is turned in 32 bits, so it has to be refused before anyone takes its
    // absolute value. The RLE8 cut is tried again with the file size and then the image size set
    // to 0, so either field alone must be enough to notice it.
    const std::vector<FailureCase> cases = {
        {"only BM", {'B', 'M'}, "damaged (BMP: file cut short in the header)"},
        {"cut in the information header", cut(bmp8, 40), "damaged (BMP: file cut short in the header)"},
        {"header size 20", with_le32(bmp8, info_size_at, 20), "BMP: unsupported header size 20"},
        {"width 0", with_le32(bmp8, width_at, 0), "BMP: unsupported size 0 x 5"},
        {"width over the limit", with_le32(bmp8, width_at, 16385), "BMP: unsupported size 16385 x 5"},
        {"negative width", with_le32(bmp8, width_at, static_cast<std::uint32_t>(-9)), "BMP: unsupported size -9 x 5"},
        {"too many pixels", with_le32(with_le32(bmp8, width_at, 10000), height_at, 10000),
         "BMP: unsupported size 10000 x 10000"},
        {"height INT_MIN", with_le32(bmp8, height_at, 0x80000000u), "BMP: unsupported size 9 x -2147483648"},
        {"bit count 3", with_le16(bmp8, bit_count_at, 3), "BMP: unsupported bit count 3"},
        {"compression 4 (JPEG)", with_le32(bmp8, compression_at, 4), "BMP: unsupported compression 4"},
        {"RLE4 with 8 bits", with_le32(bmp8, compression_at, 2), "BMP: compression 2 with 8 bits"},
        {"BITFIELDS with 24 bits", with_le32(bmp24, compression_at, 3), "BMP: compression 3 with 24 bits"},
        {"masks cut off", cut(masks, file_header_size + 40 + 6), "damaged (BMP: file cut short in the colour masks)"},
        {"pixels cut short", cut(bmp24, bmp24.size() - 10), "damaged (BMP: pixel data cut short (130 of 139 bytes))"},
        {"pixels past the end", with_le32(bmp8, off_bits_at, 0xFFFFFFFF), "BMP: no pixel data (offset 4294967295)"},
        {"RLE4 below the last row", build_bmp(rle_bmp(5, 2, 4, {0, 0, 0, 0, 2, 0x11})),
         "BMP: RLE data below the last row"},
        {"RLE8 delta past the picture", build_bmp(rle_bmp(6, 3, 8, {0, 2, 1, 4, 1, 1})),
         "BMP: RLE delta past the end of the picture"},
        // Cut where a pair ends: the stream stops as one without its end of
        // bitmap would, but the file is shorter than its header says.
        {"RLE8 cut at an even offset", cut(build_bmp(rle_bmp(6, 3, 8, rle8_stream)), rle8_end - 4),
         "damaged (BMP: RLE data cut short)"},
        {"RLE8 cut at an even offset, no file size", with_le32(cut(build_bmp(rle_bmp(6, 3, 8, rle8_stream)), rle8_end - 4), file_size_at, 0),
         "damaged (BMP: RLE data cut short)"},
        {"RLE8 cut at an even offset, no image size", with_le32(cut(build_bmp(rle_bmp(6, 3, 8, rle8_stream)), rle8_end - 4), image_size_at, 0),
         "damaged (BMP: RLE data cut short)"},
        {"RLE4 cut at an even offset, no end of bitmap", cut(build_bmp(rle_bmp(5, 2, 4, rle4_stream)), rle4_end - 2),
         "damaged (BMP: RLE data cut short)"},
    };
    expect_failures(cases, "BMP");
}

// decode_image has to give what read_bmp gives when called directly, for a good file as for a
// refused one, where message() holds the bare reason.
TEST(DecodeBmp, ReaderAndDecoderAgree)
{
    const Bytes file = qvk::fixture::build_bmp(palette_bmp(4, 8));
    const qvk::Result<Decoded> bmp = qvk::decode::read_bmp(file);
    ASSERT_TRUE(bmp.ok()) << bmp.message();
    EXPECT_EQ(bmp->image.pixels, decoded(file)->image.pixels);
    EXPECT_EQ(qvk::decode::read_bmp(qvk::fixture::with_le32(file, qvk::fixture::compression_at, 9)).message(),
              "BMP: unsupported compression 9");
}

// PNG ----------------------------------------------------------------------------

// A PNG of the colour type and depth, and the RGBA picture it must decode to.
struct PngFixture {
    Bytes file;
    // Computed from the same values as the samples, not by decoding the file, so a mistake in the
    // decoder cannot hide in it.
    RgbaImage want;
};

// Builds the samples for the encoder and the expected RGBA side by side in one loop. colour_type
// and depth must be a pair that PNG allows, and transparency means an alpha list for a palette
// picture or one transparent colour for grey and RGB.
PngFixture png_fixture(int colour_type, int depth, bool interlaced = false, bool transparency = false)
{
    constexpr int width = 11;  // more than 8 in both ways: every interlace pass has pixels
    constexpr int height = 10;
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colour_type = colour_type;
    layout.depth = depth;
    layout.interlaced = interlaced;
    RgbaImage want{width, height, {}};
    const unsigned top = (1u << std::min(depth, 8)) - 1;  // the largest 8-bit-or-less value
    // v * 257 repeats the byte in both halves, 200 becoming 0xC8C8, so reducing the sample to 8
    // bits gives v again whether the decoder cuts or rounds.
    const unsigned widen = depth == 16 ? 257 : 1;          // 16-bit samples hold v * 257
    // Small grey depths are spread over the full range: with 2 bits the levels 0 to 3 become 0,
    // 85, 170 and 255. From 8 bits on the value stands as it is.
    const auto eight = [&](unsigned v) { return static_cast<std::uint8_t>(depth >= 8 ? v : v * 255 / top); };
    if (colour_type == png_palette) {
        for (unsigned j = 0; j <= top; ++j) {
            // The first two channels wrap or repeat in a palette of 256, but j * 3 + 1 takes a
            // different value for each of the 256 entries, so no two colours are alike and a wrong
            // index shows.
            layout.palette.push_back({static_cast<std::uint8_t>(j * 16), static_cast<std::uint8_t>(255 - j * 8),
                                      static_cast<std::uint8_t>(j * 3 + 1)});
        }
        // Fewer alphas than colours in each of the depths tested with transparency: the entries
        // behind the third must come out opaque.
        if (transparency) layout.palette_alpha = {0, 100, 200};
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The value of the pixel, from 0 to top, so it fits the depth as a grey sample and the
            // palette as an index.
            const unsigned k = static_cast<unsigned>(x * 7 + y * 3 + x * y) % (top + 1);
            const unsigned alpha = (k * 5 + 3) % 256;
            std::array<std::uint8_t, 4> rgba{};
            switch (colour_type) {
            case png_grey:
            case png_grey_alpha:
                // The file gets the raw value, widened for 16 bits, while the expected picture
                // gets it scaled by eight. A grey picture without alpha is opaque.
                layout.samples.push_back(k * widen);
                if (colour_type == png_grey_alpha) layout.samples.push_back(alpha * widen);
                rgba = {eight(k), eight(k), eight(k), static_cast<std::uint8_t>(colour_type == png_grey ? 255 : alpha)};
                break;
            case png_rgb:
            case png_rgba: {
                // Three channels that differ for nearly every k, so channels in the wrong order
                // are noticed. This needs k up to 255, which holds because RGB is used with 8 and
                // 16 bits.
                const std::array<unsigned, 3> rgb = {k, (k * 3) % 256, 255 - k};
                for (const unsigned v : rgb) layout.samples.push_back(v * widen);
                if (colour_type == png_rgba) layout.samples.push_back(alpha * widen);
                rgba = {static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                        static_cast<std::uint8_t>(rgb[2]),
                        static_cast<std::uint8_t>(colour_type == png_rgb ? 255 : alpha)};
                break;
            }
            default: {
                layout.samples.push_back(k);
                const qvk::pictures::Rgb& c = layout.palette[k];
                // Takes the colour from the palette just built, and alpha 255 where the list of
                // alphas has already ended.
                rgba = {c.red, c.green, c.blue, k < layout.palette_alpha.size() ? layout.palette_alpha[k] : std::uint8_t{255}};
            }
            }
            want.pixels.insert(want.pixels.end(), rgba.begin(), rgba.end());
        }
    }
    // A transparent colour (tRNS without a palette): the colour of pixel 1.
    if (transparency && colour_type != png_palette) {
        // The number of samples per pixel, and so also the place where pixel 1 begins in samples.
        const std::size_t channels = static_cast<std::size_t>(png_channels(colour_type));
        layout.transparent_colour = true;
        if (colour_type == png_grey) {
            // The stored sample is used, not the 8-bit one: for grey with 16 bits pixel 1 has k 7,
            // so the transparent colour is 7 * 257 = 1799.
            layout.transparent_grey = layout.samples[1];
        } else {
            layout.transparent_red = layout.samples[channels];
            layout.transparent_green = layout.samples[channels + 1];
            layout.transparent_blue = layout.samples[channels + 2];
        }
        for (std::size_t i = 0; i < want.pixels.size() / 4; ++i) {
            // Compares the samples of pixel i with those of pixel 1. The pattern repeats, so other
            // pixels can have the same colour, and each of them must become transparent too, not
            // just the one the colour was taken from.
            if (std::equal(layout.samples.begin() + static_cast<std::ptrdiff_t>(i * channels),
                           layout.samples.begin() + static_cast<std::ptrdiff_t>((i + 1) * channels),
                           layout.samples.begin() + static_cast<std::ptrdiff_t>(channels))) {
                // The colour bytes stay as they are: transparency changes alpha alone.
                want.pixels[i * 4 + 3] = 0;
            }
        }
    }
    return {encode_png(layout), want};
}

// The pairs are those the PNG standard has: a palette ends at 8 bits, and RGB or an alpha channel
// begins there. Interlacing is tried with both kinds of transparency as well, as the rows then
// arrive in several passes.
TEST(DecodePng, EveryColourTypeAndDepth)
{
    struct Case {
        const char* name;
        int colour_type;
        int depth;
        bool interlaced;
        bool transparency;
    };
    const std::vector<Case> cases = {
        {"grey 1", png_grey, 1, false, false},
        {"grey 2", png_grey, 2, false, false},
        {"grey 4", png_grey, 4, false, false},
        {"grey 8", png_grey, 8, false, false},
        {"grey 16", png_grey, 16, false, false},
        {"grey 4, transparent colour", png_grey, 4, false, true},
        {"grey 16, transparent colour, interlaced", png_grey, 16, true, true},
        {"grey and alpha 8", png_grey_alpha, 8, false, false},
        {"grey and alpha 16", png_grey_alpha, 16, false, false},
        {"RGB 8", png_rgb, 8, false, false},
        {"RGB 16", png_rgb, 16, false, false},
        {"RGB 8, transparent colour", png_rgb, 8, false, true},
        {"RGBA 8", png_rgba, 8, false, false},
        {"RGBA 16", png_rgba, 16, false, false},
        {"RGBA 8 interlaced", png_rgba, 8, true, false},
        {"palette 1", png_palette, 1, false, false},
        {"palette 2 with alpha", png_palette, 2, false, true},
        {"palette 4 with alpha, interlaced", png_palette, 4, true, true},
        {"palette 8 with alpha", png_palette, 8, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PngFixture fixture = png_fixture(c.colour_type, c.depth, c.interlaced, c.transparency);
        const qvk::Result<qvk::decode::Decoded> result = decoded(fixture.file);
        EXPECT_EQ(result->format, "PNG");
        expect_image(result, fixture.want);
    }
}

// A palette PNG of entries grey colours whose last pixel is index, the
// others 0.
Bytes palette_png(int depth, int entries, unsigned index, bool interlaced = false)
{
    PngLayout layout;
    layout.width = 11;
    layout.height = 10;
    layout.colour_type = png_palette;
    layout.depth = depth;
    layout.interlaced = interlaced;
    for (int i = 0; i < entries; ++i) {
        // With the one to three entries used here the greys are 0, 40 and 80.
        const auto level = static_cast<std::uint8_t>(i * 40);
        layout.palette.push_back({level, level, level});
    }
    layout.samples.assign(static_cast<std::size_t>(layout.width * layout.height), 0);
    // The bad index sits on the very last pixel, which in the interlaced file belongs to the last
    // pass. A check that stopped before the end of the data would miss it.
    layout.samples.back() = index;
    return encode_png(layout);
}

TEST(DecodePng, DamagedAndHostileFilesGiveAReason)
{
    constexpr std::size_t ihdr_at = 8;
    // A chunk begins with 4 bytes of length and 4 of type, so the width of IHDR is at byte 16 of
    // the file and the height 4 bytes later, both with the high byte first.
    constexpr std::size_t width_at = ihdr_at + 8;
    const Bytes png = png_fixture(png_rgb, 8).file;
    Bytes bad_crc = png;
    // Turns the width from 11 into 10 without a new CRC, so the checksum is what fails.
    bad_crc[width_at + 3] ^= 1;
    Bytes wide = png;
    wide[width_at + 1] = 0x10;  // 1048576 + 11 wide
    Bytes large = png;
    large[width_at + 2] = 0x40;  // 16384 wide
    large[width_at + 3] = 0x00;
    large[width_at + 6] = 0x40;  // 16384 high
    large[width_at + 7] = 0x00;
    // The two files with enlarged sides get a new CRC through with_png_chunk_crc; otherwise the
    // CRC error would be reported before their size was looked at. 16384 x 16384 is refused by the
    // decoder's own limit, the other by libpng, whose words the reason repeats.
    const std::vector<FailureCase> cases = {
        {"signature only", cut(png, 8), "damaged (PNG: file cut short)"},
        {"cut in the pixels", cut(png, png.size() - 20), "damaged (PNG: file cut short)"},
        {"CRC error in IHDR", bad_crc, "damaged (PNG: IHDR: CRC error)"},
        {"16384 x 16384", with_png_chunk_crc(large, ihdr_at), "PNG: unsupported size 16384 x 16384"},
        {"wider than libpng allows", with_png_chunk_crc(wide, ihdr_at), "PNG: Invalid IHDR data"},
        // libpng itself lets each of these pass as black.
        {"index just past PLTE", palette_png(8, 2, 2), "damaged (PNG: palette index 2 past the end of PLTE)"},
        {"4-bit index far past PLTE", palette_png(4, 3, 15), "damaged (PNG: palette index 15 past the end of PLTE)"},
        {"1-bit index past a PLTE of one", palette_png(1, 1, 1), "damaged (PNG: palette index 1 past the end of PLTE)"},
        {"interlaced index past PLTE", palette_png(8, 2, 7, true), "damaged (PNG: palette index 7 past the end of PLTE)"},
    };
    expect_failures(cases, "PNG");
}

// JPEG ---------------------------------------------------------------------------

// A JPEG of picture (alpha ignored): 4:4:4, quality 100, so that flat 8 x 8
// blocks come back within a step or two.
Bytes encode_jpeg(const RgbaImage& picture, JpegColours colours = JpegColours::rgb, bool progressive = false,
                  bool arithmetic = false)
{
    JpegLayout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    layout.colours = colours;
    layout.quality = 100;
    // With the chroma at full size no colour is averaged with that of its neighbours, so the edges
    // between blocks stay sharp.
    layout.h_sampling = 1;
    layout.v_sampling = 1;
    layout.progressive = progressive;
    layout.arithmetic = arithmetic;
    for (std::size_t at = 0; at < picture.pixels.size(); at += 4) {
        const std::uint8_t* p = &picture.pixels[at];
        if (colours == JpegColours::grey) {
            // A grey file takes the red channel alone, so the picture passed in must have equal
            // channels for the comparison to hold.
            layout.samples.push_back(p[0]);
        } else {
            // For CMYK the same three bytes serve as inverted cyan, magenta and yellow. Together
            // with a fourth sample that means no black they decode to the original colours.
            layout.samples.insert(layout.samples.end(), p, p + 3);
            // Adobe's inverted CMYK, as every reader takes it: 255 is no ink.
            if (colours == JpegColours::cmyk) layout.samples.push_back(255);
        }
    }
    return qvk::pictures::encode_jpeg(layout);
}

// Blocks of 16 x 16 pixels, one colour each, from labels: a row of letters
// per block row, 'A' the first colour.
const std::vector<Rgb> block_colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {255, 255, 0}};
// Two JPEG blocks of 8 pixels each way, so a change of colour falls on the edge of a block and the
// inside of a block is flat.
constexpr int block = 16;

// The first row of letters sets the width, so the others must be as long, and letters must lie
// between A and F; neither is checked.
RgbaImage blocks(const std::vector<std::string>& rows)
{
    const int width = static_cast<int>(rows[0].size()) * block;
    const int height = static_cast<int>(rows.size()) * block;
    RgbaImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // For {"ABC", "DEF"} the pixel at x 20, y 5 lies in column 1 of row 0: the letter is
            // B, the colour green.
            const Rgb rgb = block_colours[static_cast<std::size_t>(rows[static_cast<std::size_t>(y / block)][static_cast<std::size_t>(x / block)] - 'A')];
            image.pixels.insert(image.pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
        }
    }
    return image;
}

// Copies red over green and blue, so the colours used with it turn into black and white: A and D
// become white, E stays black.
RgbaImage greyed(RgbaImage image)
{
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i + 1] = image.pixels[i];
        image.pixels[i + 2] = image.pixels[i];
    }
    return image;
}

// Even at quality 100 the conversion of colours and the rounding of coefficients move a channel by
// a few steps.
constexpr int jpeg_tolerance = 6;

// One picture, coded in several ways, has to come back the same each time. A grey file must be
// widened to three equal channels, and CMYK turned into RGB.
TEST(DecodeJpeg, BaselineProgressiveGreyAndCmyk)
{
    const RgbaImage picture = blocks({"ABC", "DEF"});
    const RgbaImage grey = greyed(blocks({"ADE", "EDA"}));
    const std::vector<ImageCase> cases = {
        {"baseline", encode_jpeg(picture), picture, jpeg_tolerance},
        {"progressive", encode_jpeg(picture, JpegColours::rgb, true), picture, jpeg_tolerance},
        {"grey", encode_jpeg(grey, JpegColours::grey), grey, jpeg_tolerance},
        {"grey progressive", encode_jpeg(grey, JpegColours::grey, true), grey, jpeg_tolerance},
        {"CMYK", encode_jpeg(picture, JpegColours::cmyk), picture, jpeg_tolerance},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qvk::Result<qvk::decode::Decoded> result = decoded(c.file);
        EXPECT_EQ(result->format, "JPEG");
        expect_image(result, c.want, c.tolerance);
    }
}

// An APP1 segment holding an EXIF IFD0 with the orientation tag, in either byte order.
Bytes exif_segment(int orientation, bool big_endian)
{
    // Two bytes in the order that the TIFF header announces: high byte first for MM, low byte
    // first for II.
    const auto u16 = [&](unsigned v) {
        return big_endian ? Bytes{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}
                          : Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    };
    // Both the halves and the bytes within them follow the order: the value 8 is 0 0 0 8 for MM
    // and 8 0 0 0 for II.
    const auto u32 = [&](unsigned v) {
        return big_endian ? qvk::fixture::joined({u16(v >> 16), u16(v & 0xFFFF)})
                          : qvk::fixture::joined({u16(v & 0xFFFF), u16(v >> 16)});
    };
    // Offsets in it count from its own first byte, not from the start of the segment. The
    // orientation is the second entry, so a reader has to walk the list to find it. Its 16-bit
    // value stands in the first two bytes of a field of four and zeros fill the rest; read as a
    // 32-bit number it would be wrong for MM.
    const Bytes tiff = qvk::fixture::joined({
        big_endian ? Bytes{'M', 'M'} : Bytes{'I', 'I'}, u16(42), u32(8),  // header, IFD0 at 8
        u16(2),                                                          // two entries
        u16(0x010F), u16(2), u32(4), Bytes{'Q', 'V', 'K', 0},             // make: ASCII, 4 bytes
        u16(0x0112), u16(3), u32(1), u16(static_cast<unsigned>(orientation)), u16(0),
        u32(0),  // no next IFD
    });
    const Bytes body = qvk::fixture::joined({Bytes{'E', 'x', 'i', 'f', 0, 0}, tiff});
    // The length of a JPEG segment counts its own two bytes but not the marker: 6 + 38 bytes of
    // body make 46. It is stored high byte first, whichever order the TIFF part has.
    const std::size_t length = body.size() + 2;
    return qvk::fixture::joined(
        {Bytes{0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)}, body});
}

// Six blocks of different colours tell all eight orientations apart, mirrored ones included. From
// 5 on the sides change places: the stored 48 x 32 becomes 32 x 48. With 6 the left column, A
// above D, ends up as the top row, D before A.
TEST(DecodeJpeg, ExifOrientationTurnsThePictureUpright)
{
    // Stored ABC over DEF; each orientation's upright picture, row by row.
    const Bytes jpeg = encode_jpeg(blocks({"ABC", "DEF"}));
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {
        {1, {"ABC", "DEF"}}, {2, {"CBA", "FED"}},       {3, {"FED", "CBA"}},       {4, {"DEF", "ABC"}},
        {5, {"AD", "BE", "CF"}}, {6, {"DA", "EB", "FC"}}, {7, {"FC", "EB", "DA"}}, {8, {"CF", "BE", "AD"}},
    };
    // Each orientation is read in both byte orders, as the reader has to follow the one the
    // segment names.
    for (const auto& [orientation, rows] : cases) {
        for (const bool big_endian : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + (big_endian ? " MM" : " II"));
            expect_image(decoded(with_segment_after_soi(jpeg, exif_segment(orientation, big_endian))), blocks(rows),
                         jpeg_tolerance);
        }
    }
    // Orientations out of range, and a damaged segment, leave the picture as stored.
    const RgbaImage stored = blocks({"ABC", "DEF"});
    expect_image(decoded(with_segment_after_soi(jpeg, exif_segment(9, false))), stored, jpeg_tolerance);
    expect_image(decoded(with_segment_after_soi(jpeg, exif_segment(0, true))), stored, jpeg_tolerance);
    Bytes damaged = exif_segment(6, false);
    // The index counts 4 bytes of marker and length, 6 of the Exif name and 4 into the TIFF
    // header. The order is II, so this is the lowest byte of the offset and turns 8 into 240.
    damaged[4 + 6 + 4] = 0xF0;  // IFD0 offset far past the segment
    expect_image(decoded(with_segment_after_soi(jpeg, damaged)), stored, jpeg_tolerance);
}

RgbaImage flat(int width, int height, std::uint8_t grey)
{
    // Fills alpha with the grey level as well, which does no harm because the JPEG writers in
    // these tests leave alpha out.
    return RgbaImage{width, height, Bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, grey)};
}

TEST(DecodeJpeg, ScaledInTheDecoderNeverBelowTheTarget)
{
    // The target is given as the picture is seen, upright; a target side of 0 sets no demand on
    // that side.
    struct Case {
        int target_width;
        int target_height;
        int orientation;
        int width;  // decoded, upright
        int height;
    };
    // 400 x 300 stored: decoded at n/8 with the smallest n that still covers the target.
    const std::vector<Case> cases = {
        {0, 0, 1, 400, 300},      // no target: whole
        {100, 160, 1, 250, 188},  // 5/8: 4/8 would be 150 high
        {50, 37, 1, 50, 38},      // 1/8
        {100, 0, 1, 100, 75},     // only a width: 2/8
        {400, 300, 1, 400, 300},
        {1000, 1000, 1, 400, 300},  // never enlarged
        {100, 160, 6, 150, 200},    // upright 300 x 400: 4/8 covers 100 x 160
    };
    const Bytes jpeg = encode_jpeg(flat(400, 300, 128), JpegColours::grey);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target_width) + " x " + std::to_string(c.target_height) + " orientation " +
                     std::to_string(c.orientation));
        const Bytes file = c.orientation == 1 ? jpeg : with_segment_after_soi(jpeg, exif_segment(c.orientation, false));
        // The first two fields of the hint are the width and the height of the target.
        const qvk::Result<qvk::decode::Decoded> result = decoded(file, {c.target_width, c.target_height});
        ASSERT_TRUE(result.ok()) << reason_of(result);
        EXPECT_EQ(result->image.width, c.width);
        EXPECT_EQ(result->image.height, c.height);
        // The stored size, upright, whatever the decoder scaled to.
        EXPECT_EQ(result->stored_width, c.orientation >= 5 ? 300 : 400);
        EXPECT_EQ(result->stored_height, c.orientation >= 5 ? 400 : 300);
    }
    // A 12-megapixel photo for the screen is decoded at an eighth.
    const qvk::Result<qvk::decode::Decoded> photo = decoded(encode_jpeg(flat(4000, 3000, 90), JpegColours::grey), {100, 160});
    ASSERT_TRUE(photo.ok()) << reason_of(photo);
    // An eighth of 4000 x 3000. Even the smallest scale is more than the target asks for, so there
    // is no reason to decode a larger one.
    EXPECT_EQ(photo->image.width, 500);
    EXPECT_EQ(photo->image.height, 375);
    EXPECT_EQ(photo->stored_width, 4000);
    EXPECT_EQ(photo->stored_height, 3000);
}

// qvkprep's hint: the scale follows the size that is written, from the
// picture's own proportions, not the whole screen. The size written is the
// one the stored picture fits, its fitted side rounded to the nearest pixel
// as for any other picture, whatever the decoder's own rounding of a scaled
// side; and the decode is the smallest that covers it (rounded up, the fit
// would ask for one pixel more than is written, and a larger scale).
TEST(DecodeJpeg, QvkprepScalesToTheSizeItWrites)
{
    using qvk::prep::Fit;
    using qvk::prep::Options;
    // width and height are what the decoder gives; written_width and written_height are what the
    // conversion makes of it. The first pair has to cover the second, with the sides exchanged
    // when the options turn the picture.
    struct Case {
        const char* name;
        int stored_width;
        int stored_height;
        Options options;
        int orientation;
        int width;  // decoded, upright
        int height;
        int written_width;
        int written_height;
    };
    const auto sized = [](int width, int height, Fit fit) {
        Options options;
        options.width = width;
        options.height = height;
        options.fit = fit;
        return options;
    };
    Options turned;
    turned.rotate = 90;
    // The scale that covers is taken from the written size. 1280 x 800 to fit 100 x 160 becomes
    // 100 x 62.5, so an eighth, 160 x 100, will do; to cover 100 x 160 it must be 256 x 160, and
    // two eighths are needed. 101 x 204 fits as 79.2 x 160: six eighths would be 153 high, so
    // seven are decoded, 89 x 179. Those sides alone would give a width of 79.6, rounded to 80,
    // but the written width comes from the stored picture and is 79.
    const std::vector<Case> cases = {
        {"fits the screen's width: 100 x 63", 1280, 800, {}, 1, 160, 100, 100, 63},
        {"turned: 100 x 160", 1280, 800, turned, 1, 160, 100, 100, 160},
        {"upright by EXIF: 100 x 160", 1280, 800, {}, 6, 100, 160, 100, 160},
        {"contain 100 x 160", 1280, 800, sized(100, 160, Fit::contain), 1, 160, 100, 100, 160},
        {"cover 100 x 160: 256 x 160 of it", 1280, 800, sized(100, 160, Fit::cover), 1, 320, 200, 100, 160},
        {"stretch 100 x 160", 1280, 800, sized(100, 160, Fit::stretch), 1, 320, 200, 100, 160},
        {"cover 50 x 20: 50 x 32 of it", 1280, 800, sized(50, 20, Fit::cover), 1, 160, 100, 50, 20},
        {"52.16 x 160: 4/8 is 52 x 160, where 53 would take 5/8", 104, 319, {}, 1, 52, 160, 52, 160},
        {"79.2 x 160, though 7/8 by its own proportions fits 80 x 160", 101, 204, {}, 1, 89, 179, 79, 160},
        {"79.2 x 160 turned: 100 x 50", 101, 204, turned, 1, 51, 102, 100, 50},
        {"contain 100 x 160 of 101 x 204", 101, 204, sized(100, 160, Fit::contain), 1, 89, 179, 100, 160},
        {"a 12-megapixel photo", 4000, 3000, {}, 1, 500, 375, 100, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = encode_jpeg(flat(c.stored_width, c.stored_height, 128), JpegColours::grey);
        const Bytes file = c.orientation == 1 ? jpeg : with_segment_after_soi(jpeg, exif_segment(c.orientation, false));
        // The hint is derived from the options alone, before anything is known of the file, so the
        // decoder has to combine it with the stored size and the orientation.
        const qvk::Result<qvk::decode::Decoded> result = decoded(file, qvk::decode::decode_hint(c.options));
        ASSERT_TRUE(result.ok()) << reason_of(result);
        EXPECT_EQ(result->image.width, c.width);
        EXPECT_EQ(result->image.height, c.height);
        // The same file and options through the whole conversion, to show that the reduced decode
        // does not change the written size.
        const qvk::convert::Conversion conversion = qvk::convert::convert_file(file, c.options);
        ASSERT_TRUE(conversion.ok) << conversion.reason;
        EXPECT_EQ(conversion.image.width, c.written_width);
        EXPECT_EQ(conversion.picture_height, c.written_height);
        const qvk::prep::Size upright{result->stored_width, result->stored_height};
        // The written size can be computed from the stored size and the options without decoding;
        // the scale that the decoder picked has no part in it.
        const qvk::prep::Size fitted = qvk::prep::target_size(upright.width, upright.height, c.options);
        EXPECT_EQ(fitted.width, c.written_width);
        EXPECT_EQ(fitted.height, c.written_height);
    }
}

// qvkprep resamples a PNG's rows as libpng gives them, never holding the
// picture: the same outputs as the whole picture's, for every kernel and fit,
// with alpha, for drawn art (its kind known only at the last row), and for
// an interlaced PNG (decoded whole).
TEST(DecodePng, QvkprepsRowsGiveTheBytesOfTheWholePicture)
{
    using qvk::prep::Fit;
    using qvk::prep::Kernel;
    using qvk::prep::Options;
    // A picture with gradients, a pattern in green that wraps at 256, and a hard edge in alpha:
    // its first 20 columns are fully transparent. Resampling has to weigh colours by alpha there,
    // by the same rule on both paths.
    PngLayout layout;
    layout.width = 230;
    layout.height = 170;
    layout.colour_type = png_rgba;
    layout.depth = 8;
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            layout.samples.insert(layout.samples.end(), {static_cast<unsigned>(x * 255 / layout.width),
                                                         static_cast<unsigned>((x * y) % 256), static_cast<unsigned>(y),
                                                         static_cast<unsigned>(x < 20 ? 0 : 255)});
        }
    }
    const Bytes plain = encode_png(layout);
    // The samples are the same as for plain, so this file differs in nothing but the order of its
    // rows in the data.
    layout.interlaced = true;
    const Bytes interlaced = encode_png(layout);
    // Drawn art: four colours (the automatic kernel is nearest), one of them
    // first seen on the last row.
    PngLayout art;
    art.width = 230;
    art.height = 170;
    art.colour_type = png_rgb;
    for (int y = 0; y < art.height; ++y) {
        for (int x = 0; x < art.width; ++x) {
            // Cells of 10 x 10 pixels take the values 0, 60 and 120; the pixel at x 7 of the last
            // row alone has 200. Whoever counts colours while the rows come in learns of the
            // fourth one at the very end.
            const unsigned v = y == art.height - 1 && x == 7 ? 200u : (x / 10 + y / 10) % 3 * 60u;
            art.samples.insert(art.samples.end(), {v, v / 2, 255 - v});
        }
    }
    const Bytes drawn = encode_png(art);
    // Drawn art so large that its levels are decided on every few pixels.
    PngLayout large = art;
    large.width = 1200;
    large.height = 900;
    // large began as a copy of art, so the samples of the smaller picture must go before its own
    // are added.
    large.samples.clear();
    for (int y = 0; y < large.height; ++y) {
        for (int x = 0; x < large.width; ++x) {
            const unsigned v = (x / 7 + y / 5) % 3 * 60u;
            large.samples.insert(large.samples.end(), {v, v / 2, 255 - v});
        }
    }
    const Bytes large_drawn = encode_png(large);
    // An anti-aliased drawing: hundreds of colours, art once all are counted.
    const RgbaImage smooth = qvk::test::antialiased_drawing(230, 170, qvk::test::Blending::srgb);
    PngLayout edges;
    edges.width = smooth.width;
    edges.height = smooth.height;
    edges.colour_type = png_rgba;
    // The samples are wider than bytes but in the same RGBA order, so the pixels can be taken over
    // as they are.
    edges.samples.assign(smooth.pixels.begin(), smooth.pixels.end());
    const Bytes antialiased = encode_png(edges);
    // Five kernels, each with three fits at 90 x 40 and with the default size upright and turned
    // by 270 degrees: 25 sets of options for each file.
    std::vector<Options> cases;
    for (const Kernel kernel : {Kernel::automatic, Kernel::nearest, Kernel::box, Kernel::linear, Kernel::lanczos3}) {
        for (const Fit fit : {Fit::contain, Fit::cover, Fit::stretch}) {
            Options options;
            options.kernel = kernel;
            options.fit = fit;
            options.width = 90;
            options.height = 40;
            cases.push_back(options);
        }
        Options screen;
        screen.kernel = kernel;
        cases.push_back(screen);
        // push_back has already copied the upright options, so the same object can be changed and
        // added again.
        screen.rotate = 270;
        cases.push_back(screen);
    }
    // The four files share the size 230 x 170, which the checks of in_width and in_height rely on.
    // They differ in how the kind and the path through the decoder are decided.
    for (const Bytes& file : {plain, interlaced, drawn, antialiased}) {
        for (const Options& options : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(options.kernel)) + " " + std::to_string(options.width) + " " +
                         std::to_string(static_cast<int>(options.fit)) + " " + std::to_string(options.rotate));
            std::size_t at = 0;
            // Plays the part of an input stream: it hands out the next bytes, as many as out can
            // take, and 0 once the file is used up. It keeps its place in at, which starts at 0
            // for each set of options and has to outlive the conversion.
            const qvk::decode::ReadStep read = [&](std::span<std::uint8_t> out) {
                const std::size_t count = std::min(out.size(), file.size() - at);
                std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), count, out.begin());
                at += count;
                return count;
            };
            const qvk::convert::Conversion streamed = qvk::convert::convert_stream(read, file.size(), options);
            const qvk::convert::Conversion whole = qvk::convert::convert_file(file, options);
            ASSERT_TRUE(streamed.ok) << streamed.reason;
            ASSERT_TRUE(whole.ok) << whole.reason;
            // The packed bytes are compared and then the levels and decisions that led to them, so
            // that a difference can be traced to the choice of kind, to dithering or to the
            // resampling.
            EXPECT_EQ(streamed.packed, whole.packed);
            EXPECT_EQ(streamed.image.levels, whole.image.levels);
            EXPECT_EQ(streamed.kind_used, whole.kind_used);
            EXPECT_EQ(streamed.dither_used, whole.dither_used);
            EXPECT_EQ(streamed.in_width, 230);
            EXPECT_EQ(streamed.in_height, 170);
            // Compared by content, as the loop does not know which file it is at. Seen row by row
            // its many colours could pass for a photograph; the streamed path must still settle on
            // art.
            if (file == antialiased) {
                EXPECT_EQ(streamed.kind_used, qvk::prep::Kind::art);
            }
        }
    }
    // Drawn art large enough to be decided on every few of its pixels: the
    // rows kept as they stream are those the whole picture gives.
    for (const Options& options : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(options.kernel)) + " large drawing, " + std::to_string(options.width));
        std::size_t at = 0;
        // The same reader as above, over the large file.
        const qvk::decode::ReadStep read = [&](std::span<std::uint8_t> out) {
            const std::size_t count = std::min(out.size(), large_drawn.size() - at);
            std::copy_n(large_drawn.begin() + static_cast<std::ptrdiff_t>(at), count, out.begin());
            at += count;
            return count;
        };
        const qvk::convert::Conversion streamed = qvk::convert::convert_stream(read, large_drawn.size(), options);
        const qvk::convert::Conversion whole = qvk::convert::convert_file(large_drawn, options);
        ASSERT_TRUE(streamed.ok) << streamed.reason;
        ASSERT_TRUE(whole.ok) << whole.reason;
        EXPECT_EQ(streamed.packed, whole.packed);
        // Here the number of mapped colours is compared as well, since it shows whether both paths
        // found the same set of colours.
        EXPECT_EQ(streamed.mapping.size(), whole.mapping.size());
    }
}

TEST(DecodeJpeg, DamagedAndHostileFilesGiveAReason)
{
    const Bytes jpeg = encode_jpeg(blocks({"ABC", "DEF"}));
    // Looks for the marker FF C0, the header of a baseline frame, from behind the two bytes of the
    // start marker.
    std::size_t sof = 2;
    while (sof + 1 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
    // Stops the test if the marker was not found, because the lines below write up to sof + 8.
    ASSERT_LT(sof + 9, jpeg.size());
    Bytes large = jpeg;
    // Behind the marker come two bytes of length and one of precision, so the height is at sof + 5
    // and the width at sof + 7, high byte first. 0x4000 is 16384.
    large[sof + 5] = 0x40;  // 16384 high
    large[sof + 6] = 0x00;
    large[sof + 7] = 0x40;  // 16384 wide
    large[sof + 8] = 0x00;
    Bytes zero_wide = jpeg;
    zero_wide[sof + 7] = 0;
    zero_wide[sof + 8] = 0;
    // The last two reasons are libjpeg's own messages, passed on behind the format's name. They
    // are not called damaged, unlike the files that end too early.
    const std::vector<FailureCase> cases = {
        {"signature only", {0xFF, 0xD8, 0xFF}, "damaged (JPEG: file cut short)"},
        {"cut in the pixels", cut(jpeg, jpeg.size() - 40), "damaged (JPEG: file cut short)"},
        {"16384 x 16384", large, "JPEG: unsupported size 16384 x 16384"},
        {"width 0", zero_wide, "JPEG: Empty JPEG image (DNL not supported)"},
        {"no picture between start and end", {0xFF, 0xD8, 0xFF, 0xD9}, "JPEG: JPEG datastream contains no image"},
    };
    expect_failures(cases, "JPEG");
}

// A width x height picture of noise, whose coded data is long, above flat
// grey rows from flat_from down.
RgbaImage noise(int width, int height, int flat_from)
{
    RgbaImage image{width, height, {}};
    // A fixed start value gives the same noise on every run. The messages below name the row at
    // which a cut file stops, so they depend on it.
    unsigned seed = 2027;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Takes the top byte of the generator's state, since the low bits of such a generator
            // repeat after a few steps. flat_from 0 makes the picture flat throughout, and
            // flat_from equal to the height makes it all noise.
            const auto level = static_cast<std::uint8_t>(y < flat_from ? seed >> 24 : 128);
            image.pixels.insert(image.pixels.end(), {level, static_cast<std::uint8_t>(255 - level), level, 255});
        }
    }
    return image;
}

// Cut at eighths of its last scan's coded data, the end marker put back.
Bytes cut_in_last_scan(const Bytes& file, int eighths)
{
    std::size_t data = 0;
    for (std::size_t at = 2; at + 3 < file.size(); ++at) {
        // Each start of a scan overwrites the one before, so the last one remains. The two bytes
        // behind the marker give the length of the scan header, themselves included, and adding it
        // leads to the first byte of coded data. Inside coded data FF is never followed by DA, so
        // there are no false finds.
        if (file[at] == 0xFF && file[at + 1] == 0xDA) data = at + 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
    }
    // The file ends with the two bytes of the end marker, which are not part of the data to be
    // divided.
    const std::size_t end = file.size() - 2;
    // With eighths 2 a quarter of the coded data is kept, with 4 a half. The headers and any
    // earlier scans stay whole.
    Bytes out = cut(file, data + (end - data) * static_cast<std::size_t>(eighths) / 8);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// libjpeg's arithmetic decoder reads zeros past a marker without a word: a
// file cut short in its coded data, its end marker put back, decodes whole
// unless where the decoder stands when it meets the marker is looked at.
TEST(DecodeJpeg, ArithmeticCodedDataCutShortIsDamaged)
{
    const Bytes baseline = encode_jpeg(noise(64, 64, 64), JpegColours::rgb, false, true);
    const Bytes progressive = encode_jpeg(noise(64, 64, 64), JpegColours::grey, true, true);
    // Files that are whole and must be accepted. Flat areas take so little arithmetic-coded data
    // that the decoder can meet the end marker with many rows still to give, which looks much like
    // a cut. The large and wide pictures stretch this as far as the test goes, in colour and grey,
    // baseline and progressive.
    const std::vector<std::pair<const char*, Bytes>> whole = {
        {"baseline", baseline},
        {"progressive", progressive},
        {"flat blocks", encode_jpeg(blocks({"ABC", "DEF"}), JpegColours::rgb, false, true)},
        {"flat bottom half", encode_jpeg(noise(64, 64, 32), JpegColours::rgb, false, true)},
        {"flat", encode_jpeg(noise(64, 64, 0), JpegColours::rgb, false, true)},
        {"flat, large", encode_jpeg(noise(1024, 1024, 0), JpegColours::grey, false, true)},
        {"flat bottom, large", encode_jpeg(noise(1024, 1024, 64), JpegColours::rgb, false, true)},
        {"flat, wide", encode_jpeg(noise(8192, 512, 0), JpegColours::rgb, false, true)},
        {"flat bottom, wide", encode_jpeg(noise(8192, 512, 16), JpegColours::grey, true, true)},
        {"flat, large, progressive", encode_jpeg(noise(2048, 2048, 0), JpegColours::grey, true, true)},
    };
    for (const auto& [name, file] : whole) {
        SCOPED_TRACE(name);
        const qvk::Result<Decoded> result = decoded(file);
        EXPECT_TRUE(result.ok()) << reason_of(result);
    }
    // Fill bytes before the end marker are no data.
    Bytes filled = cut(baseline, baseline.size() - 2);
    // In place of the two bytes cut off, three FF bytes of filling come before the end marker FF
    // D9. The standard allows them before any marker, so the result has to equal that of the plain
    // file.
    filled.insert(filled.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xD9});
    const qvk::Result<Decoded> with_fill = decoded(filled);
    ASSERT_TRUE(with_fill.ok()) << reason_of(with_fill);
    EXPECT_EQ(with_fill->image.pixels, decoded(baseline)->image.pixels);
    // 64 rows of pixels without subsampling are 8 rows of blocks. The message tells where the
    // decoder stood when the data ran out; with half of the data that is after 5 rows. The
    // progressive file is cut in its sixth and last scan, so the earlier ones are complete and
    // would give a passable picture.
    const std::vector<FailureCase> cases = {
        {"baseline cut at a quarter", cut_in_last_scan(baseline, 2),
         "damaged (JPEG: scan 1 cut short after 2 of 8 rows of blocks)"},
        {"baseline cut at half", cut_in_last_scan(baseline, 4),
         "damaged (JPEG: scan 1 cut short after 5 of 8 rows of blocks)"},
        {"baseline cut at three quarters", cut_in_last_scan(baseline, 6),
         "damaged (JPEG: scan 1 cut short after 7 of 8 rows of blocks)"},
        {"progressive cut in its last scan", cut_in_last_scan(progressive, 4),
         "damaged (JPEG: scan 6 cut short after 5 of 8 rows of blocks)"},
    };
    expect_failures(cases, "JPEG");
}

// GIF ----------------------------------------------------------------------------

// A GIF89a with the primaries as its global colour map.
Bytes encode_gif(int screen_width, int screen_height, const std::vector<GifFrame>& frames)
{
    GifLayout layout{screen_width, screen_height, 8, {}, frames};
    // The frames' indices point into this map, so they must stay below 8, and on_screen can look
    // the same colours up in primaries.
    for (const Rgb& c : primaries) layout.colours.push_back({c[0], c[1], c[2]});
    return qvk::pictures::encode_gif(layout);
}

// The first frame on its screen: outside it, and in its transparent colour, alpha 0.
RgbaImage on_screen(int screen_width, int screen_height, const GifFrame& frame)
{
    // The screen starts as zeros, transparent black, so whatever the frame does not reach already
    // has the expected value.
    RgbaImage image{screen_width, screen_height, Bytes(static_cast<std::size_t>(screen_width * screen_height) * 4, 0)};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const int index = frame.indices[static_cast<std::size_t>(y * frame.width + x)];
            // A pixel in the transparent colour leaves the screen as it was. A frame without one
            // has -1 here, which equals no index.
            if (index == frame.transparent) continue;
            // The frame is moved by its left and top. It must lie within the screen given, as
            // nothing is clipped.
            std::uint8_t* p = &image.pixels[static_cast<std::size_t>((frame.top + y) * screen_width + frame.left + x) * 4];
            const Rgb& c = primaries[static_cast<std::size_t>(index)];
            std::copy(c.begin(), c.end(), p);
            p[3] = 255;
        }
    }
    return image;
}

TEST(DecodeGif, FirstFrameOnTheScreen)
{
    const GifFrame whole{0, 0, 9, 11, false, true, -1, pattern(9, 11, 8)};
    const GifFrame interlaced{0, 0, 9, 11, true, true, -1, pattern(9, 11, 8)};
    // Placed at 2, 3 with 5 x 4 pixels, and index 3 transparent, so the result has empty pixels
    // both around the frame and inside it.
    const GifFrame inset{2, 3, 5, 4, false, true, 3, pattern(5, 4, 8)};
    // White over the whole screen: if it were drawn as well, nothing would be left of the first
    // frame.
    const GifFrame second{0, 0, 9, 11, false, true, -1, std::vector<std::uint8_t>(99, 7)};
    // A screen of 4 x 4 is too small for the inset frame, which reaches to 2 + 5 and 3 + 4, so the
    // picture has to grow to 7 x 7 and not cut the frame off.
    const std::vector<ImageCase> cases = {
        {"one frame", encode_gif(9, 11, {whole}), on_screen(9, 11, whole)},
        {"interlaced", encode_gif(9, 11, {interlaced}), on_screen(9, 11, interlaced)},
        {"inset with a transparent colour, then another frame", encode_gif(9, 11, {inset, second}),
         on_screen(9, 11, inset)},
        {"screen smaller than the frame", encode_gif(4, 4, {inset}), on_screen(7, 7, inset)},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qvk::Result<qvk::decode::Decoded> result = decoded(c.file);
        EXPECT_EQ(result->format, "GIF");
        expect_image(result, c.want);
    }
}

// Four frames on a 4 x 4 screen: each disposal (kept, background, previous,
// unspecified) and a transparent pixel, as the screen shows them in turn.
struct Animation {
    Bytes file;
    // One full picture of 4 x 4 per frame, with what earlier frames left on it.
    std::vector<RgbaImage> screens;
};

Animation disposal_animation()
{
    // The last two values of a frame are its disposal and its delay in hundredths of a second: the
    // 10 here has to come back as 100 ms.
    const GifFrame red{0, 0, 4, 4, false, true, -1, std::vector<std::uint8_t>(16, 1), 1, 10};
    const GifFrame green{1, 1, 2, 2, false, true, 3, {2, 2, 2, 3}, 2, 20};  // its last pixel transparent
    const GifFrame yellow{0, 0, 1, 1, false, true, -1, {4}, 3, 5};
    const GifFrame cyan{3, 3, 1, 1, false, true, -1, {5}, 0, 0};
    RgbaImage screen{4, 4, Bytes(64, 0)};
    // Draws one pixel on the running screen, or clears it to transparent black for a negative
    // index. The screens are built by hand this way, apart from the decoder's own handling of
    // disposal.
    const auto paint = [&](int x, int y, int index) {
        std::uint8_t* p = &screen.pixels[static_cast<std::size_t>(y * 4 + x) * 4];
        if (index < 0) {
            std::fill(p, p + 4, 0);
            return;
        }
        const Rgb& c = primaries[static_cast<std::size_t>(index)];
        std::copy(c.begin(), c.end(), p);
        p[3] = 255;
    };
    std::vector<RgbaImage> screens;
    for (int i = 0; i < 16; ++i) paint(i % 4, i / 4, 1);
    screens.push_back(screen);
    // Three of the four pixels of green: the last, at 2, 2, is transparent and shows the red below
    // it.
    paint(1, 1, 2), paint(2, 1, 2), paint(1, 2, 2);
    screens.push_back(screen);
    // Disposal clears the frame's whole rectangle, also the pixel at 2, 2 that green itself did
    // not paint.
    for (int i = 0; i < 4; ++i) paint(1 + i % 2, 1 + i / 2, -1);  // disposed to the background
    // Yellow is to be undone after it was shown, so the screen is kept as it was before it.
    const RgbaImage before_yellow = screen;
    paint(0, 0, 4);
    screens.push_back(screen);
    screen = before_yellow;  // disposed to the screen before it
    // Painted on the restored screen: the corner that yellow covered is red again, and the hole
    // left by green is still there.
    paint(3, 3, 5);
    screens.push_back(screen);
    return {encode_gif(4, 4, {red, green, yellow, cyan}), screens};
}

TEST(DecodeGif, FramesWithTheirDisposalTransparencyAndDelays)
{
    const Animation animation = disposal_animation();
    struct Case {
        int first, last;
        std::vector<std::size_t> screens;
        std::vector<int> delays_ms;
    };
    // A last frame beyond the end means up to the end, as with INT_MAX and 9. Starting at frame 1
    // or 3 still gives the screen with all that came before, so the skipped frames have to be
    // drawn too. Where a single frame is chosen there are no delays.
    const Case cases[] = {
        {0, INT_MAX, {0, 1, 2, 3}, {100, 200, 50, 0}},
        {0, 0, {0}, {}},
        {1, 2, {1, 2}, {200, 50}},
        {3, 9, {3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        DecodeHint hint;
        hint.first_frame = c.first;
        hint.last_frame = c.last;
        const qvk::Result<qvk::decode::Decoded> result = decoded(animation.file, hint);
        expect_image(result, animation.screens[c.screens.front()]);
        // The first chosen frame is the image itself, and the others follow in more_frames, hence
        // the 1.
        ASSERT_EQ(result->more_frames.size() + 1, c.screens.size());
        for (std::size_t i = 1; i < c.screens.size(); ++i) {
            // Wrapped as a decoded picture so that expect_image can compare it like the first one.
            Decoded frame;
            frame.image = result->more_frames[i - 1];
            expect_image(std::move(frame), animation.screens[c.screens[i]]);
        }
        EXPECT_EQ(result->delays_ms, c.delays_ms);
    }
    DecodeHint past;
    past.first_frame = 4;
    past.last_frame = 4;
    EXPECT_EQ(reason_of(decoded(animation.file, past)), "GIF: no frame 4 (its frames are 0 to 3)");
    // Every frame is a whole screen: their sum is bounded like one picture.
    DecodeHint small;
    // Four screens of 16 pixels are 64, and the limit below is 48: room for three. One screen
    // would pass, so it is the sum that has to be checked.
    small.last_frame = INT_MAX;
    small.max_pixels = 16 * 3;
    EXPECT_EQ(reason_of(decoded(animation.file, small)), "GIF: too many frames of 4 x 4 (more than 48 pixels in all)");
}

TEST(DecodeGif, DamagedAndHostileFilesGiveAReason)
{
    const GifFrame whole{0, 0, 9, 11, false, true, -1, pattern(9, 11, 8)};
    const Bytes gif = encode_gif(9, 11, {whole});
    Bytes wide = gif;
    // The screen's width follows the 6 bytes of the signature, low byte first: 01 40 is 0x4001, or
    // 16385.
    wide[6] = 0x01;  // screen 16385 wide
    wide[7] = 0x40;
    Bytes no_map = gif;
    no_map[10] &= 0x7F;  // no global colour map: its bytes read as records
    // The file without an image is cut behind 13 bytes of signature and screen description and 24
    // bytes of colour map, eight colours of 3 bytes. The semicolon is the byte that ends a GIF, so
    // the file is complete but empty.
    const std::vector<FailureCase> cases = {
        {"signature only", {'G', 'I', 'F', '8', '9', 'a'}, "GIF: No screen descriptor detected"},
        {"no image", qvk::fixture::joined({cut(gif, 13 + 24), Bytes{';'}}), "GIF: no image"},
        {"cut in the pixels", cut(gif, gif.size() - 8), "damaged (GIF: file cut short)"},
        {"screen over the limit", wide, "GIF: unsupported size 16385 x 11"},
        {"no colour map", no_map, "GIF: Wrong record type detected"},
    };
    expect_failures(cases, "GIF");
}

// A signature has to be there in full: one letter of a bitmap's two, or four of the eight bytes of
// a PNG's, is not enough to name a format. An empty file has a reason of its own.
TEST(DecodeImage, UnknownFormats)
{
    const std::vector<FailureCase> cases = {
        {"empty", {}, "empty file"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "unknown format"},
        {"one byte of a bitmap", {'B'}, "unknown format"},
        {"PNG signature cut", {0x89, 'P', 'N', 'G'}, "unknown format"},
    };
    expect_failures(cases, "unknown");
}

// Files that ImageMagick and netpbm write ---------------------------------------

std::string find_tool(const std::string& name)
{
    // Looks through the folders of PATH in order, as a shell does, and falls back to the two usual
    // ones when it is not set.
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The last folder has no colon behind it, so its end is the length of the text, and start then
    // goes one past it and ends the loop. For "/usr/bin:/bin" start is 0, 9 and then 14, with a
    // length of 13.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
        std::error_code error;
        // Empty entries are passed over. With an error code is_regular_file does not throw, so a
        // folder that is missing or cannot be read just counts as one without the tool.
        if (end > start && fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        start = end + 1;
    }
    // An empty name tells the caller that the tool is not installed.
    return {};
}

Bytes ppm_of(const RgbaImage& image)
{
    // The plain form that both sets of tools read: a short text header, then three bytes per
    // pixel, top row first. Alpha is left out, so pictures that need it go through a PNG instead.
    const std::string header = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    Bytes file(header.begin(), header.end());
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        file.insert(file.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                    image.pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    return file;
}

// One call of a tool, what it reads, and what its output must decode to.
struct ToolCase {
    const char* tool;
    std::vector<std::string> args;  // "IN" and "OUT" stand for the files; no OUT: standard output
    const char* input;              // "ppm", "png" (with alpha), "bw" (black and white ppm)
    const char* format;
    int tolerance;
};

TEST(DecodeTools, FilesWrittenByImageMagickAndNetpbm)
{
    const RgbaImage colour = source_picture();
    // For the tools that write 1-bit files: index 1 is white here, not red as in primaries, so
    // that going to black and white loses nothing.
    const RgbaImage bw = picture_of(source_width, source_height, pattern(source_width, source_height, 2),
                                    {{0, 0, 0}, {255, 255, 255}});
    // The alpha picture goes through libpng: 8-bit RGBA with alpha 0, 128, 255.
    PngLayout alpha_layout;
    alpha_layout.width = source_width;
    alpha_layout.height = source_height;
    alpha_layout.colour_type = png_rgba;
    const RgbaImage translucent = with_alpha(colour);
    for (const std::uint8_t v : translucent.pixels) alpha_layout.samples.push_back(v);

    // ARGB4444 keeps 4 bits a channel, with levels 17 apart, so alpha 128 comes back as 119 or 136
    // and needs some tolerance. JPEG gets 8 although it is written at quality 100 without
    // subsampling. The rest have to be exact.
    const std::vector<ToolCase> cases = {
        {"convert", {"IN", "BMP3:OUT"}, "ppm", "BMP", 0},
        {"convert", {"IN", "-type", "palette", "BMP3:OUT"}, "ppm", "BMP", 0},
        {"convert", {"IN", "-type", "palette", "-compress", "RLE", "BMP3:OUT"}, "ppm", "BMP", 0},
        {"convert", {"IN", "-type", "palette", "-compress", "RLE", "BMP:OUT"}, "ppm", "BMP", 0},
        {"convert", {"IN", "-monochrome", "BMP3:OUT"}, "bw", "BMP", 0},
        {"convert", {"IN", "BMP2:OUT"}, "ppm", "BMP", 0},
        {"convert", {"IN", "BMP:OUT"}, "ppm", "BMP", 0},
        {"convert", {"IN", "-define", "bmp:subtype=RGB565", "BMP:OUT"}, "ppm", "BMP", 0},
        {"convert", {"IN", "-define", "bmp:subtype=RGB555", "BMP:OUT"}, "ppm", "BMP", 0},
        {"convert", {"IN", "BMP:OUT"}, "png", "BMP", 0},
        {"convert", {"IN", "-define", "bmp:subtype=ARGB4444", "BMP:OUT"}, "png", "BMP", 17},
        {"convert", {"IN", "PNG8:OUT"}, "ppm", "PNG", 0},
        {"convert", {"IN", "-interlace", "PNG", "PNG48:OUT"}, "ppm", "PNG", 0},
        {"convert", {"IN", "GIF:OUT"}, "ppm", "GIF", 0},
        {"convert", {"IN", "-interlace", "GIF", "GIF:OUT"}, "ppm", "GIF", 0},
        {"convert", {"IN", "-quality", "100", "-sampling-factor", "1x1", "JPEG:OUT"}, "ppm", "JPEG", 8},
        {"ppmtobmp", {"-windows", "IN"}, "ppm", "BMP", 0},
        {"ppmtobmp", {"-windows", "-bpp=24", "IN"}, "ppm", "BMP", 0},
        {"ppmtobmp", {"-windows", "-bpp=4", "IN"}, "ppm", "BMP", 0},
        {"ppmtobmp", {"-windows", "-bpp=1", "IN"}, "bw", "BMP", 0},
        {"ppmtobmp", {"-os2", "IN"}, "ppm", "BMP", 0},
        {"ppmtobmp", {"-os2", "-bpp=24", "IN"}, "ppm", "BMP", 0},
        {"pnmtopng", {"IN"}, "ppm", "PNG", 0},
        {"pnmtopng", {"-interlace", "IN"}, "ppm", "PNG", 0},
        {"pamtogif", {"IN"}, "ppm", "GIF", 0},
    };
    qvk::test::TempDir folder;
    qvk::test::write_file(folder / "in.ppm", ppm_of(colour));
    qvk::test::write_file(folder / "bw.ppm", ppm_of(bw));
    qvk::test::write_file(folder / "in.png", encode_png(alpha_layout));
    int run = 0;
    for (const ToolCase& c : cases) {
        const std::string tool = find_tool(c.tool);
        // A tool that is missing is passed over without failing, so the test covers whatever the
        // machine has.
        if (tool.empty()) continue;
        std::string trace = c.tool;
        const std::string input = std::string(c.input) == "bw" ? "bw.ppm" : std::string("in.") + c.input;
        std::vector<std::string> args;
        bool to_file = false;
        for (std::string arg : c.args) {
            if (arg == "IN") arg = input;
            // IN is replaced as a whole argument, OUT also inside one: "BMP3:OUT" becomes
            // "BMP3:out". The file name has no ending, so the prefix in front of the colon decides
            // which format is written.
            if (const std::size_t at = arg.find("OUT"); at != std::string::npos) {
                arg.replace(at, 3, "out");
                to_file = true;
            }
            trace += " " + arg;
            args.push_back(arg);
        }
        SCOPED_TRACE(trace);
        // Clears away what the previous tool wrote. Otherwise one that wrote nothing would be
        // judged by the old file.
        fs::remove(folder / "out");
        // The arguments name files without a folder, so the tool has to run in the temporary one.
        const qvk::test::RunResult result = qvk::test::run_program(tool, args, folder.path());
        ASSERT_EQ(result.exit_code, 0) << result.err;
        ASSERT_TRUE(!to_file || fs::exists(folder / "out")) << "no file written";
        // Tools without an OUT argument write the picture to standard output, whose bytes are
        // taken as the file.
        const Bytes file = to_file ? qvk::test::read_file(folder / "out") : Bytes(result.out.begin(), result.out.end());
        const qvk::Result<qvk::decode::Decoded> picture = decoded(file);
        EXPECT_EQ(picture->format, c.format);
        const std::string kind = c.input;
        // The picture to expect follows from the input: black and white, the one with alpha, or
        // the colours of the source.
        expect_image(picture, kind == "bw" ? bw : kind == "png" ? translucent : colour, c.tolerance);
        ++run;
    }
    // If no tool ran at all, the test reports itself as skipped, since passing would claim a check
    // that did not happen.
    if (run == 0) GTEST_SKIP() << "neither ImageMagick nor netpbm is installed";
}

}  // namespace

namespace {

// A drawing of four flat colours (a ground, a bar, a disc, a block), the
// disc's edge drawn hard, as a JPEG of the given quality, 4:2:0 unless told.
RgbaImage flat_drawing()
{
    // The shapes do not touch: a bar at the upper left, a disc of radius 14 (196 is its square)
    // around 60, 40, and a block at the lower left. Pixels in none of them take the ground colour.
    return qvk::test::picture(80, 60, [](int x, int y) {
        if (x >= 5 && x <= 40 && y >= 5 && y <= 30) return qvk::test::opaque(0x203060);
        if ((x - 60) * (x - 60) + (y - 40) * (y - 40) <= 196) return qvk::test::opaque(0xc04020);
        if (x >= 10 && x <= 30 && y >= 40 && y <= 55) return qvk::test::opaque(0x40a040);
        return qvk::test::opaque(0xf0e8d0);
    });
}

Bytes jpeg_of(const RgbaImage& picture, int quality, bool full_chroma)
{
    JpegLayout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    layout.quality = quality;
    // Without full_chroma the layout keeps its own sampling, which blurs the colours at the edges
    // of the shapes and makes the drawing harder to recognise as flat.
    if (full_chroma) layout.h_sampling = layout.v_sampling = 1;
    for (std::size_t at = 0; at < picture.pixels.size(); at += 4) {
        layout.samples.insert(layout.samples.end(), &picture.pixels[at], &picture.pixels[at] + 3);
    }
    return qvk::pictures::encode_jpeg(layout);
}

}  // namespace

// Coding a flat drawing as JPEG adds many slightly different colours. The conversion has to see
// through that, snap them back to a few and treat the picture as art, without doing the same to
// pictures whose many colours are real.
TEST(DecodeJpeg, FlatArtAsJpegIsArtOfItsOwnColoursAndAPhotographOrAGradientStaysAPhoto)
{
    // The colours of flat_drawing, written out once more; a change there has to be made here too.
    const std::uint32_t drawn[] = {0x203060, 0xc04020, 0x40a040, 0xf0e8d0};
    // A colour of the snapped picture near one that was drawn.
    const auto near_drawn = [&drawn](std::uint32_t rgb) {
        return std::any_of(std::begin(drawn), std::end(drawn), [rgb](std::uint32_t d) {
            int far = 0;
            // Measures the channel that is furthest off, taking red, green and blue out of the
            // number by shifting. A colour passes if no channel differs by more than 24, since
            // JPEG may move a drawn colour a little.
            for (const int shift : {16, 8, 0}) far = std::max(far, std::abs(static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((d >> shift) & 0xFF)));
            return far <= 24;
        });
    };
    // From coarse to fine: the first two lose chroma detail as well, the last keeps all of it.
    const struct {
        const char* what;
        int quality;
        bool full_chroma;
    } flat[] = {{"quality 70", 70, false}, {"quality 85", 85, false}, {"quality 95, 4:4:4", 95, true}};
    for (const auto& c : flat) {
        const qvk::convert::Conversion conversion = qvk::convert::convert_file(jpeg_of(flat_drawing(), c.quality, c.full_chroma), {});
        ASSERT_TRUE(conversion.ok) << c.what << ": " << conversion.reason;
        EXPECT_EQ(conversion.kind_used, qvk::prep::Kind::art) << c.what;
        EXPECT_EQ(conversion.dither_used, qvk::prep::Dither::none) << c.what;
        // The noise became no colours: at most a few more than were drawn.
        EXPECT_LE(conversion.mapping.size(), 8u) << c.what;
        // Fewer than the four drawn colours would mean that two shapes had been merged into one.
        EXPECT_GE(conversion.mapping.size(), 4u) << c.what;
    }
    // The same at the best quality, with all its chroma: exactly the four.
    const qvk::convert::Conversion best = qvk::convert::convert_file(jpeg_of(flat_drawing(), 95, true), {});
    EXPECT_EQ(best.mapping.size(), 4u);
    // The count alone would also be right for four wrong colours, so each one found is held
    // against those that were drawn.
    for (const qvk::prep::FixedColour& colour : best.mapping) EXPECT_TRUE(near_drawn(colour.rgb)) << std::hex << colour.rgb;

    // A gradient and a photograph's noise keep their colours, dithered; so
    // does flat art whose kind is told.
    const RgbaImage gradient = qvk::test::picture(80, 60, [](int x, int y) {
        // x + y goes up to 79 + 59 = 138, so the level runs evenly from 30 to 220, and blue, 30
        // higher, stays below 255. Neighbouring levels are as close as the noise of a JPEG, but
        // they must not be merged.
        const auto v = static_cast<std::uint8_t>(30 + (x + y) * 190 / 138);
        return qvk::test::Rgba{v, v, static_cast<std::uint8_t>(std::min(255, v + 30)), 255};
    });
    // Both go through the same encoder settings as the flat drawing at quality 85, so the
    // difference in the outcome comes from the pictures.
    for (const RgbaImage& photo : {gradient, qvk::test::noise(60, 40, 3)}) {
        const qvk::convert::Conversion conversion = qvk::convert::convert_file(jpeg_of(photo, 85, false), {});
        ASSERT_TRUE(conversion.ok) << conversion.reason;
        EXPECT_EQ(conversion.kind_used, qvk::prep::Kind::photo);
    }
    // A kind set in the options wins over the one that would be found: the file is the quality 85
    // drawing that was taken for art above.
    qvk::prep::Options told;
    told.kind = qvk::prep::Kind::photo;
    EXPECT_EQ(qvk::convert::convert_file(jpeg_of(flat_drawing(), 85, false), told).kind_used, qvk::prep::Kind::photo);
}
