// SPDX-License-Identifier: MIT
// The files made from the levels: bitmap, C header, preview PNG. The PNG is
// written here rather than by libpng so that the program and the web page
// give the same bytes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "qvk/prep.hpp"

namespace qvk::prep {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The casts in these writers keep the low 8 bits, so the shifts alone pick the byte. 0x1234 goes
// out as 0x34, 0x12, whatever the host's byte order.
void put_le16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_le32(Bytes& out, std::uint32_t value)
{
    put_le16(out, value & 0xFFFF);
    put_le16(out, value >> 16);
}

// PNG lengths, sizes and check sums, and the Adler-32 that ends a zlib stream, are big-endian,
// unlike the bitmap's fields. 0x01020304 goes out as 01 02 03 04.
void put_be32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Bitmap ----------------------------------------------------------------------

constexpr std::uint32_t bitmap_headers_size = 14 + 40;
constexpr std::uint32_t bitmap_palette_entries = 16;  // all that 4 bits address, as qvkconv reads them
constexpr std::uint32_t pixels_per_metre_72_dpi = 2835;
// qvkconv's (2B + 4G + R) / 7 * 5 / 256 gives a grey g the level g * 5 / 256:
// these are 0, 1, 2, 3 and 4 exactly.
constexpr std::array<std::uint8_t, level_count> bitmap_greys = {0, 64, 128, 192, 255};
// Stops the build if classic_level no longer reads the palette greys back as their own levels. The
// numbers are repeated by hand from bitmap_greys, so change both together.
static_assert(classic_level(64, 64, 64) == 1 && classic_level(128, 128, 128) == 2 &&
              classic_level(192, 192, 192) == 3 && classic_level(255, 255, 255) == 4 && classic_level(0, 0, 0) == 0);

// PNG ---------------------------------------------------------------------------

constexpr std::array<std::uint8_t, 8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int min_scale = 1;
constexpr int max_scale = 16;

// Entry n is the CRC of the single byte n, worked out bit by bit at compile time with the
// polynomial in reflected form. For n = 128 seven plain shifts bring the 1 bit to the bottom and
// the eighth step applies the polynomial, so the entry is 0xEDB88320.
constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// PNG's CRC-32: the register starts as all ones and is inverted at the end, so leading zero bytes
// also change the result. No bytes at all give 0.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = crc_table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Two running sums: a is 1 plus the bytes, b is the sum of the values a takes. One byte 0x61 gives
// a = 98 and b = 98, so 0x00620062; empty data gives 1.
std::uint32_t adler32(const Bytes& data)
{
    constexpr std::uint32_t modulus = 65521;
    constexpr std::size_t chunk = 5552;  // the most bytes before the sums can overflow 32 bits
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    // The costly modulo is put off to the end of a chunk. Both sums start a chunk below 65521,
    // which the limit of 5552 bytes relies on; a larger chunk could wrap b and spoil the check
    // sum.
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        const std::size_t end = std::min(data.size(), at + chunk);
        for (std::size_t i = at; i < end; ++i) {
            a += data[i];
            b += a;
        }
        a %= modulus;
        b %= modulus;
    }
    return b << 16 | a;
}

// Appends length, type, data and CRC. The reference to an array of 5 makes the compiler insist on
// a four-letter literal, whose closing null is left out by type + 4. Empty data is fine, as for
// IEND: the length is 0 and the CRC covers the type alone.
void put_chunk(Bytes& png, const char (&type)[5], const Bytes& data)
{
    put_be32(png, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers the type and the data but not the
    // length.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put_be32(png, crc32(png.data() + start, png.size() - start));
}

// Deflate bits, least significant first.
class BitWriter {
public:
    // Puts the value above the bits still waiting and sends out whole bytes from the bottom. The
    // value must have no bits set above count, since they would be mixed into whatever is written
    // next.
    void bits(std::uint32_t value, int count)
    {
        buffer_ |= static_cast<std::uint64_t>(value) << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(buffer_));
            buffer_ >>= 8;
            filled_ -= 8;
        }
    }
    // Huffman codes go most significant bit first.
    void code(std::uint32_t code, int length)
    {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
        bits(reversed, length);
    }
    // Fills the last byte up with zero bits and hands over the buffer by moving it, so the writer
    // is spent afterwards: call this once, last.
    Bytes finish()
    {
        if (filled_ > 0) out_.push_back(static_cast<std::uint8_t>(buffer_));
        return std::move(out_);
    }

