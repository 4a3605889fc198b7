// SPDX-License-Identifier: MIT
// The files made from the levels: bitmap, C header, and the preview's
// pixels (which src/tooling/png_writer.cpp writes as a PNG).
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "qvk/prep.hpp"

namespace qvk::prep {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes go out by shifting, low byte first, so the file is the same whatever the machine's own
// byte order. Bits above the low 16 are dropped without notice: 2835 is 0x0B13 and is written as
// 13 0B.
void put_le16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The low half goes first, which together with put_le16 makes all four bytes little-endian: 118
// becomes 76 00 00 00.
void put_le32(Bytes& out, std::uint32_t value)
{
    put_le16(out, value & 0xFFFF);
    put_le16(out, value >> 16);
}

// Bitmap ----------------------------------------------------------------------

constexpr std::uint32_t bitmap_headers_size = 14 + 40;
constexpr std::uint32_t bitmap_palette_entries = 16;  // all that 4 bits address, as qvkconv reads them
// 72 dots an inch over 0.0254 metres an inch is 2834.6, rounded up.
constexpr std::uint32_t pixels_per_metre_72_dpi = 2835;
// qvkconv's (2B + 4G + R) / 7 * 5 / 256 gives a grey g the level g * 5 / 256:
// these are 0, 1, 2, 3 and 4 exactly.
constexpr std::array<std::uint8_t, level_count> bitmap_greys = {0, 64, 128, 192, 255};
// Ties the palette to grey_level at compile time. If either changes alone, the build stops, rather
// than bitmaps reading back with shifted levels. For example 64 * 5 / 256 is 1.25, so level 1, and
// 255 * 5 / 256 is 4.98, so level 4.
static_assert(qvk::grey_level(64, 64, 64) == 1 && qvk::grey_level(128, 128, 128) == 2 &&
              qvk::grey_level(192, 192, 192) == 3 && qvk::grey_level(255, 255, 255) == 4 && qvk::grey_level(0, 0, 0) == 0);

// C header ----------------------------------------------------------------------

constexpr int header_bytes_per_line = 12;

// Plain ASCII ranges, so the answer does not depend on the locale, and a char with a negative
// value (a byte of a UTF-8 sequence where char is signed) is simply refused.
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

// image.levels must hold at least width x height entries, row by row from the top. Entries after
// those, such as rows of padding, are not read.
std::vector<std::uint8_t> encode_bitmap(const LevelImage& image)
{
    // A negative size counts as 0, since the cast alone would turn it into a huge unsigned number.
    // With nothing to draw, the result is still the 54 bytes of headers and the 64 of palette.
    const auto width = static_cast<std::uint32_t>(std::max(image.width, 0));
    const auto height = static_cast<std::uint32_t>(std::max(image.height, 0));
    // Four bits a pixel, rounded up to whole 32-bit words as the format asks of each row. A width
    // of 9 needs 36 bits: (36 + 31) / 32 is 2 words, so 8 bytes.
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
    // All 16 entries are written although only the first five have a grey; the rest are black.
    // Writing fewer would put the pixels before the offset given in the header.
    for (std::uint32_t i = 0; i < bitmap_palette_entries; ++i) {
        const std::uint8_t grey = i < bitmap_greys.size() ? bitmap_greys[i] : 0;
        out.insert(out.end(), {grey, grey, grey, 0});
    }
    // The test comes before the decrement, so the unsigned counter runs from height - 1 down to 0
    // and stops there without wrapping; a height of 0 skips the loop.
    for (std::uint32_t row = height; row-- > 0;) {
        const std::size_t start = out.size();
        // The row starts as zeros because the pixels are only ORed in below, and the padding at
        // its end stays 0.
        out.resize(start + stride, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            // A level above 4 is drawn as 4, which keeps it inside its half byte and on a palette
            // entry that has a grey.
            const std::uint8_t level = std::min<std::uint8_t>(image.levels[std::size_t{row} * width + x], level_count - 1);
            // The left pixel of each pair takes the high half of the byte: levels 3 and 1 side by
            // side give 0x31.
            out[start + x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? level << 4 : level);
        }
    }
    return out;
}

// Turns a path into a name that C accepts: "art/2-up.cat.png" loses its folder and last extension,
// becomes "2_up_cat" and then "_2_up_cat". Different files can end with the same name, as
// "a-b.png" and "a_b.png" do.
std::string c_identifier(std::string_view file_name)
{
    const std::size_t slash = file_name.find_last_of("/\\");
    if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
    const std::size_t dot = file_name.rfind('.');
    // A dot in first place starts the name rather than an extension, so ".png" becomes "_png" and
    // not an empty name.
    if (dot != std::string_view::npos && dot > 0) file_name = file_name.substr(0, dot);
    std::string name;
    for (const char c : file_name) name += identifier_char(c) ? c : '_';
    // This runs after the replacement, so an empty name becomes "_" and a leading digit is no
    // longer first.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name.insert(name.begin(), '_');
    // The match is exact and sensitive to case: "int.png" gives "int_", while "Int.png" stays
    // "Int".
    if (std::find(c_keywords.begin(), c_keywords.end(), name) != c_keywords.end()) name += '_';
    return name;
}

namespace {

// A header included but not used must not warn.
constexpr std::string_view unused_attribute = "#if defined(__GNUC__)\n__attribute__((unused))\n#endif\n";

// Twelve bytes a line, with a comma after each byte but the last. With 13 bytes the twelfth ends
// its line with ",\n" and the thirteenth stands alone on the next, without a comma. No bytes give
// an empty string.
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

// Writes one array for each frame, then tables of pointers, sizes and delays that share the
// frame's index. The name goes into the text as it is, so it must already be an identifier, such
// as c_identifier returns, and there must be at least one frame for the tables to have a length
// that C allows.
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
    // The frames' arrays come before the pointer table because C needs a name declared before it
    // is used.
    for (std::size_t i = 0; i < packed.size(); ++i) {
        out += std::string(unused_attribute) + "static const unsigned char " + id + "_frame_" + std::to_string(i) + "[" +
               std::to_string(packed[i].size()) + "] = {\n" + hex_lines(packed[i]) + "};\n\n";
    }
    out += std::string(unused_attribute) + "static const unsigned char* const " + id + "_frames[" + count + "] = {\n";
    for (std::size_t i = 0; i < packed.size(); ++i) out += "    " + id + "_frame_" + std::to_string(i) + ",\n";
    out += "};\n\n" + std::string(unused_attribute) + "static const unsigned int " + id + "_frame_sizes[" + count + "] = {";
    for (std::size_t i = 0; i < packed.size(); ++i) out += (i == 0 ? "" : ", ") + std::to_string(packed[i].size());
    out += "};\n\n" + std::string(unused_attribute) + "static const unsigned int " + id + "_frame_delays_ms[" + count + "] = {";
    // A frame without a delay of its own gets 0: three frames with delays 100 and 80 give 100, 80,
    // 0. Delays beyond the last frame are ignored.
    for (std::size_t i = 0; i < packed.size(); ++i) out += (i == 0 ? "" : ", ") + std::to_string(i < delays_ms.size() ? delays_ms[i] : 0);
    out += "};\n\n#endif /* " + guard + " */\n";
    return out;
}

// Sets the frames side by side, aligned at the top. The first pass finds the size of the sheet,
// the second copies the rows.
LevelImage frame_sheet(std::span<const LevelImage> frames, int gap_level)
{
    LevelImage sheet;
    for (const LevelImage& frame : frames) {
        // The gap is added only once the sheet has some width, so it stands between frames and not
        // before the first: widths 10 and 20 give 30 + frame_gap.
        sheet.width += frame.width + (sheet.width == 0 ? 0 : frame_gap);
        sheet.height = std::max(sheet.height, frame.height);
    }
    // The whole sheet starts at gap_level, so the gaps and the space under shorter frames need no
    // drawing of their own.
    sheet.levels.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height),
                        static_cast<std::uint8_t>(gap_level));
    int left = 0;
    for (const LevelImage& frame : frames) {
        for (int y = 0; y < frame.height; ++y) {
            std::copy_n(frame.levels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width, frame.width,
                        sheet.levels.begin() + static_cast<std::ptrdiff_t>(y) * sheet.width + left);
        }
        // After the last frame this points past the sheet's right edge, but nothing is copied
        // there.
        left += frame.width + frame_gap;
    }
    return sheet;
}

