// SPDX-License-Identifier: MIT
// Writes the fuzz seeds into fuzz/corpus: bitmaps from the project's fixture
// builder, work files and packed images that the converter's own code makes
// from them, qvkprep's inputs in every format (PNG from the core's preview
// encoder, JPEG and GIF from the tests' picture writers), and a few damaged ones.
// Run: fuzz_make_seeds fuzz/corpus
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bmp_builder.h"
#include "decode/limits.h"
#include "hostile_pictures.h"
#include "picture_files.h"
#include "tooling/png_writer.h"
#include "qvk/qvk.hpp"
#include "qvk/prep.hpp"
#include "seed_file.h"

namespace {

namespace fs = std::filesystem;
using namespace qvk::fixture;
using Bytes = std::vector<std::uint8_t>;

using qvk::fuzz::write_seed;

// Pixel indices that walk through the first `colours` palette entries.
std::vector<std::uint8_t> pattern(std::int32_t width, std::int32_t height, int colours)
{
    // The absolute height allows for top-down bitmaps, whose height is negative. A side of 0 gives
    // no pixels at all.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(std::abs(height));
    std::vector<std::uint8_t> pixels(count);
    // The first indices are 0, 2, 4, 7 before the remainder, and i / 11 moves the walk on by one
    // every eleven pixels, so that rows do not simply repeat. The number of colours must not be 0,
    // as it is the divisor.
    for (std::size_t i = 0; i < count; ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 / 3 + i / 11) % colours);
    return pixels;
}

// The indices span the whole grey ramp, whatever the bit count. Callers change single fields of
// the layout afterwards; one that shortens the palette has to make the pixels again to match it.
BmpLayout picture(std::int32_t width, std::int32_t height, std::uint16_t bit_count)
{
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bit_count = bit_count;
    layout.palette = qvk::fixture::grey_ramp_palette();
    layout.pixels = pattern(width, height, static_cast<int>(layout.palette.size()));
    return layout;
}

// The band image that the converter makes of an accepted bitmap.
Bytes band_image_of(const Bytes& bmp)
{
    const qvk::BitmapConversion c = qvk::bitmap_file_band_image(bmp);
    // Only bitmaps that the converter takes may be passed in. A refusal stops the program here,
    // before a seed made from a useless image is written.
    if (c.status != qvk::Status::ok) std::abort();
    // Copied out, as the conversion that holds the image ends with this function.
    return Bytes(c.image.view().begin(), c.image.view().end());
}

// The whole packed image file of a band image.
Bytes packed_image_of(const Bytes& band) { return qvk::pack(band); }

// Takes bytes from both ends of the range in turn: 0, 255, 1, 254, 2, 253. No value comes back up
// to a count of 256, where the last two are 127 and 128, so the packer finds no run in them. A
// larger count would start to repeat values.
Bytes distinct(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i % 2 == 0 ? i / 2 : 255 - i / 2);
    return bytes;
}


// qvkprep's inputs ---------------------------------------------------------------

// Every pixel's BGR, bits / 8 bytes a pixel, rows padded to 4 bytes, bottom row first.
Bytes true_colour_rows(std::int32_t width, std::int32_t height, int bits)
{
    // Rounds the row's bits up to whole 32-bit words: 9 pixels of 24 bits are 216 bits, which need
    // 7 words, so 28 bytes with one of padding.
    const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
    // The height must not be negative here; true_colour passes the absolute value and keeps the
    // sign for the header alone.
    Bytes rows(stride * static_cast<std::size_t>(height));
    // The padding bytes are filled as well, so they are not zero as a reader might expect. As 29
    // is odd, 256 bytes in a row hold each value once.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 29 % 256);
    return rows;
}

