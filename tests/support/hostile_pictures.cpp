// SPDX-License-Identifier: MIT
#include "hostile_pictures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "bmp_builder.h"
#include "decode/limits.h"
#include "picture_files.h"

namespace qvk::hostile {
namespace {

using namespace qvk::pictures;

// The largest side and a picture of 64 megapixels, the decoders' limit.
constexpr int wide = 16384;
constexpr int high = 4096;
const std::string claim = std::to_string(wide) + " x " + std::to_string(high);

Bytes bytes_of(std::string_view text)
{
    return {text.begin(), text.end()};
}

// PNG ---------------------------------------------------------------------------

const Bytes png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

Bytes ihdr(std::uint32_t width, std::uint32_t height, int colour_type)
{
    Bytes data;
    put_be32(data, width);
    put_be32(data, height);
    data.insert(data.end(), {8, static_cast<std::uint8_t>(colour_type), 0, 0, 0});  // 8 bits, deflate, no filter choice, not interlaced
    return data;
}

Bytes png_start(std::uint32_t width, std::uint32_t height, int colour_type = png_rgba)
{
    Bytes out = png_signature;
    put_png_chunk(out, "IHDR", ihdr(width, height, colour_type));
    return out;
}

// A whole 8-bit PNG of filtered rows, deflated in one IDAT right after the header.
Bytes png_of_rows(int width, int height, int colour_type, const Bytes& rows)
{
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(packed_size);
    compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION);
    packed.resize(packed_size);
    Bytes out = png_start(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), colour_type);
    put_png_chunk(out, "IDAT", packed);
    put_png_chunk(out, "IEND", {});
    return out;
}

}  // namespace

Bytes black_png(int width, int height)
{
    return png_of_rows(width, height, png_grey, Bytes(static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height), 0));
}

namespace {

// A grey PNG, all black, in Adam7's seven passes (which a decoder holds whole).
Bytes black_adam7_png(int width, int height)
{
    constexpr int passes = 7;
    constexpr int x_start[passes] = {0, 4, 0, 2, 0, 1, 0};
    constexpr int x_step[passes] = {8, 8, 4, 4, 2, 2, 1};
    constexpr int y_start[passes] = {0, 0, 4, 0, 2, 0, 1};
    constexpr int y_step[passes] = {8, 8, 8, 4, 4, 2, 2};
    std::size_t raw = 0;
    for (int p = 0; p < passes; ++p) {
        const int columns = width > x_start[p] ? (width - x_start[p] + x_step[p] - 1) / x_step[p] : 0;
        const int rows = height > y_start[p] ? (height - y_start[p] + y_step[p] - 1) / y_step[p] : 0;
        if (columns > 0) raw += static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns + 1);
    }
    Bytes out = png_of_rows(width, height, png_grey, Bytes(raw, 0));
    constexpr std::size_t interlace_at = 8 + 8 + 12;  // IHDR's last byte
    out[interlace_at] = 1;
    return with_png_chunk_crc(out, 8);
}

// A 141-byte PNG whose chunk after the header claims 0x7FFFFFFF bytes.
Bytes png_huge_chunk(std::string_view type)
{
    constexpr std::size_t file_size = 141;
    Bytes out = png_start(1, 1);
    put_be32(out, 0x7FFFFFFF);
    append(out, type);
    out.resize(file_size, 'x');
    return out;
}

// The header of a 16384 x 4096 picture and the start of its pixels: 68 bytes.
Bytes png_claim()
{
    constexpr std::size_t file_size = 68;
    Bytes out = png_start(wide, high);
    put_be32(out, 0x10000);
    append(out, "IDAT");
    out.insert(out.end(), {0x78, 0x9C});
    out.resize(file_size, 0);
    return out;
}

// Where the data of the first IDAT begins in a PNG that small_png made.
constexpr std::size_t idat_data_at = 8 + 25 + 8;