private:
    Bytes out_;
    // Fewer than 8 bits wait here between calls. The longest field written is 13 bits, so at most
    // 20 are held at once.
    std::uint64_t buffer_ = 0;
    int filled_ = 0;
};

// The fixed Huffman code of a literal/length symbol (0..287).
void put_symbol(BitWriter& out, unsigned symbol)
{
    // Four ranges with code lengths 8, 9, 7 and 8, each counting up from its own first code.
    // Literal 0 is 0x30 and literal 255 is 0x1FF in 9 bits; the end of block, 256, is seven zero
    // bits; symbol 285, the longest match, is 0xC5.
    if (symbol < 144) out.code(0x30 + symbol, 8);
    else if (symbol < 256) out.code(0x190 + symbol - 144, 9);
    else if (symbol < 280) out.code(symbol - 256, 7);
    else out.code(0xC0 + symbol - 280, 8);
}

constexpr int min_match = 3;
constexpr int max_match = 258;
constexpr std::size_t max_distance = 32768;
// The shortest length of each length symbol from 257 up; length_extra says how many bits then add
// to it. The last entry gives 258 a symbol of its own without extra bits, although 227 + 31 would
// reach it too. The tables are read by the same index and must stay in step.
constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The same scheme for distances: the first distance of each code, with the count of added bits in
// distance_extra. The last code starts at 24577 and its 13 bits reach 32768, which is
// max_distance.
constexpr std::array<std::uint16_t, 30> distance_base = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                         33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                         1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> distance_extra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Needs length 3 to 258 and distance 1 to 32768: the searches run down from the last entry and
// stop at the first base that is not too large, so a smaller value would run off the front of the
// table. Length 100 finds base 99 at index 22, giving symbol 279 and the value 1 in 4 extra bits.
void put_match(BitWriter& out, int length, std::size_t distance)
{
    std::size_t code = length_base.size() - 1;
    while (length_base[code] > length) --code;
    put_symbol(out, static_cast<unsigned>(257 + code));
    out.bits(static_cast<std::uint32_t>(length - length_base[code]), length_extra[code]);
    code = distance_base.size() - 1;
    while (distance_base[code] > distance) --code;
    // Distance codes are plain 5-bit numbers, but still Huffman codes, so they go through code()
    // while the extra bits go through bits(). Distance 101 finds base 97 at index 13: code 13,
    // then 4 in 5 bits.
    out.code(static_cast<std::uint32_t>(code), 5);
    out.bits(static_cast<std::uint32_t>(distance - distance_base[code]), distance_extra[code]);
}

// Counts how many bytes from at on equal those a distance back, stopping at 258 or the end of the
// data. The caller keeps at below data.size().
int match_length(const Bytes& data, std::size_t at, std::size_t distance)
{
    // Nothing can be copied from before the start or from outside the window. A row distance
    // beyond 32768 therefore yields no row matches, and the runs alone compress the data.
    if (distance == 0 || distance > at || distance > max_distance) return 0;
    const std::size_t limit = std::min<std::size_t>(max_match, data.size() - at);
    // The length may exceed the distance: the decoder copies byte by byte and reads what it has
    // just written. In five equal bytes, position 1 at distance 1 matches 4.
    std::size_t length = 0;
    while (length < limit && data[at + length] == data[at + length - distance]) ++length;
    return static_cast<int>(length);
}

// A zlib stream of one fixed-Huffman block. Matches are looked for at two
// distances only, 1 (runs along a row) and one row (a row repeated), which is
// what an enlarged picture of five greys is made of; greedy and without
// hashing, so that it is deterministic and needs no tables.
Bytes zlib_compress(const Bytes& data, std::size_t row_distance)
{
    BitWriter out;
    out.bits(0x78, 8);  // deflate, 32 KB window
    out.bits(0x01, 8);  // no dictionary, check bits making 0x7801 a multiple of 31
    out.bits(1, 1);     // the final block
    out.bits(1, 2);     // fixed Huffman codes
    std::size_t at = 0;
    // Each turn moves on by at least one byte, so the loop ends. 1000 equal bytes become one
    // literal, three matches of 258 and one of 225.
    while (at < data.size()) {
        const int run = match_length(data, at, 1);
        const int row = match_length(data, at, row_distance);
        const int best = std::max(run, row);
        // Deflate has no code for a match of 1 or 2 bytes, so these go out as literals.
        if (best >= min_match) {
            put_match(out, best, run >= row ? 1 : row_distance);  // distance 1 codes in fewer bits
            at += static_cast<std::size_t>(best);
        } else {
            put_symbol(out, data[at++]);
        }
    }
    // The end-of-block symbol is required even when there is no data; the decoder has no other
    // sign that the block is over.
    put_symbol(out, 256);
    Bytes stream = out.finish();
    // The sum is taken over the uncompressed data and must follow finish(), whose padding makes it
    // start on a byte boundary.
    put_be32(stream, adler32(data));
    return stream;
}

