// SPDX-License-Identifier: MIT
// The files made from the levels: the 4-bit bitmap (read back, and through
// qvkconv), the C header (compiled by cc), the preview's pixels and their PNG
// (read by libpng).
#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "decode/bmp_reader.h"
#include "tooling/png_writer.h"
#include "qvk/prep.hpp"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qvk::prep::LevelImage;
using qvk::test::Bytes;

// Encodes level pictures as a bitmap, a C header and a preview, and checks each by reading it back
// with something other than its encoder. Most inputs come from random_levels, which fills a
// picture with levels 0 to 4 from a given seed, so the same arguments give the same picture again.
// Sizes are chosen around the places where a format pads or breaks its rows. Tests that need
// another program write into a temporary folder, run it there and compare its output byte for
// byte.
LevelImage random_levels(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    LevelImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) image.levels.push_back(static_cast<std::uint8_t>(random() % 5));
    return image;
}

// Puts four bytes together with the lowest first, as BMP stores its numbers: the pixel offset 118
// is 76 00 00 00 in hex. Nothing checks the range, so at + 3 must lie inside b.
std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

// A row of 4-bit pixels is padded to 32 bits, which is eight pixels. Widths 7, 8 and 9 fall just
// below, on and just above that border, with rows of 4, 4 and 8 bytes.
const std::vector<std::pair<int, int>> sizes = {{1, 1}, {2, 3}, {7, 5}, {8, 4}, {9, 1}, {100, 160}};

TEST(EncodeBitmap, ReadsBackAsItsLevelsByQvkconvsFormula)
{
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const LevelImage levels = random_levels(width, height, static_cast<unsigned>(width * 1000 + height));
        const Bytes bmp = qvk::prep::encode_bitmap(levels);
        // Rounds the bits of a row up to whole 32-bit words, then counts bytes. Width 9 has 36
        // bits; (36 + 31) / 32 is 2 words, so 8 bytes.
        const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 4 + 31) / 32 * 4;
        // 14 bytes of file header, 40 of info header and 16 palette entries of 4 bytes make 118,
        // and the rows follow directly.
        EXPECT_EQ(bmp.size(), 14u + 40 + 16 * 4 + stride * static_cast<std::uint32_t>(height));
        EXPECT_EQ(le32(bmp, qvk::fixture::file_size_at), bmp.size());
        EXPECT_EQ(le32(bmp, qvk::fixture::off_bits_at), 14u + 40 + 16 * 4);
        EXPECT_EQ(le32(bmp, qvk::fixture::info_size_at), 40u);
        EXPECT_EQ(le32(bmp, qvk::fixture::height_at), static_cast<std::uint32_t>(height));  // bottom-up
        EXPECT_EQ(bmp[qvk::fixture::bit_count_at], 4);
        EXPECT_EQ(le32(bmp, qvk::fixture::compression_at), 0u);
        EXPECT_EQ(le32(bmp, qvk::fixture::image_size_at), stride * static_cast<std::uint32_t>(height));
        EXPECT_EQ(le32(bmp, qvk::fixture::clr_used_at), 16u);

        const qvk::Result<qvk::decode::Decoded> read = qvk::decode::read_bmp(bmp);
        ASSERT_TRUE(read.ok()) << read.message();
        ASSERT_EQ(read->image.width, width);
        ASSERT_EQ(read->image.height, height);
        for (std::size_t i = 0; i < levels.levels.size(); ++i) {
            const std::uint8_t* p = &read->image.pixels[i * 4];
            // The decoded pixels are red, green, blue, alpha, while grey_level takes blue first;
            // hence the falling indices.
            ASSERT_EQ(qvk::grey_level(p[2], p[1], p[0]), levels.levels[i]) << "pixel " << i;
        }
    }
}

TEST(EncodeBitmap, PaletteHoldsTheFiveLevelsThenBlack)
{
    const Bytes bmp = qvk::prep::encode_bitmap(random_levels(3, 3, 1));
    constexpr std::size_t palette_at = 14 + 40;
    for (int entry = 0; entry < 16; ++entry) {
        SCOPED_TRACE("entry " + std::to_string(entry));
        // A palette entry is blue, green, red and a reserved byte that has to be 0.
        const std::uint8_t* p = &bmp[palette_at + static_cast<std::size_t>(entry) * 4];
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        EXPECT_EQ(p[3], 0);
        EXPECT_EQ(qvk::grey_level(p[0], p[1], p[2]), entry < 5 ? entry : 0);
        // Level 0 alone wouldn't prove black: by 2B + 4G + R a grey up to 51 sums to at most 357
        // and still falls in it. So the byte itself is checked for the unused entries.
        if (entry >= 5) {
            EXPECT_EQ(p[0], 0);
        }
    }
}