// small_png with its zlib header changed and the CRC made right again (a
// zlib error), or with its CRC changed (a CRC error).
Bytes png_damaged(bool fix_crc)
{
    Bytes out = small_png(16, 16);
    const std::size_t length = std::size_t{out[idat_data_at - 8]} << 24 | std::size_t{out[idat_data_at - 7]} << 16 |
                               std::size_t{out[idat_data_at - 6]} << 8 | out[idat_data_at - 5];
    if (!fix_crc) {
        out[idat_data_at + length] ^= 1;  // the CRC itself
        return out;
    }
    out[idat_data_at] ^= 0x0F;  // the zlib header: its check fails
    return with_png_chunk_crc(out, idat_data_at - 8);
}

// GIF ---------------------------------------------------------------------------

// A GIF of one frame of one pixel, on a screen of the given size, or with the
// frame of that size on a screen of one pixel.
Bytes gif_claim(bool screen, int width = wide, int height = high)
{
    Bytes out = bytes_of("GIF89a");
    put_le16(out, static_cast<std::uint32_t>(screen ? width : 1));
    put_le16(out, static_cast<std::uint32_t>(screen ? height : 1));
    out.insert(out.end(), {0x80, 0, 0});           // a global map of two colours
    out.insert(out.end(), {0, 0, 0, 255, 255, 255});
    out.push_back(',');
    put_le16(out, 0);
    put_le16(out, 0);
    put_le16(out, static_cast<std::uint32_t>(screen ? 1 : width));
    put_le16(out, static_cast<std::uint32_t>(screen ? 1 : height));
    out.push_back(0);
    // LZW, 2-bit codes: clear, index 0, end, in 3-bit codes.
    out.insert(out.end(), {2, 2, 0x44, 0x01, 0, ';'});
    return out;
}

// A GIF of many frames of one pixel each on a screen, each frame after a
// graphic control (so each is a frame of the animation, 15 bytes).
Bytes gif_of_frames(int frames, int width, int height)
{
    std::vector<GifFrame> list;
    for (int i = 0; i < frames; ++i) list.push_back({i % width, 0, 1, 1, false, true, -1, {static_cast<std::uint8_t>(i % 2)}, 0, 1});
    return encode_gif(gif_layout(width, height, {{0, 0, 0}, {255, 255, 255}}, list));
}

// A GIF screen of width x height around a frame of one pixel, the file made
// as long as the screen's size needs by junk after its trailer.
Bytes gif_screen_then_junk(int width, int height, std::size_t junk)
{
    Bytes out = gif_claim(true, width, height);
    out.resize(out.size() + junk, 0);
    return out;
}

// BMP ---------------------------------------------------------------------------

// An RLE8 bitmap of two colours, black and white, its size as claimed.
Bytes rle8_bmp(int width, int height, const Bytes& stream)
{
    qvk::fixture::BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bit_count = 8;
    layout.compression = 1;  // RLE8
    layout.palette = {{0, 0, 0}, {255, 255, 255}};
    layout.stored = stream;
    return qvk::fixture::build_bmp(layout);
}

// An RLE8 bitmap claiming 16384 x 4096 in about 1 KB: runs, then the end.
Bytes rle_claim()
{
    Bytes stream;
    for (int i = 0; i < 500; ++i) stream.insert(stream.end(), {255, 1});
    stream.insert(stream.end(), {0, 1});
    return rle8_bmp(wide, high, stream);
}

// An RLE8 bitmap that ends at once, made as long as its size needs by
// padding after its end.
Bytes rle_end_then_padding(int width, int height, std::size_t padding)
{
    Bytes stream = {0, 1};
    stream.resize(stream.size() + padding, 0);
    return rle8_bmp(width, height, stream);
}

// JPEG --------------------------------------------------------------------------

// A grey picture of noise on a gradient, so that the entropy data is long.
Bytes grey_samples(int width, int height)
{
    Bytes samples(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    unsigned seed = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        samples[i] = static_cast<std::uint8_t>((i % static_cast<std::size_t>(width)) * 255 / static_cast<std::size_t>(width) / 2 + (seed >> 24) / 2);
    }
    return samples;
}