// The row bytes go in ready made through stored, where picture gives palette indices. The masks
// and the info size are separate arguments, so that the same masks can be paired with a 40-byte or
// a 124-byte header.
BmpLayout true_colour(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression,
                    std::vector<std::uint32_t> masks, std::uint32_t info_size)
{
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bit_count = bits;
    layout.compression = compression;
    layout.masks = std::move(masks);
    layout.info_size = info_size;
    layout.write_clr_used = false;
    layout.stored = true_colour_rows(width, std::abs(height), bits);
    return layout;
}

// The stream is stored as given and is not checked against the sides, which lets a caller pass one
// that runs outside the picture. Compression is 1 for 8 bits and 2 for all else, so only 8 and 4
// make sense as bit counts.
BmpLayout rle(std::int32_t width, std::int32_t height, std::uint16_t bits, Bytes stream)
{
    BmpLayout layout = picture(width, height, bits);
    layout.compression = bits == 8 ? 1 : 2;
    layout.stored = std::move(stream);
    return layout;
}

// A 3 x 2 one-bit bitmap with the 12-byte core header.
Bytes core_header_bmp()
{
    return {'B', 'M', 40, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 12, 0,    0, 0, 3, 0,
            2,   0,   1, 0, 1, 0, 0, 0, 0, 0, 0, 255, 0xA0, 0, 0, 0, 0x40, 0, 0, 0};
}

std::vector<std::pair<const char*, Bytes>> bitmap_variants()
{
    // Held by name, as the list uses it whole and again with its last five bytes cut off. The
    // 24-bit bitmap is likewise used whole, cut, and with another width written over its own.
    const Bytes rle8 = build_bmp(rle(6, 3, 8, {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 5, 0, 2, 2, 1, 2, 6, 0, 1}));
    const Bytes rgb24 = build_bmp(true_colour(9, 5, 24, 0, {}, 40));
    return {
        {"1bit_9x5.bmp", build_bmp(picture(9, 5, 1))},
        {"4bit_top_down_9x5.bmp", build_bmp(picture(9, -5, 4))},
        {"8bit_info124_7x5.bmp", build_bmp([] { BmpLayout l = picture(7, 5, 8); l.info_size = 124; return l; }())},
        {"16bit_555_9x5.bmp", build_bmp(true_colour(9, 5, 16, 0, {}, 40))},
        {"16bit_565_bitfields_9x5.bmp", build_bmp(true_colour(9, 5, 16, 3, {0xF800, 0x07E0, 0x001F}, 40))},
        {"24bit_9x5.bmp", rgb24},
        {"32bit_alpha_v5_9x5.bmp", build_bmp(true_colour(9, -5, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124))},
        {"32bit_alphabitfields_9x5.bmp", build_bmp(true_colour(9, 5, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 40))},
        {"rle8_6x3.bmp", rle8},
        {"rle4_5x2.bmp", build_bmp(rle(5, 2, 4, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x67, 0, 1}))},
        {"rle8_below_last_row.bmp", build_bmp(rle(6, 1, 8, {0, 0, 0, 0, 2, 1}))},
        {"rle8_cut.bmp", cut(rle8, rle8.size() - 5)},
        {"core_header_3x2.bmp", core_header_bmp()},
        {"24bit_cut.bmp", cut(rgb24, rgb24.size() - 10)},
        {"masks_cut.bmp", cut(build_bmp(true_colour(9, 5, 16, 3, {0xF800, 0x07E0, 0x001F}, 40)), 60)},
        {"width_16385.bmp", with_le32(rgb24, width_at, 16385)},
    };
}

Bytes preview_png(int width, int height, int scale)
{
    qvk::prep::LevelImage levels{width, height, {}};
    // One level a pixel, row by row, starting 0, 2, 4, 2, 4, 1. The remainder by 5 keeps them
    // within the levels 0 to 4.
    for (int i = 0; i < width * height; ++i) levels.levels.push_back(static_cast<std::uint8_t>(i * 7 / 3 % 5));
    const qvk::Result<Bytes> png = qvk::tooling::encode_preview_png(levels, qvk::prep::default_greys, scale);
    if (!png) {
        // Ends the whole run with status 1. The folders that main fills before it first asks for
        // these inputs keep their seeds.
        std::fprintf(stderr, "fuzz_make_seeds: cannot make the PNG: %s\n", png.message().c_str());
        std::exit(1);
    }
    return *png;
}