#ifdef QVKCONV_PATH
// qvkconv of the bitmap gives what it gives for the same picture in the
// fixture builder's grey ramp: the levels went through unchanged.
TEST(EncodeBitmap, QvkconvConvertsItAsTheLevelsSay)
{
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{7, 5}, {100, 160}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const LevelImage levels = random_levels(width, height, 7);
        qvk::fixture::BmpLayout reference;
        reference.width = width;
        reference.height = height;
        reference.bit_count = 4;
        reference.palette = qvk::fixture::grey_ramp_palette();
        // Both bitmaps hold the same level numbers as palette indices, so any difference in the
        // output comes from the palettes or from how the file was laid out.
        reference.pixels = levels.levels;
        qvk::test::TempDir folder;
        qvk::test::write_file(folder / "OURS.BMP", qvk::prep::encode_bitmap(levels));
        qvk::test::write_file(folder / "REF.BMP", qvk::fixture::build_bmp(reference));
        for (const char* name : {"OURS.BMP", "REF.BMP"}) {
            // The names are relative, so the program has to run inside the folder; the .QVK files
            // are then read from there under the same base names.
            const qvk::test::RunResult result = qvk::test::run_program(QVKCONV_PATH, {name}, folder.path());
            ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
        }
        EXPECT_EQ(qvk::test::read_file(folder / "OURS.QVK"), qvk::test::read_file(folder / "REF.QVK"));
    }
}
#endif

TEST(CIdentifier, FromTheFileName)
{
    // The directory goes first, with either slash, and then the last extension, but a dot at the
    // very start isn't one: .png becomes _png. Other characters turn into underscores byte by
    // byte, so the two UTF-8 bytes of an accented letter give two. A leading digit gets an
    // underscore in front, a C keyword one behind, and an empty name is a single underscore.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"sprite.png", "sprite"},
        {"art/Hero Walk-1.png", "Hero_Walk_1"},
        {"C:\\pics\\logo.bmp", "logo"},
        {"a.b.c", "a_b"},
        {"9lives.jpg", "_9lives"},
        {"", "_"},
        {"dir/", "_"},
        {".png", "_png"},
        {"caf\xC3\xA9.gif", "caf__"},
        {"int.png", "int_"},
        {"noext", "noext"},
    };
    for (const auto& [file, name] : cases) EXPECT_EQ(qvk::prep::c_identifier(file), name) << file;
}

std::string find_cc()
{
    // The first path that exists wins, and PATH isn't searched. An empty string means that there
    // is no compiler, and the test that asked is skipped.
    for (const char* candidate : {"/usr/bin/cc", "/usr/local/bin/cc", "/bin/cc"}) {
        if (fs::exists(candidate)) return candidate;
    }
    return {};
}

TEST(EncodeCHeader, ShapeOfTheText)
{
    // Fifteen bytes fill one line of twelve and leave three for a second, so the text shows both
    // the line break and the end without a trailing comma.
    const Bytes packed = {'Q', 'V', 'K', 1, 0x81, 0x00, 0x00, 0x05, 0x12, 0xAB, 0xFF, 0x10, 0x20, 0x7F, 0x00};
    const std::string header = qvk::prep::encode_c_header("sprite", 2, 4, packed);
    EXPECT_NE(header.find("#ifndef sprite_QVK_H\n#define sprite_QVK_H\n"), std::string::npos);
    EXPECT_NE(header.find("#define sprite_WIDTH 2\n#define sprite_HEIGHT 4\n#define sprite_SIZE 15\n"),
              std::string::npos);
    EXPECT_NE(header.find("static const unsigned char sprite[sprite_SIZE] = {\n"
                          "    0x51, 0x56, 0x4b, 0x01, 0x81, 0x00, 0x00, 0x05, 0x12, 0xab, 0xff, 0x10,\n"
                          "    0x20, 0x7f, 0x00\n};\n"),
              std::string::npos);
    EXPECT_EQ(header.substr(0, 3), "/* ");
    EXPECT_TRUE(header.ends_with("\n#endif /* sprite_QVK_H */\n"));
}