// Writes a grey JPEG; a scan script, when given, replaces the default one.
Bytes encode_grey_jpeg(int width, int height, bool progressive, const std::vector<JpegScan>& script = {},
                       bool flat = false)
{
    JpegLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colours = JpegColours::grey;
    layout.samples = flat ? Bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 128)
                          : grey_samples(width, height);
    layout.progressive = progressive;
    layout.scans = script;
    return encode_jpeg(layout);
}

// A flat colour JPEG 4:4:4 in arithmetic coding, which codes a flat block
// in a few bits, a claim of many pixels a byte: sequential with a scan a component (which libjpeg decodes
// into a whole picture's coefficients, as a progressive file), or progressive.
Bytes arithmetic_jpeg(int side, bool progressive)
{
    JpegLayout layout;
    layout.width = side;
    layout.height = side;
    layout.colours = JpegColours::rgb;
    layout.samples = Bytes(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 3, 128);
    layout.h_sampling = 1;
    layout.v_sampling = 1;
    layout.arithmetic = true;
    layout.progressive = progressive;
    if (!progressive) {
        for (int c = 0; c < 3; ++c) layout.scans.push_back({0, 63, 0, 0, c});
    }
    // A comment makes the file as long as the picture's size needs.
    constexpr std::size_t comment_bytes = 2048;
    Bytes comment(comment_bytes + 2, ' ');
    comment[0] = 0xFF;
    comment[1] = 0xFE;
    comment[2] = comment_bytes >> 8;
    comment[3] = comment_bytes & 0xFF;
    return with_segment_after_soi(encode_jpeg(layout), comment);
}

// The offset of the first marker FF code at or after from, or the size.
std::size_t find_marker(const Bytes& file, std::uint8_t code, std::size_t from = 2)
{
    for (std::size_t at = from; at + 1 < file.size(); ++at) {
        if (file[at] == 0xFF && file[at + 1] == code) return at;
    }
    return file.size();
}

constexpr std::uint8_t sof2 = 0xC2;
constexpr std::uint8_t sos = 0xDA;
constexpr std::uint8_t eoi = 0xD9;

// A 427-byte-sized progressive JPEG: a small one with its frame's size changed.
Bytes jpeg_claim()
{
    Bytes out = encode_grey_jpeg(16, 16, true);
    const std::size_t frame = find_marker(out, sof2);
    out[frame + 5] = high >> 8;
    out[frame + 6] = high & 0xFF;
    out[frame + 7] = wide >> 8;
    out[frame + 8] = wide & 0xFF;
    return out;
}

// A grey progressive script: the DC, then each AC coefficient alone, first at
// half precision and then refined, bit by bit from the top.
std::vector<JpegScan> many_scans(int refinements)
{
    constexpr int coefficients = 64;  // of an 8 x 8 block
    std::vector<JpegScan> script;
    script.push_back({0, 0, 0, 0});
    for (int k = 1; k < coefficients; ++k) script.push_back({k, k, 0, refinements});
    for (int bit = refinements; bit > 0; --bit) {
        for (int k = 1; k < coefficients; ++k) script.push_back({k, k, bit, bit - 1});
    }
    return script;
}

// A progressive JPEG whose one scan comes again and again: a CPU bomb.
Bytes jpeg_repeated_scans(int scans)
{
    const Bytes base = encode_grey_jpeg(512, 512, true, many_scans(1), true);
    const std::size_t first = find_marker(base, sos);
    const std::size_t second = find_marker(base, sos, first + 2);
    const std::size_t third = find_marker(base, sos, second + 2);
    Bytes out(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(third));
    for (int scan = 2; scan < scans; ++scan) {
        out.insert(out.end(), base.begin() + static_cast<std::ptrdiff_t>(second), base.begin() + static_cast<std::ptrdiff_t>(third));
    }
    out.insert(out.end(), {0xFF, eoi});
    return out;
}

// A baseline JPEG with its entropy data cut in the middle, still ending in EOI.
Bytes jpeg_cut_with_end()
{
    const Bytes whole = encode_grey_jpeg(64, 64, false);
    const std::size_t data = find_marker(whole, sos);
    const std::size_t end = find_marker(whole, eoi, data + 2);
    Bytes out(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(data + (end - data) / 2));
    out.insert(out.end(), {0xFF, eoi});
    return out;
}