// Three bytes a pixel with no padding between rows. The values climb by 11 along a row and by 5
// from row to row, and the cast wraps them: the last byte of a row 24 pixels wide is 71 * 11 =
// 781, stored as 13.
Bytes jpeg(int width, int height, bool progressive)
{
    qvk::pictures::JpegLayout layout;
    layout.width = width;
    layout.height = height;
    layout.quality = 50;
    layout.progressive = progressive;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        for (std::size_t i = 0; i < stride; ++i) layout.samples.push_back(static_cast<std::uint8_t>(i * 11 + y * 5));
    }
    return qvk::pictures::encode_jpeg(layout);
}

// The same JPEG with an EXIF orientation of 6 (turn clockwise), before its APP0.
Bytes with_exif_orientation_6(const Bytes& file)
{
    const Bytes body = qvk::pictures::exif_orientation_body(6);
    // A JPEG segment's length counts its own two bytes but not the marker before them, and is
    // stored high byte first. A body over 65533 bytes would not fit the field.
    const std::size_t length = body.size() + 2;
    return qvk::pictures::with_segment_after_soi(
        file, joined({Bytes{0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)}, body}));
}

// The canvas is two columns and one row larger than the frame, so a 9 x 6 frame lies in an 11 x 7
// picture and the decoder has to settle pixels that the frame does not cover.
Bytes gif(int width, int height, bool interlaced)
{
    qvk::pictures::GifFrame frame{1, 1, width, height, interlaced, true, 3, {}};
    for (int y = 0; y < height; ++y) {
        // Diagonal stripes through the four palette entries below. The remainder has to follow the
        // palette's length if colours are added or removed.
        for (int x = 0; x < width; ++x) frame.indices.push_back(static_cast<std::uint8_t>((x + y) % 4));
    }
    return qvk::pictures::encode_gif({width + 2, height + 1, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}}, {frame}});
}

// The plain PNG, JPEG and GIF are held by name because their cut forms are made from them. The
// names matter too: main picks a decoder's folder by the ending, so the .bin entries, the JPEG
// behind two extra bytes among them, go to the decode folder alone.
std::vector<std::pair<const char*, Bytes>> inputs()
{
    const Bytes baseline = jpeg(24, 17, false);
    const Bytes png = preview_png(7, 5, 2);
    const Bytes gif89 = gif(9, 6, false);
    return {
        {"png_7x5_at_2.png", png},
        {"png_100x160.png", preview_png(100, 160, 1)},
        {"png_cut.png", cut(png, png.size() - 15)},
        {"jpeg_24x17.jpg", baseline},
        {"jpeg_progressive_24x17.jpg", jpeg(24, 17, true)},
        {"jpeg_exif_6.jpg", with_exif_orientation_6(baseline)},
        {"hint_jpeg_48x40.bin", joined({Bytes{'H', 20}, jpeg(48, 40, false)})},
        {"jpeg_cut.jpg", cut(baseline, baseline.size() / 2)},
        {"gif_9x6.gif", gif89},
        {"gif_interlaced_9x6.gif", gif(9, 6, true)},
        {"gif_cut.gif", cut(gif89, gif89.size() - 6)},
        {"unknown.bin", Bytes{'P', '6', '\n'}},
    };
}

}  // namespace