TEST(EncodeCHeader, CompilesWarningFreeAndHoldsTheBytes)
{
    const std::string cc = find_cc();
    if (cc.empty()) GTEST_SKIP() << "no C compiler";
    // One byte, a full line of twelve, one more than that, and many lines.
    for (const std::size_t size : {std::size_t{1}, std::size_t{12}, std::size_t{13}, std::size_t{1000}}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        Bytes packed(size);
        // As 37 is odd, any 256 bytes in a row are all different, so the 1000-byte case holds
        // every byte value, zero and newline included.
        for (std::size_t i = 0; i < size; ++i) packed[i] = static_cast<std::uint8_t>(i * 37 + 11);
        qvk::test::TempDir folder;
        const std::string header = qvk::prep::encode_c_header("pic_1", 100, 160, packed);
        qvk::test::write_file(folder / "pic_1.h", Bytes(header.begin(), header.end()));
        // Included twice and unused: the guard holds and nothing warns.
        const std::string unused = "#include \"pic_1.h\"\n#include \"pic_1.h\"\nint unused_file(void) { return 0; }\n";
        qvk::test::write_file(folder / "unused.c", Bytes(unused.begin(), unused.end()));
        // The program checks the three macros and the array's size itself and returns 1 on a
        // mismatch; otherwise it writes the raw array to stdout, to be compared with the bytes
        // that went in.
        const std::string program =
            "#include <stdio.h>\n#include \"pic_1.h\"\n"
            "int main(void) {\n"
            "    unsigned long i;\n"
            "    if (sizeof pic_1 != pic_1_SIZE || pic_1_WIDTH != 100 || pic_1_HEIGHT != 160) return 1;\n"
            "    for (i = 0; i < pic_1_SIZE; ++i) fputc(pic_1[i], stdout);\n"
            "    return 0;\n}\n";
        qvk::test::write_file(folder / "main.c", Bytes(program.begin(), program.end()));
        for (const char* flags : {"-std=c99", "-std=c11"}) {
            const qvk::test::RunResult compiled =
                qvk::test::run_program(cc, {flags, "-pedantic", "-Wall", "-Wextra", "-Werror", "-c", "unused.c"}, folder.path());
            EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
        }
        const qvk::test::RunResult built =
            qvk::test::run_program(cc, {"-Wall", "-Wextra", "-Werror", "-o", "show", "main.c"}, folder.path());
        ASSERT_EQ(built.exit_code, 0) << built.err;
        const qvk::test::RunResult shown = qvk::test::run_program((folder / "show").string(), {}, folder.path());
        ASSERT_EQ(shown.exit_code, 0);
        EXPECT_EQ(Bytes(shown.out.begin(), shown.out.end()), packed);
    }
}

// The preview read back by libpng as 8-bit grey.
struct GreyPng {
    // Stays false until the pixels have been read completely, so an early return already reports
    // failure.
    bool ok = false;
    int width = 0;
    int height = 0;
    Bytes pixels;
    std::string message;
};

GreyPng read_grey_png(const Bytes& file)
{
    GreyPng out;
    png_image image{};
    // libpng's simplified interface refuses an image whose version isn't set, and expects the
    // other fields to be zero at the start.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        out.message = image.message;
        return out;
    }
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLOR, 0u);  // written as grey
    // After the header is read, format describes the file, so the colour check has to come before
    // this line. From here on it is the wanted output, one byte a pixel, and PNG_IMAGE_SIZE below
    // is computed from it.
    image.format = PNG_FORMAT_GRAY;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
    out.message = image.message;
    png_image_free(&image);
    return out;
}

Bytes enlarged(const LevelImage& levels, const qvk::prep::Greys& greys, int scale)
{
    Bytes pixels;
    for (int y = 0; y < levels.height * scale; ++y) {
        for (int x = 0; x < levels.width * scale; ++x) {
            // Works out each pixel on its own by dividing back to its source: at scale 3, x 4 and
            // 5 both come from column 1. This is slow but shares no code with preview_pixels.
            pixels.push_back(greys[levels.levels[static_cast<std::size_t>((y / scale) * levels.width + x / scale)]]);
        }
    }
    return pixels;
}