// C header ----------------------------------------------------------------------

constexpr int header_bytes_per_line = 12;

// The ranges are spelled out so that the answer does not depend on the locale. Bytes of a
// non-ASCII letter fail the test.
bool identifier_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Names a header cannot give its array.
constexpr std::array<std::string_view, 44> c_keywords = {
    "auto",     "break",    "case",     "char",     "const",    "continue", "default",   "do",
    "double",   "else",     "enum",     "extern",   "float",    "for",      "goto",      "if",
    "inline",   "int",      "long",     "register", "restrict", "return",   "short",     "signed",
    "sizeof",   "static",   "struct",   "switch",   "typedef",  "union",    "unsigned",  "void",
    "volatile", "while",    "_Alignas", "_Alignof", "_Atomic",  "_Bool",    "_Complex",  "_Generic",
    "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local"};

}  // namespace

// Writes file header, info header, palette and pixels in that order; the sizes are worked out
// first because the headers carry them. Negative sides count as 0. image.levels must hold width x
// height entries, top row first.
std::vector<std::uint8_t> encode_bitmap(const LevelImage& image)
{
    const auto width = static_cast<std::uint32_t>(std::max(image.width, 0));
    const auto height = static_cast<std::uint32_t>(std::max(image.height, 0));
    // Four bits a pixel, rounded up to whole 32-bit words as the format demands. Width 5 is 20
    // bits and takes 4 bytes; width 9 is 36 bits and takes 8.
    const std::uint32_t stride = (width * 4 + 31) / 32 * 4;
    const std::uint32_t pixels_at = bitmap_headers_size + 4 * bitmap_palette_entries;
    const std::uint32_t image_size = stride * height;

    Bytes out;
    out.reserve(pixels_at + image_size);
    out.push_back('B');
    out.push_back('M');
    put_le32(out, pixels_at + image_size);  // bfSize
    put_le32(out, 0);                       // bfReserved1, bfReserved2
    put_le32(out, pixels_at);               // bfOffBits
    put_le32(out, 40);                      // biSize
    put_le32(out, width);
    put_le32(out, height);                  // positive: bottom row first
    put_le16(out, 1);                       // biPlanes
    put_le16(out, 4);                       // biBitCount
    put_le32(out, 0);                       // biCompression: none
    put_le32(out, image_size);
    put_le32(out, pixels_per_metre_72_dpi);
    put_le32(out, pixels_per_metre_72_dpi);
    put_le32(out, bitmap_palette_entries);  // biClrUsed
    put_le32(out, 0);                       // biClrImportant: all
    // Palette entries are blue, green, red and a zero byte. Entries 5 to 15 have no level and are
    // black, but must be there because the pixel offset and biClrUsed count them.
    for (std::uint32_t i = 0; i < bitmap_palette_entries; ++i) {
        const std::uint8_t grey = i < bitmap_greys.size() ? bitmap_greys[i] : 0;
        out.insert(out.end(), {grey, grey, grey, 0});
    }
    for (std::uint32_t row = height; row-- > 0;) {
        const std::size_t start = out.size();
        // The zero fill matters: the pixels are ORed in below, and it also leaves the padding
        // bytes and an odd last half-byte at 0.
        out.resize(start + stride, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            // A level above 4 is written as 4, so that no pixel points at the unused palette
            // entries.
            const std::uint8_t level = std::min<std::uint8_t>(image.levels[std::size_t{row} * width + x], level_count - 1);
            // The left pixel of a pair takes the high half of the byte: levels 3 and 1 side by
            // side give 0x31.
            out[start + x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? level << 4 : level);
        }
    }
    return out;
}

// Drops the folder and the last extension, then repairs what C would refuse. "art/2 cats.v1.png"
// becomes "_2_cats_v1" and "int.png" becomes "int_". A letter of several UTF-8 bytes gives one
// underscore per byte.
std::string c_identifier(std::string_view file_name)
{
    const std::size_t slash = file_name.find_last_of("/\\");
    if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
    const std::size_t dot = file_name.rfind('.');
    // A dot in first place is not taken for an extension, so ".bmp" keeps its letters and ends as
    // "_bmp".
    if (dot != std::string_view::npos && dot > 0) file_name = file_name.substr(0, dot);
    std::string name;
    for (const char c : file_name) name += identifier_char(c) ? c : '_';
    // Also covers a name with nothing left in it, so the result has at least one character and
    // name[0] is read only when it exists.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name.insert(name.begin(), '_');
    if (std::find(c_keywords.begin(), c_keywords.end(), name) != c_keywords.end()) name += '_';
    return name;
}