// The array's length is the _SIZE macro, taken from the same span that hex_lines prints, so the
// two agree. As in encode_frames_c_header, the name must already be an identifier. The format's
// description is part of the output and has to change along with the packed format.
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
    out += std::string(unused_attribute) + "static const unsigned char " + id + "[" + id + "_SIZE] = {\n";
    out += hex_lines(packed);
    out += "};\n\n#endif /* " + guard + " */\n";
    return out;
}

// Enlarges by repeating: each level becomes a square of s x s equal pixels, with the scale first
// clamped to its limits. At scale 3 a row of two levels is read at 0, 0, 0, 1, 1, 1.
GreyImage preview_pixels(const LevelImage& image, const Greys& greys, int scale)
{
    const auto s = static_cast<std::size_t>(std::clamp(scale, min_preview_scale, max_preview_scale));
    const auto width = static_cast<std::size_t>(std::max(image.width, 0));
    const auto height = static_cast<std::size_t>(std::max(image.height, 0));
    GreyImage preview{static_cast<int>(width * s), static_cast<int>(height * s), {}};
    preview.pixels.resize(width * s * height * s);
    std::uint8_t* out = preview.pixels.data();
    for (std::size_t y = 0; y < height * s; ++y) {
        // The order of the operators matters: y / s drops its remainder before the multiplication,
        // which gives the start of a row. With y 5, s 2 and width 10 that is row 2, offset 20.
        const std::uint8_t* levels = image.levels.data() + y / s * width;
        // The limit keeps a level above 4 from indexing past the greys.
        for (std::size_t x = 0; x < width * s; ++x) *out++ = greys[std::min<std::size_t>(levels[x / s], level_count - 1)];
    }
    return preview;
}

// Gives text such as "#ff0000=1,#00ff00=3", in the mapping's order, and an empty string for an
// empty mapping. The mask keeps the colour at six hex digits, so an entry with a one-digit level
// takes 10 characters and the terminator.
std::string map_text(std::span<const FixedColour> mapping)
{
    std::string text;
    for (const FixedColour& colour : mapping) {
        char entry[16];  // ",#rrggbb=L" and its end
        std::snprintf(entry, sizeof entry, "%s#%06x=%d", text.empty() ? "" : ",", static_cast<unsigned>(colour.rgb & 0xFFFFFFu),
                      colour.level);
        text += entry;
    }
    return text;
}

}  // namespace qvk::prep