// Damaged data that would otherwise decode as a whole picture, wrong -------------

// An RLE8 bitmap cut where a pair ends, halfway: the stream stops as one
// without its end of bitmap would, in a file shorter than its header says.
Bytes rle_cut_at_pair()
{
    const Bytes whole = small_rle_bmp(64, 64);
    return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 4 * 2));
}

// A palette PNG whose middle pixel is an index past its two entries.
Bytes png_index_past_palette()
{
    PngLayout layout;
    layout.width = 16;
    layout.height = 16;
    layout.colour_type = png_palette;
    layout.palette = {{0, 0, 0}, {255, 255, 255}};
    layout.samples.assign(static_cast<std::size_t>(layout.width * layout.height), 1);
    layout.samples[layout.samples.size() / 2] = 5;
    return encode_png(layout);
}

// An arithmetic-coded JPEG cut in the middle of its scan, still ending in
// EOI: libjpeg's arithmetic decoder reads zeros past the marker, silently.
Bytes jpeg_arithmetic_cut_with_end()
{
    constexpr int side = 64;
    JpegLayout layout;
    layout.width = side;
    layout.height = side;
    layout.colours = JpegColours::grey;
    layout.samples = grey_samples(side, side);
    layout.arithmetic = true;
    const Bytes whole = encode_jpeg(layout);
    const std::size_t data = find_marker(whole, sos);
    const std::size_t end = find_marker(whole, eoi, data + 2);
    Bytes out(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(data + (end - data) / 2));
    out.insert(out.end(), {0xFF, eoi});
    return out;
}

}  // namespace

Bytes small_png(int width, int height)
{
    Bytes rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);
        for (int x = 0; x < width; ++x) {
            rows.insert(rows.end(), {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16),
                                     static_cast<std::uint8_t>((x + y) * 8), 255});
        }
    }
    return png_of_rows(width, height, png_rgba, rows);
}

Bytes small_jpeg(int width, int height, bool progressive)
{
    return encode_grey_jpeg(width, height, progressive);
}

Bytes small_gif(int width, int height)
{
    // Uncompressed LZW: a clear code before every two indices keeps the codes 3 bits.
    Bytes out = bytes_of("GIF89a");
    put_le16(out, static_cast<std::uint32_t>(width));
    put_le16(out, static_cast<std::uint32_t>(height));
    out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, ','});
    put_le16(out, 0);
    put_le16(out, 0);
    put_le16(out, static_cast<std::uint32_t>(width));
    put_le16(out, static_cast<std::uint32_t>(height));
    out.push_back(0);
    out.push_back(2);
    std::vector<unsigned> codes;
    const int pixels = width * height;
    for (int i = 0; i < pixels; ++i) {
        if (i % 2 == 0) codes.push_back(4);
        codes.push_back(static_cast<unsigned>((i / width + i % width) % 2));
    }
    codes.push_back(5);
    Bytes data;
    unsigned bits = 0;
    unsigned count = 0;
    for (const unsigned code : codes) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            data.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) data.push_back(static_cast<std::uint8_t>(bits));
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    out.insert(out.end(), {0, ';'});
    return out;
}