namespace {

// A header included but not used must not warn.
constexpr std::string_view unused_attribute = "#if defined(__GNUC__)\n__attribute__((unused))\n#endif\n";

// Twelve bytes a line, with commas between bytes but none after the last. 13 bytes give a full
// line ending in a comma and a second line of one byte.
std::string hex_lines(std::span<const std::uint8_t> bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x", bytes[i]);
        if (i % header_bytes_per_line == 0) out += "    ";
        out += hex;
        if (i + 1 < bytes.size()) out += (i + 1) % header_bytes_per_line == 0 ? ",\n" : ", ";
    }
    if (!bytes.empty()) out += "\n";
    return out;
}

}  // namespace

// The name is pasted into the text as it stands and has to be a valid identifier already, as
// c_identifier makes it. The definitions are static, so several source files can include the
// header without clashing at link time.
std::string encode_frames_c_header(std::string_view name, int width, int height,
                                   std::span<const std::vector<std::uint8_t>> packed, std::span<const int> delays_ms)
{
    const std::string id(name);
    const std::string guard = id + "_QVK_H";
    const std::string count = std::to_string(packed.size());
    std::string out = "/* " + id + ": " + count + " frames of " + std::to_string(width) + " x " + std::to_string(height) +
                      " in five grey levels, each a packed image (.QVK),\n"
                      " * as the single-picture header describes it. */\n";
    out += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    out += "#define " + id + "_WIDTH " + std::to_string(width) + "\n";
    out += "#define " + id + "_HEIGHT " + std::to_string(height) + "\n\n";
    out += std::string(unused_attribute) + "static const unsigned int " + id + "_frame_count = " + count + ";\n\n";
    // The frame arrays come before the table of pointers, since C needs them declared before their
    // names are used there.
    for (std::size_t i = 0; i < packed.size(); ++i) {
        out += std::string(unused_attribute) + "static const unsigned char " + id + "_frame_" + std::to_string(i) + "[" +
               std::to_string(packed[i].size()) + "] = {\n" + hex_lines(packed[i]) + "};\n\n";
    }
    out += std::string(unused_attribute) + "static const unsigned char* const " + id + "_frames[" + count + "] = {\n";
    for (std::size_t i = 0; i < packed.size(); ++i) out += "    " + id + "_frame_" + std::to_string(i) + ",\n";
    out += "};\n\n" + std::string(unused_attribute) + "static const unsigned int " + id + "_frame_sizes[" + count + "] = {";
    for (std::size_t i = 0; i < packed.size(); ++i) out += (i == 0 ? "" : ", ") + std::to_string(packed[i].size());
    out += "};\n\n" + std::string(unused_attribute) + "static const unsigned int " + id + "_frame_delays_ms[" + count + "] = {";
    // There is one delay per frame whatever the caller passes: a missing one is written as 0 and
    // surplus ones are ignored.
    for (std::size_t i = 0; i < packed.size(); ++i) out += (i == 0 ? "" : ", ") + std::to_string(i < delays_ms.size() ? delays_ms[i] : 0);
    out += "};\n\n#endif /* " + guard + " */\n";
    return out;
}

// Sets the frames side by side, aligned at the top. The first pass finds the size and the second
// copies, so both must count the gaps alike: three frames 10 wide need 30 plus two gaps.
LevelImage frame_sheet(std::span<const LevelImage> frames, int gap_level)
{
    LevelImage sheet;
    for (const LevelImage& frame : frames) {
        sheet.width += frame.width + (sheet.width == 0 ? 0 : frame_gap);
        sheet.height = std::max(sheet.height, frame.height);
    }
    // Filled with the gap level first, so the gaps and the space below shorter frames need no
    // further work.
    sheet.levels.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height),
                        static_cast<std::uint8_t>(gap_level));
    int left = 0;
    for (const LevelImage& frame : frames) {
        for (int y = 0; y < frame.height; ++y) {
            std::copy_n(frame.levels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width, frame.width,
                        sheet.levels.begin() + static_cast<std::ptrdiff_t>(y) * sheet.width + left);
        }
        left += frame.width + frame_gap;
    }
    return sheet;
}