// The depfile writer's seeds: a count of targets, then names ended by zero
// bytes, as qvkprep's outputs and inputs are named (the characters Make
// reads in its own way among them).
std::vector<std::pair<const char*, Bytes>> depfile_names()
{
    // The first byte is the number of targets less one, so there must be at least one: rule(2,
    // ...) begins with 1. Each name is then followed by its zero byte, the last one too, so a name
    // cannot hold a zero itself.
    const auto rule = [](std::uint8_t targets, std::initializer_list<std::string_view> names) {
        Bytes bytes{static_cast<std::uint8_t>(targets - 1)};
        for (const std::string_view name : names) {
            bytes.insert(bytes.end(), name.begin(), name.end());
            bytes.push_back(0);
        }
        return bytes;
    };
    return {
        {"plain.bin", rule(2, {"out/a.QVK", "out/a.h", "art/a.png"})},
        {"escaped.bin", rule(1, {"my pic.QVK", "my pic.png", "a#b$c.png", "tab\tin.gif", "dir\\ x.bmp"})},
        {"wildcards.bin", rule(1, {"a.QVK", "a*?[].png"})},
        {"refused.bin", rule(1, {"a.QVK", "a.png;touch${IFS}PWNED;.png", "b:c.png", "d=e%f|g.png"})},
        {"edges.bin", rule(1, {"a&.QVK", "~x.png", "y\\", "\xff\xfe.png"})},
        {"archive.bin", rule(1, {"a.QVK", "pic(1).png", "pic(1)"})},
    };
}