Bytes small_rle_bmp(int width, int height)
{
    Bytes stream;
    constexpr int longest_run = 255;
    for (int y = 0; y < height; ++y) {
        // Rows wider than a run are left to the end of line: entry 0.
        if (width <= longest_run) stream.insert(stream.end(), {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(y % 2)});
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    return rle8_bmp(width, height, stream);
}

std::vector<Picture> pictures()
{
    std::vector<Picture> set;
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL"}) {
        set.push_back({std::string("chunk_") + type + ".png", png_huge_chunk(type), "damaged (PNG: file cut short)"});
    }
    set.push_back({"claim_cut_idat.png", png_claim(), "damaged (PNG: file too short for " + claim + ")"});
    set.push_back({"zlib_error.png", png_damaged(true), "damaged (PNG: IDAT: incorrect header check)"});
    set.push_back({"idat_crc.png", png_damaged(false), "damaged (PNG: IDAT: CRC error)"});
    set.push_back({"claim_screen.gif", gif_claim(true), "damaged (GIF: file too short for " + claim + ")"});
    set.push_back({"claim_frame.gif", gif_claim(false), "damaged (GIF: file too short for " + claim + ")"});
    set.push_back({"claim_rle.bmp", rle_claim(), "damaged (BMP: RLE data too short for " + claim + ")"});
    set.push_back({"claim_progressive.jpg", jpeg_claim(), "damaged (JPEG: file too short for " + claim + ")"});
    set.push_back({"many_scans.jpg", encode_grey_jpeg(64, 64, true, many_scans(9), true), "JPEG: more than 500 scans"});
    set.push_back({"long_scans.jpg", encode_grey_jpeg(2304, 2304, true, many_scans(2), true),
                   "JPEG: too many scans for the picture's size (more than 50 over 16 megapixels)"});
    for (const int scans : {1000, 2000, 5000}) {
        set.push_back({"repeated_" + std::to_string(scans) + "_scans.jpg", jpeg_repeated_scans(scans),
                       "damaged (JPEG: Inconsistent progression sequence for component 0 coefficient 1)"});
    }
    const std::string over_memory = "JPEG: too large to convert within 32 MB";
    set.push_back({"arithmetic_scans_4096x4096.jpg", arithmetic_jpeg(4096, false), over_memory});
    set.push_back({"arithmetic_progressive_4096x4096.jpg", arithmetic_jpeg(4096, true), over_memory});
    set.push_back({"progressive_" + std::to_string(wide) + "x" + std::to_string(high) + ".jpg",
                   encode_grey_jpeg(wide, high, true, {}, true), over_memory});
    set.push_back({"rle_end_then_padding_8192x8192.bmp", rle_end_then_padding(8192, 8192, 480 << 10),
                   "BMP: too large to convert within 32 MB"});
    set.push_back({"interlaced_8192x8192.png", black_adam7_png(8192, 8192), "PNG: too large to convert within 32 MB"});
    const std::string gif_over_memory = "GIF: too large to convert within 32 MB";
    set.push_back({"screen_then_junk.gif", gif_screen_then_junk(wide, high, 7 << 10), gif_over_memory});
    const std::string frames_limit = "GIF: more than " + std::to_string(qvk::decode::max_animation_frames) + " frames";
    set.push_back({"frames_2000.gif", gif_of_frames(2000, 100, 160), frames_limit});
    set.push_back({"frames_16000.gif", gif_of_frames(16000, 64, 64), frames_limit});
    set.push_back({"cut_with_end.jpg", jpeg_cut_with_end(),
                   "damaged (JPEG: Corrupt JPEG data: premature end of data segment)"});
    set.push_back({"rle_cut_at_pair.bmp", rle_cut_at_pair(), "damaged (BMP: RLE data cut short)"});
    set.push_back({"index_past_plte.png", png_index_past_palette(), "damaged (PNG: palette index 5 past the end of PLTE)"});
    set.push_back({"arithmetic_cut_with_end.jpg", jpeg_arithmetic_cut_with_end(),
                   "damaged (JPEG: scan 1 cut short after 5 of 8 rows of blocks)"});
    return set;
}

Bytes gif_frames(int frames, int width, int height)
{
    return gif_of_frames(frames, width, height);
}

Bytes black_interlaced_png(int width, int height)
{
    return black_adam7_png(width, height);
}

Bytes screen_gif(int width, int height)
{
    return gif_claim(true, width, height);
}

std::vector<Picture> large_pictures()
{
    return {
        {"black_16384x4096.png", black_png(wide, high), ""},
        {"flat_progressive_4096x2048.jpg", encode_grey_jpeg(4096, 2048, true, {}, true), ""},
        {"screen_2048x2048.gif", gif_claim(true, 2048, 2048), ""},
        {"rle_2048x2048.bmp", small_rle_bmp(2048, 2048), ""},
        {"frames_" + std::to_string(qvk::decode::max_animation_frames) + ".gif",
         gif_of_frames(qvk::decode::max_animation_frames, 100, 160), ""},
    };
}

}  // namespace qvk::hostile