// The core's pixels and the one PNG writer's file of them (read back by libpng).
TEST(EncodePreviewPng, LibpngReadsTheGreysEnlarged)
{
    const qvk::prep::Greys odd_greys = {10, 20, 99, 200, 201};
    LevelImage flat{40, 3, Bytes(120, 2)};
    LevelImage stripes{300, 2, {}};  // rows longer than a deflate match (258)
    // The first 300 levels are 0 and the next 300 are 4, so each row is a single run.
    for (int i = 0; i < 600; ++i) stripes.levels.push_back(static_cast<std::uint8_t>(i / 300 * 4));
    struct Case {
        const char* name;
        LevelImage levels;
        qvk::prep::Greys greys;
        int scale;
    };
    const std::vector<Case> cases = {
        {"1 x 1", random_levels(1, 1, 3), qvk::prep::default_greys, 1},
        {"7 x 5", random_levels(7, 5, 4), qvk::prep::default_greys, 1},
        {"7 x 5 at 3", random_levels(7, 5, 4), qvk::prep::default_greys, 3},
        {"100 x 160 at 3, other greys", random_levels(100, 160, 5), odd_greys, 3},
        {"flat at 16", flat, qvk::prep::default_greys, 16},
        {"long runs", stripes, odd_greys, 1},
        {"100 x 160 at 16", random_levels(100, 160, 6), qvk::prep::default_greys, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvk::prep::GreyImage pixels = qvk::prep::preview_pixels(c.levels, c.greys, c.scale);
        EXPECT_EQ(pixels.width, c.levels.width * c.scale);
        EXPECT_EQ(pixels.height, c.levels.height * c.scale);
        // The pixels are first proved against the plain enlargement, and only then does the PNG
        // have to match them, so a failure tells which of the two stages went wrong.
        EXPECT_EQ(pixels.pixels, enlarged(c.levels, c.greys, c.scale));
        const auto png = qvk::tooling::encode_preview_png(c.levels, c.greys, c.scale);
        ASSERT_TRUE(png) << png.message();
        const GreyPng read = read_grey_png(*png);
        ASSERT_TRUE(read.ok) << read.message;
        EXPECT_EQ(read.width, pixels.width);
        EXPECT_EQ(read.height, pixels.height);
        EXPECT_EQ(read.pixels, pixels.pixels);
        // Encoding again has to give the same file byte for byte.
        EXPECT_EQ(*qvk::tooling::encode_preview_png(c.levels, c.greys, c.scale), *png);
    }
}

TEST(EncodePreviewPng, ScreenAtSixteenTimesStaysSmall)
{
    // 1600 x 2560, 4 MB of pixels: every row but one in 16 repeats the one above.
    const auto png = qvk::tooling::encode_preview_png(random_levels(100, 160, 9), qvk::prep::default_greys, 16);
    ASSERT_TRUE(png) << png.message();
    // The limit is 4,096,000 / 20 = 204,800 bytes, which is only reached if the repeated rows cost
    // almost nothing.
    EXPECT_LT(png->size(), 1600u * 2560 / 20);
}

TEST(EncodePreviewPng, ScaleOutsideOneToSixteenIsClamped)
{
    const LevelImage levels = random_levels(3, 2, 8);
    const auto pixels = [&](int scale) { return qvk::prep::preview_pixels(levels, qvk::prep::default_greys, scale).pixels; };
    EXPECT_EQ(pixels(0), pixels(1));
    EXPECT_EQ(pixels(-3), pixels(1));
    // At 16 the 3 x 2 picture has 48 x 32 = 1536 pixels; an unclamped 40 would give 9600, so the
    // lengths alone would differ.
    EXPECT_EQ(pixels(40), pixels(16));
    EXPECT_EQ(*qvk::tooling::encode_preview_png(levels, qvk::prep::default_greys, 40),
              *qvk::tooling::encode_preview_png(levels, qvk::prep::default_greys, 16));
}

// A level above the lightest (no file of the format holds one) is shown as the lightest.
TEST(EncodePreviewPng, LevelsAboveFourShowAsFour)
{
    const LevelImage levels{3, 1, {4, 5, 255}};
    // Greys has five entries, so 5 and 255 must be brought down to 4 before they are used as an
    // index; all three pixels then show 255.
    EXPECT_EQ(qvk::prep::preview_pixels(levels, qvk::prep::default_greys, 1).pixels, (Bytes{255, 255, 255}));
}

}  // namespace