// Later seeds are built from earlier ones: bitmaps first, then band images converted from them,
// then packed images of those. The exit status is 2 for wrong arguments, and 1 when a seed cannot
// be written or the PNG cannot be made.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    // Has to name each folder written to below. Folders already there are kept, so the program can
    // run again over an existing corpus; a folder that cannot be made ends the run with an
    // exception.
    for (const char* sub : {"convert", "reader", "pack", "bmp_reader", "decode", "png", "jpeg", "gif", "depfile"}) {
        fs::create_directories(root / sub);
    }

    BmpLayout info124 = picture(8, 8, 4);
    info124.info_size = 124;
    BmpLayout info108 = picture(3, 3, 8);
    info108.info_size = 108;
    BmpLayout two_colours = picture(4, 4, 8);
    two_colours.palette.resize(2);
    // Made again for two colours, since the indices from picture run over the full ramp and would
    // point past the shortened palette.
    two_colours.pixels = pattern(4, 4, 2);
    BmpLayout compressed = picture(4, 4, 8);
    // The header claims compression 1 while no stream is stored, unlike the layouts that rle
    // makes.
    compressed.compression = 1;

    // These bitmaps have names because they are used more than once: as seeds, as the source of
    // damaged copies, or for the band images below.
    const Bytes ramp4 = build_bmp(picture(5, 4, 4));
    const Bytes ramp8 = build_bmp(picture(7, 5, 8));
    const Bytes full = build_bmp(picture(100, 160, 4));
    const Bytes top_down = build_bmp(picture(6, -9, 8));
    const Bytes width0 = build_bmp(picture(0, 8, 8));
    const Bytes cut_pixels = build_bmp(picture(8, 8, 8));
    // Damage is done to finished files, so the other fields still describe the whole bitmap. The
    // cut in the palette, at 4 * 3 + 2 bytes past the headers, leaves three entries of four bytes
    // and half of the fourth.
    const std::vector<std::pair<const char*, Bytes>> bitmaps = {
        {"ramp_4bit_5x4.bmp", ramp4},
        {"ramp_8bit_7x5.bmp", ramp8},
        {"pattern_4bit_100x160.bmp", full},
        {"top_down_8bit_6x9.bmp", top_down},
        {"info124_4bit_8x8.bmp", build_bmp(info124)},
        {"info108_8bit_3x3.bmp", build_bmp(info108)},
        {"width0_8bit.bmp", width0},
        {"height0_4bit.bmp", build_bmp(picture(8, 0, 4))},
        {"two_colours_8bit_4x4.bmp", build_bmp(two_colours)},
        {"cut_in_palette_4bit.bmp", cut(ramp4, qvk::bitmap_header_size + 4 * 3 + 2)},
        {"cut_in_pixels_8bit.bmp", cut(cut_pixels, cut_pixels.size() - 29)},
        {"header_only_100x160.bmp", cut(full, qvk::bitmap_header_size)},
        {"off_bits_past_end.bmp", with_le32(ramp8, off_bits_at, 0xFFFFFFFF)},
        {"info_size_max.bmp", with_le32(ramp8, info_size_at, 0xFFFFFFFF)},
        {"compressed.bmp", build_bmp(compressed)},
        {"bit_count_24.bmp", build_bmp(picture(4, 4, 24))},
        {"width_101.bmp", build_bmp(picture(101, 1, 8))},
        {"width_negative.bmp", with_le32(ramp8, width_at, static_cast<std::uint32_t>(-7))},
        {"height_minus_161.bmp", with_le32(ramp8, height_at, static_cast<std::uint32_t>(-161))},
        {"bm_only.bin", Bytes{'B', 'M'}},
    };
    bool written = true;
    // write_seed stands on the left of && so that it runs even after an earlier failure. The other
    // way round, one failed write would skip all the seeds that follow.
    for (const auto& [name, bytes] : bitmaps) written = write_seed(root / "convert" / name, bytes) && written;

    const Bytes pixels = band_image_of(full);
    // The packer takes bytes of all kinds, so these need not be real band images. Only the last
    // one is; the others set out runs, distinct bytes and pairs of chosen lengths.
    const std::vector<std::pair<const char*, Bytes>> work_files = {
        {"empty.bin", {}},
        {"one_byte.bin", {0x41}},
        {"run_130.bin", repeated(130, 0x00)},
        {"run_131.bin", repeated(131, 0xFF)},
        {"run_261.bin", repeated(261, 0x41)},
        {"distinct_128.bin", distinct(128)},
        {"distinct_255.bin", distinct(255)},
        {"distinct_127_then_run.bin", joined({distinct(127), repeated(3, 0x99)})},
        {"pairs.bin", Bytes{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 3, 2}},
        {"band_100x160.qvr", pixels},
    };
    for (const auto& [name, bytes] : work_files) written = write_seed(root / "pack" / name, bytes) && written;

    const Bytes band4 = band_image_of(ramp4);
    const Bytes band8 = band_image_of(ramp8);
    const Bytes packed8 = packed_image_of(band8);
    Bytes bad_pair = band4;
    // Bytes 0 and 1 are the band count and the band length, so 2 and 3 are the two planes of the
    // first column. The top row has the highest two bits: 0x00 gives it 00 and 0xC0 gives it 11,
    // while the other three rows get 00 in both.
    bad_pair[2] = 0x00;  // first plane 00 with second plane 11: no grey level
    bad_pair[3] = 0xC0;
    Bytes bad_count = band8;
    // The bitmap has 5 rows, so it holds one full band and one partial one. The count may be the
    // bands held or one less, here 2 or 1, which makes 3 a mismatch.
    bad_count[0] = 3;  // two bands held
    Bytes bad_format = packed8;
    // Byte 3 of a packed image is its format version, straight after the magic, so the file is
    // still taken for a packed one.
    bad_format[3] = 2;
    // The reader tells packed from plain by the magic and never sees the file name, so the endings
    // only help a person looking through the folder.
    const std::vector<std::pair<const char*, Bytes>> views = {
        {"ramp_4bit.qvr", band4},
        {"ramp_8bit_partial_band.qvr", band8},
        {"width0.qvr", band_image_of(width0)},
        {"ramp_4bit.qvk", packed_image_of(band4)},
        {"ramp_8bit.qvk", packed8},
        {"top_down.qvk", packed_image_of(band_image_of(top_down))},
        {"pattern_100x160.qvk", packed_image_of(pixels)},
        {"bad_code_pair.qvr", bad_pair},
        {"bad_band_count.qvr", bad_count},
        {"bad_length.qvr", cut(band8, band8.size() - 1)},
        {"bad_format.qvk", bad_format},
        {"no_end_marker.qvk", cut(packed8, packed8.size() - 1)},
        {"after_end_marker.qvk", joined({packed8, Bytes{0x00}})},
    };
    for (const auto& [name, bytes] : views) written = write_seed(root / "reader" / name, bytes) && written;

    for (const auto& [name, bytes] : bitmap_variants()) written = write_seed(root / "bmp_reader" / name, bytes) && written;
    // Shares a folder with the variants written just before, so a name must not occur in both
    // lists.
    for (const auto& [name, bytes] : bitmaps) written = write_seed(root / "bmp_reader" / name, bytes) && written;
    for (const auto& [name, bytes] : inputs()) written = write_seed(root / "decode" / name, bytes) && written;
    for (const auto& [name, bytes] : bitmap_variants()) written = write_seed(root / "decode" / name, bytes) && written;
    for (const auto& [name, bytes] : depfile_names()) written = write_seed(root / "depfile" / name, bytes) && written;

    // One folder a decoder: its format's inputs above, the hostile pictures
    // (the largest left out, as a fuzzer grows what it is given), and small
    // valid pictures of the builder's own.
    std::vector<std::pair<std::string, Bytes>> by_format;
    // The names become strings of their own here, as those of the hostile pictures are put
    // together at run time.
    for (const auto& [name, bytes] : inputs()) by_format.emplace_back(name, bytes);
    constexpr std::size_t largest_seed = 20000;
    for (const qvk::hostile::Picture& picture : qvk::hostile::pictures()) {
        // A picture of exactly 20000 bytes is still taken. The limit covers only this list; the
        // pictures added by hand below do not pass through it.
        if (picture.bytes.size() <= largest_seed) by_format.emplace_back("hostile_" + picture.name, picture.bytes);
    }
    by_format.emplace_back("small_16x16.png", qvk::hostile::small_png(16, 16));
    by_format.emplace_back("small_24x16.jpg", qvk::hostile::small_jpeg(24, 16, false));
    by_format.emplace_back("small_progressive_24x16.jpg", qvk::hostile::small_jpeg(24, 16, true));
    by_format.emplace_back("small_16x16.gif", qvk::hostile::small_gif(16, 16));
    by_format.emplace_back("small_rle_16x16.bmp", qvk::hostile::small_rle_bmp(16, 16));
    // One past each limit on what an input may take, in small files.
    by_format.emplace_back("hostile_frames_over_limit.gif", qvk::hostile::gif_frames(qvk::decode::max_animation_frames + 1, 8, 8));
    // The hostile_ prefix is more than a label: the last loop uses it to write the picture to the
    // decode folder as well.
    by_format.emplace_back("hostile_interlaced_over_memory.png", qvk::hostile::black_interlaced_png(4096, 2049));
    // Endings and folders do not always share a name: .jpg goes to jpeg and .bmp to bmp_reader. A
    // new format needs a line here and its folder in the list at the top of main.
    const std::vector<std::pair<std::string, std::string>> folders = {
        {".png", "png"}, {".jpg", "jpeg"}, {".gif", "gif"}, {".bmp", "bmp_reader"}};
    for (const auto& [name, bytes] : by_format) {
        for (const auto& [extension, folder] : folders) {
            // A name with none of the four endings is passed over here without an error, as
            // happens to hint_jpeg_48x40.bin.
            if (name.ends_with(extension)) written = write_seed(root / folder / name, bytes) && written;
        }
        // The entries from inputs carry neither prefix and are in the decode folder already. So
        // small_24x16.jpg is written to both jpeg and decode, but jpeg_24x17.jpg only to jpeg at
        // this point.
        if (name.starts_with("hostile_") || name.starts_with("small_")) {
            written = write_seed(root / "decode" / name, bytes) && written;
        }
    }
    return written ? 0 : 1;
}