// As with the frames header, the name must already be a C identifier. The long comment in the text
// is the format description users of the header rely on, so it has to change whenever the packed
// format does.
std::string encode_c_header(std::string_view name, int width, int height, std::span<const std::uint8_t> packed)
{
    const std::string id(name);
    const std::string guard = id + "_QVK_H";
    std::string out;
    out += "/* " + id + ": a " + std::to_string(width) + " x " + std::to_string(height) +
           " picture in five grey levels, as a packed image (.QVK).\n"
           " *\n"
           " * Packed image: the magic \"QVK\" (3 bytes), the format byte 1, then\n"
           " * blocks, each opened by a code byte:\n"
           " *   0x00         the end marker; nothing follows it\n"
           " *   0x01..0x7F   n bytes follow, copied as they are\n"
           " *   0x80..0xFF   one byte follows, repeated (code - 125) times (3 to 130)\n"
           " * Unpacked, the blocks give the band image:\n"
           " *   byte 0  band count, height / 4 (a last partial band is not counted)\n"
           " *   byte 1  band length, 2 x width\n"
           " *   then (height + 3) / 4 bands of four rows, top first; per column, left\n"
           " *   first, two plane bytes with one 2-bit code per row (bits 7-6 the top row).\n"
           " *   Level (first plane, second plane): 0 darkest (11, 11), 1 (11, 10),\n"
           " *   2 (10, 01), 3 (01, 00), 4 lightest (00, 00).\n"
           " */\n";
    out += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    out += "#define " + id + "_WIDTH " + std::to_string(width) + "\n";
    out += "#define " + id + "_HEIGHT " + std::to_string(height) + "\n";
    out += "#define " + id + "_SIZE " + std::to_string(packed.size()) + "\n\n";
    // The array bound is the _SIZE macro written just above, so the two cannot disagree.
    out += std::string(unused_attribute) + "static const unsigned char " + id + "[" + id + "_SIZE] = {\n";
    out += hex_lines(packed);
    out += "};\n\n#endif /* " + guard + " */\n";
    return out;
}

// Enlarges by whole steps, repeating pixels and rows, then wraps the result as an 8-bit grey PNG.
// The scale is forced into 1 to 16 rather than refused.
std::vector<std::uint8_t> encode_preview_png(const LevelImage& image, const Greys& greys, int scale)
{
    scale = std::clamp(scale, min_scale, max_scale);
    const auto width = static_cast<std::size_t>(std::max(image.width, 0)) * static_cast<std::size_t>(scale);
    const auto height = static_cast<std::size_t>(std::max(image.height, 0)) * static_cast<std::size_t>(scale);
    const std::size_t stride = width + 1;  // the filter byte (0: none) and the row

    // The zero fill also sets the filter byte in front of each row, which the loop below skips by
    // starting one byte in.
    Bytes raw(stride * height, 0);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* levels = image.levels.data() + y / static_cast<std::size_t>(scale) * static_cast<std::size_t>(image.width);
        std::uint8_t* row = raw.data() + y * stride + 1;
        for (std::size_t x = 0; x < width; ++x) {
            // Dividing by the scale finds the source pixel: at scale 3, output columns 6 to 8 read
            // column 2. Levels above 4 use the last grey instead of reading past the table.
            row[x] = greys[std::min<std::size_t>(levels[x / static_cast<std::size_t>(scale)], level_count - 1)];
        }
    }

    Bytes png(png_signature.begin(), png_signature.end());
    Bytes header;
    put_be32(header, static_cast<std::uint32_t>(width));
    put_be32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, deflate, filters, not interlaced
    put_chunk(png, "IHDR", header);
    // The row distance is the stride including the filter byte, so that a repeated row lines up
    // with the one above it.
    put_chunk(png, "IDAT", zlib_compress(raw, stride));
    put_chunk(png, "IEND", {});
    return png;
}

// Joins the entries with commas in the order given, for example "#0000ff=1,#ffffff=4"; an empty
// mapping gives an empty text.
std::string map_text(std::span<const FixedColour> mapping)
{
    std::string text;
    for (const FixedColour& colour : mapping) {
        char entry[16];  // ",#rrggbb=L" and its end
        // The mask keeps the colour to six digits. With a one-digit level the longest entry is 10
        // characters and its null, which fits the 16 bytes.
        std::snprintf(entry, sizeof entry, "%s#%06x=%d", text.empty() ? "" : ",", static_cast<unsigned>(colour.rgb & 0xFFFFFFu),
                      colour.level);
        text += entry;
    }
    return text;
}

}  // namespace qvk::prep
