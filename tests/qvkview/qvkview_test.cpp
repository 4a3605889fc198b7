// SPDX-License-Identifier: MIT
// qvkview run the way a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "qvk/version.h"
#include "test_support.h"

#ifdef QVKVIEW_PATH
#include <png.h>
#endif

namespace {

#ifdef QVKVIEW_PATH

using qvk::test::Bytes;
using qvk::test::read_file;
using qvk::test::run_program;
using qvk::test::TempDir;
using qvk::test::write_file;

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Takes a by value and appends to that copy, so chains such as magic + format byte + stream leave
// their operands unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A .QVK file that carries band_image with its first literal_count bytes in
// literal blocks and the rest, all one value, in run blocks: the tests choose
// the file's size this way.
Bytes packed_file(const Bytes& band_image, std::size_t literal_count)
{
    Bytes file = text_bytes("QVK") + Bytes{0x01};
    for (std::size_t at = 0; at < literal_count;) {
        // A literal block's control byte is its length, 1 to 127, and that many bytes follow.
        const std::size_t n = std::min<std::size_t>(127, literal_count - at);
        file.push_back(static_cast<std::uint8_t>(n));
        file.insert(file.end(), band_image.begin() + static_cast<std::ptrdiff_t>(at),
                    band_image.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    for (std::size_t at = literal_count; at < band_image.size();) {
        // A run block's control byte is its length plus 125, so lengths 3 to 130 become 128 to
        // 255, followed by the one repeated byte.
        const std::size_t n = std::min<std::size_t>(130, band_image.size() - at);
        // A shorter run would give a control byte of 127 or less, which reads as a literal block.
        // A caller's literal_count must not leave a last run of 1 or 2 bytes: a rest of 131 would
        // split into 130 and 1.
        EXPECT_GE(n, 3u);
        file.push_back(static_cast<std::uint8_t>(n + 125));
        file.push_back(band_image[at]);
        at += n;
    }
    // The end marker; a control byte of 0 is neither a literal block nor a run.
    file.push_back(0x00);
    return file;
}

// What read_png found in a file. After a failed read the remaining fields keep their defaults, so
// the caller's comparisons run on them.
struct Png {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    // Not 0 by default, since 0 is PNG's code for grey and a failed read would then match the
    // expected colour type.
    int colour_type = -1;
    Bytes grey;  // top row first
};

// PNG stores its integers with the high byte first. The caller makes sure that at + 3 lies inside
// b.
std::uint32_t be32(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Takes the bit depth and colour type from the raw header, because libpng's simplified reader
// converts the samples to the format asked for, whatever the file holds. Failures are reported
// without ending the test.
Png read_png(const std::filesystem::path& path)
{
    const Bytes file = read_file(path);
    Png png;
    // The IHDR chunk comes first, right behind the 8-byte signature.
    constexpr std::size_t ihdr_data = 16;
    // The ten bytes read by hand are width and height, 4 bytes each, then bit depth and colour
    // type. The data starts at 16: 8 bytes of signature, 4 of chunk length and 4 of chunk name.
    if (file.size() < ihdr_data + 10) {
        ADD_FAILURE() << path << " is no PNG";
        return png;
    }
    png.bit_depth = file[ihdr_data + 8];
    png.colour_type = file[ihdr_data + 9];

    png_image image{};
    // The simplified API wants the structure zeroed and its version set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return png;
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which computes the buffer size from it.
    image.format = PNG_FORMAT_GRAY;
    png.width = image.width;
    png.height = image.height;
    EXPECT_EQ(be32(file, ihdr_data), png.width);
    EXPECT_EQ(be32(file, ihdr_data + 4), png.height);
    png.grey.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 packs the rows without gaps, which lets grey be compared with a plain
    // width x height list.
    if (png_image_finish_read(&image, nullptr, png.grey.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
    }
    return png;
}

// The preview sample of each grey level.
constexpr std::uint8_t grey_of[5] = {0, 64, 128, 191, 255};

// Five columns, as many as there are grey levels: level_at steps by one along a row, modulo 5.
constexpr int pic_width = 5;
constexpr int pic_height = 6;  // two bands, the second half outside the picture

// Level of each pixel of the fixture, so that every level shows in every row.
int level_at(int x, int y) { return (x + 2 * y) % 5; }

// PIC.BMP (5 x 6, palette entry i of grey level i) converted with "/s" into
// PIC.QVK and PIC.QVR in dir.
void make_fixture(const TempDir& dir)
{
    // A void function, as ASSERT_EQ needs. The tests that call it rely on both files: PIC.QVK as
    // input, and PIC.QVR, which "/s" keeps, as the band image that qvkview must agree with.
    qvk::fixture::BmpLayout bmp;
    bmp.width = pic_width;
    bmp.height = pic_height;
    bmp.bit_count = 4;
    bmp.palette = qvk::fixture::grey_ramp_palette();
    for (int y = 0; y < pic_height; ++y) {
        for (int x = 0; x < pic_width; ++x) bmp.pixels.push_back(static_cast<std::uint8_t>(level_at(x, y)));
    }
    write_file(dir / "PIC.BMP", qvk::fixture::build_bmp(bmp));
    const auto r = run_program(QVKCONV_PATH, {"PIC.BMP", "PIC.QVK", "/s"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
}

// The preview expected of the fixture at the given scale; the rows below the
// picture, in its partial last band, are white, as the converter codes them.
Bytes expected_preview(int scale)
{
    // The file stores whole bands of 4 rows, so the 6 rows of the picture come back as 8.
    constexpr int held_height = 8;
    Bytes grey;
    for (int y = 0; y < held_height * scale; ++y) {
        for (int x = 0; x < pic_width * scale; ++x) {
            // Integer division sends each scale x scale block to one pixel. At scale 3, the sample
            // at x 7, y 4 is pixel (2, 1), level (2 + 2) % 5 = 4, hence 255.
            grey.push_back(y / scale < pic_height ? grey_of[level_at(x / scale, y / scale)] : 255);
        }
    }
    return grey;
}

TEST(QvkView, SummaryOfPackedAndBandImage)
{
    TempDir dir;
    make_fixture(dir);
    const std::size_t packed_size = read_file(dir / "PIC.QVK").size();
    // Adding 11, half of 22, before dividing rounds to the nearest percent. The 22 bytes are 2 of
    // header plus 2 bands of 10, a band taking 2 bytes for each of the 5 columns.
    const std::size_t percent = (packed_size * 100 + 11) / 22;

    auto r = run_program(QVKVIEW_PATH, {"PIC.QVK"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "PIC.QVK: packed image, 5 x 8 pixels, 2 bands of 10 bytes, 22 bytes packed into " +
                         std::to_string(packed_size) + " (" + std::to_string(percent) + "%)\n");
    EXPECT_EQ(r.err, "");

    r = run_program(QVKVIEW_PATH, {"PIC.QVR"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "PIC.QVR: band image, 5 x 8 pixels, 2 bands of 10 bytes\n");
    EXPECT_EQ(r.err, "");
}

// One share whose fraction must round up, where cutting it off would print 60%, and one above
// 100%, as a tiny image grows when packed. The second also checks the singular "1 band".
TEST(QvkView, SummaryRoundsThePackedShareToTheNearestPercent)
{
    TempDir dir;
    // 100 x 160 pixels of level 4; 4785 literal bytes make the file 4878
    // bytes long: 60.96% of the 8002.
    const Bytes band_image = Bytes{0x28, 0xC8} + Bytes(8000, 0x00);
    // 4 bytes of header, 38 literal blocks with 4785 + 38 bytes, 25 runs of 2 bytes each for the
    // other 3217, and the end marker: 4878.
    write_file(dir / "PIC.QVK", packed_file(band_image, 4785));
    ASSERT_EQ(read_file(dir / "PIC.QVK").size(), 4878u);
    // One band of one column in a literal block: 4 + 1 + 4 + 1 bytes, 250% of 4.
    write_file(dir / "TINY.QVK", packed_file({0x01, 0x02, 0x00, 0x00}, 4));

    auto r = run_program(QVKVIEW_PATH, {"PIC.QVK"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "PIC.QVK: packed image, 100 x 160 pixels, 40 bands of 200 bytes, 8002 bytes packed into 4878 (61%)\n");
    r = run_program(QVKVIEW_PATH, {"TINY.QVK"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "TINY.QVK: packed image, 1 x 4 pixels, 1 band of 2 bytes, 4 bytes packed into 10 (250%)\n");
}

TEST(QvkView, PreviewShowsTheFiveGreysAtEveryScale)
{
    TempDir dir;
    make_fixture(dir);
    // The default, a scale between, and the largest that the option takes.
    for (const int scale : {1, 3, 16}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        std::vector<std::string> args = {"PIC.QVK", "out.png"};
        // Scale 1 is left out of the arguments, so that round checks the default.
        if (scale != 1) args.insert(args.end(), {"--scale", std::to_string(scale)});
        const auto r = run_program(QVKVIEW_PATH, args, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // Writing a preview must not change the summary on standard output.
        EXPECT_EQ(r.out, run_program(QVKVIEW_PATH, {"PIC.QVK"}, dir.path()).out);
        const Png png = read_png(dir / "out.png");
        EXPECT_EQ(png.width, static_cast<std::uint32_t>(pic_width * scale));
        // The preview shows the 8 rows that the file holds, not the 6 of the source bitmap.
        EXPECT_EQ(png.height, static_cast<std::uint32_t>(8 * scale));
        EXPECT_EQ(png.bit_depth, 8);
        EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_GRAY);
        EXPECT_EQ(png.grey, expected_preview(scale));
    }
    // The band image gives the same picture.
    const auto r = run_program(QVKVIEW_PATH, {"PIC.QVR", "qvr.png", "--scale=3"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_png(dir / "qvr.png").grey, expected_preview(3));
}

TEST(QvkView, PreviewInTheGivenGreys)
{
    TempDir dir;
    make_fixture(dir);
    // Unevenly spaced and unlike the default greys, so a preview that ignored the option or mixed
    // up two levels would differ.
    constexpr std::uint8_t greys[5] = {10, 20, 30, 40, 250};
    const auto r = run_program(QVKVIEW_PATH, {"--greys", "10,20,30,40,250", "PIC.QVK", "out.png"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    Bytes expected;
    for (int y = 0; y < 8; ++y) {
        // Rows 6 and 7 lie below the picture and take level 4, which is 250 here.
        for (int x = 0; x < pic_width; ++x) expected.push_back(greys[y < pic_height ? level_at(x, y) : 4]);
    }
    EXPECT_EQ(read_png(dir / "out.png").grey, expected);
    EXPECT_EQ(run_program(QVKVIEW_PATH, {"--greys=10,20,30,40,250", "PIC.QVK", "same.png"}, dir.path()).exit_code, 0);
    // Both spellings of the option must lead to the same file, byte for byte.
    EXPECT_EQ(read_file(dir / "same.png"), read_file(dir / "out.png"));
}

// Every height of a band's rows, with the partial last band ending in white
// rows or not: qvkconv of the written bitmap gives the packed image back.
TEST(QvkView, BitmapGivesThePackedImageBackThroughQvkconv)
{
    TempDir dir;
    // 1 to 9 cover each remainder of a division by 4 in the first bands; 159 and 160 do so for a
    // partial and a full band at the largest height.
    for (const int height : {1, 2, 3, 4, 5, 6, 7, 8, 9, 159, 160}) {
        for (const bool white_bottom : {false, true}) {
            SCOPED_TRACE(testing::Message() << "height " << height << (white_bottom ? ", white bottom rows" : ""));
            qvk::fixture::BmpLayout bmp{.width = 7, .height = height, .bit_count = 8, .palette = qvk::fixture::grey_ramp_palette(), .pixels = {}};
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < 7; ++x) {
                    // Level 4 in the last two rows, which is the whole picture at heights 1 and 2.
                    // Such rows look just like the white that fills a partial band, so they must
                    // survive the round trip too.
                    const bool white = white_bottom && y >= height - 2;
                    bmp.pixels.push_back(static_cast<std::uint8_t>(white ? 4 : (x * 3 + y) % 5));
                }
            }
            write_file(dir / "IN.BMP", qvk::fixture::build_bmp(bmp));
            // Without this, a run that wrote nothing could pass on the files of the round before,
            // and qvkconv would meet an existing out-file, about which it asks.
            for (const char* name : {"IN.QVK", "BACK.bmp", "BACK.QVK"}) std::filesystem::remove(dir / name);
            ASSERT_EQ(run_program(QVKCONV_PATH, {"IN.BMP", "IN.QVK"}, dir.path()).exit_code, 0);
            const auto r = run_program(QVKVIEW_PATH, {"IN.QVK", "BACK.bmp"}, dir.path());
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.out, run_program(QVKVIEW_PATH, {"IN.QVK"}, dir.path()).out);
            ASSERT_EQ(run_program(QVKCONV_PATH, {"BACK.bmp", "BACK.QVK"}, dir.path()).exit_code, 0);
            // The packed images are compared, not the bitmaps: IN.BMP has 8 bits per pixel and
            // BACK.bmp has 4.
            EXPECT_EQ(read_file(dir / "BACK.QVK"), read_file(dir / "IN.QVK"));
            const Bytes back = read_file(dir / "BACK.bmp");
            EXPECT_EQ(back[qvk::fixture::bit_count_at], 4);
        }
    }
    // Any case of .bmp asks for the bitmap; the band image gives the same one.
    ASSERT_EQ(run_program(QVKVIEW_PATH, {"IN.QVK", "UPPER.BMP"}, dir.path()).exit_code, 0);
    EXPECT_EQ(read_file(dir / "UPPER.BMP"), read_file(dir / "BACK.bmp"));
}

// The unpacked file must equal the work file that qvkconv kept from the same conversion, so the
// two programs check each other.
TEST(QvkView, UnpackGivesTheWorkFileByteForByte)
{
    TempDir dir;
    make_fixture(dir);
    const auto r = run_program(QVKVIEW_PATH, {"--unpack", "PIC.QVK", "OUT.QVR"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, run_program(QVKVIEW_PATH, {"PIC.QVK"}, dir.path()).out);
    EXPECT_EQ(read_file(dir / "OUT.QVR"), read_file(dir / "PIC.QVR"));

    // An existing output is replaced.
    write_file(dir / "OLD.QVR", Bytes(100, 0xAA));
    // The old file's 100 bytes are more than the 22 written, so a tail left over from it would
    // show. The option stands after the input here, as its place is free.
    EXPECT_EQ(run_program(QVKVIEW_PATH, {"PIC.QVK", "--unpack", "OLD.QVR"}, dir.path()).exit_code, 0);
    EXPECT_EQ(read_file(dir / "OLD.QVR"), read_file(dir / "PIC.QVR"));
}

// Each bad file goes through the check alone, a preview and --unpack, with outputs that are new
// and outputs that exist. The message must name the same reason each time, except where --unpack
// meets a file without the magic.
TEST(QvkView, InvalidFilesGetTheirMessageAndWriteNothing)
{
    const Bytes qvk1 = text_bytes("QVK") + Bytes{0x01};
    const Bytes valid_stream = {0x04, 0x01, 0x02, 0x00, 0x00, 0x00};  // 1 x 4, level 4
    // A file without the magic is tried as a band image, so its message gives both findings.
    const std::string no_magic = "no \"QVK\" magic, and not a band image: ";
    // For streams that unpack to their end marker but yield bytes that are no band image.
    const std::string inside = "holds an invalid band image: ";
    struct Case {
        const char* what;
        Bytes file;
        std::string reason;
    };
    // Several cases turn on one byte. The run block 0x80 lacks the value it repeats. 0x40 as a
    // second plane byte gives the top pixel the codes 00 and 01, a pair that no level uses. "BM"
    // read as a band header has the odd length 0x4D. "QV" claims 0x51 bands and holds none. A
    // count one less than the bands held is accepted, because a partial last band is not counted;
    // 3 for one band is not.
    const Case cases[] = {
        {"format byte 2", text_bytes("QVK") + Bytes{0x02} + valid_stream,
         "unknown format byte (only format 1 is known)"},
        {"header alone", qvk1, "packed stream ends before its end marker"},
        {"no end marker", qvk1 + Bytes{0x04, 0x01, 0x02, 0x00, 0x00}, "packed stream ends before its end marker"},
        {"literal block cut", qvk1 + Bytes{0x04, 0x01, 0x02}, "packed stream ends before its end marker"},
        {"run block cut", qvk1 + Bytes{0x02, 0x01, 0x02, 0x80}, "packed stream ends before its end marker"},
        {"byte after end marker", qvk1 + valid_stream + Bytes{0x00}, "bytes after the end marker"},
        {"packed, bad length", qvk1 + Bytes{0x03, 0x01, 0x02, 0x00, 0x00},
         inside + "length is not 2 + bands x band length"},
        {"packed, bad code pair", qvk1 + Bytes{0x04, 0x01, 0x02, 0x00, 0x40, 0x00},
         inside + "plane bytes hold a code pair that no grey level has"},
        {"empty file", {}, no_magic + "too short for a band image (fewer than 2 header bytes)"},
        {"a bitmap", qvk::fixture::build_bmp({.width = 1, .height = 1, .palette = {{0, 0, 0}}, .pixels = {0}}),
         no_magic + "band length is odd (every column takes 2 bytes)"},
        {"magic cut short", text_bytes("QV"), no_magic + "band count is neither the bands held nor one less"},
        {"band, bad length", {0x01, 0x02, 0x00, 0x00, 0x00}, no_magic + "length is not 2 + bands x band length"},
        {"band, bad count", {0x03, 0x02, 0x00, 0x00}, no_magic + "band count is neither the bands held nor one less"},
        {"band, bad code pair", {0x01, 0x02, 0x00, 0x01},
         no_magic + "plane bytes hold a code pair that no grey level has"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that no output of one case can hide a fault in the next.
        TempDir dir;
        write_file(dir / "BAD.QVK", c.file);
        write_file(dir / "kept.png", text_bytes("old"));
        write_file(dir / "kept.QVR", text_bytes("old"));
        const std::vector<std::vector<std::string>> commands = {
            {"BAD.QVK"}, {"BAD.QVK", "new.png"}, {"BAD.QVK", "kept.png", "--scale", "2"},
            {"--unpack", "BAD.QVK", "NEW.QVR"}, {"--unpack", "BAD.QVK", "kept.QVR"}};
        for (const auto& args : commands) {
            SCOPED_TRACE(testing::PrintToString(args));
            const auto r = run_program(QVKVIEW_PATH, args, dir.path());
            // Exit code 1 is for a file whose contents are refused; files that cannot be opened or
            // written, and wrong command lines, give 2.
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.out, "");
            // --unpack takes packed images only.
            const bool packed = c.file.size() >= 3 && std::equal(c.file.begin(), c.file.begin() + 3, "QVK");
            const std::string reason =
                args[0] == "--unpack" && !packed ? "not a packed image (no \"QVK\" magic)" : c.reason;
            EXPECT_EQ(r.err, "qvkview: BAD.QVK: " + reason + "\n");
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "new.png"));
        EXPECT_FALSE(std::filesystem::exists(dir / "NEW.QVR"));
        // The existing outputs keep their bytes, so a bad input must be found out before an output
        // is opened for writing.
        EXPECT_EQ(read_file(dir / "kept.png"), text_bytes("old"));
        EXPECT_EQ(read_file(dir / "kept.QVR"), text_bytes("old"));
    }
}

// Two band images that are valid yet have no pixels: a band length of 0 makes the width 0, and a
// band count of 0 makes the height 0. The check and --unpack accept them, while a preview or
// bitmap is refused.
TEST(QvkView, PreviewNeedsAPictureWithPixels)
{
    struct Case {
        Bytes band_image;
        std::string summary;
        std::string reason;
    };
    const Case cases[] = {
        {{0x02, 0x00}, "0 x 8 pixels, 2 bands of 0 bytes", "picture has width 0, no preview can be made"},
        {{0x00, 0xC8}, "100 x 0 pixels, 0 bands of 200 bytes", "picture has height 0, no preview can be made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        TempDir dir;
        write_file(dir / "PIC.QVR", c.band_image);
        // Both header bytes go into one literal block, which leaves nothing for a run.
        write_file(dir / "PIC.QVK", packed_file(c.band_image, 2));
        // The check alone accepts the file.
        auto r = run_program(QVKVIEW_PATH, {"PIC.QVR"}, dir.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "PIC.QVR: band image, " + c.summary + "\n");
        for (const char* name : {"PIC.QVR", "PIC.QVK"}) {
            r = run_program(QVKVIEW_PATH, {name, "out.png"}, dir.path());
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("qvkview: ") + name + ": " + c.reason + "\n");
            // Nor can a bitmap.
            std::string bitmap_reason = c.reason;
            // The two messages differ in this one word. Each reason in the table must contain
            // "preview", or replace throws on the position that find returns.
            bitmap_reason.replace(bitmap_reason.find("preview"), std::string("preview").size(), "bitmap");
            r = run_program(QVKVIEW_PATH, {name, "out.bmp"}, dir.path());
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err, std::string("qvkview: ") + name + ": " + bitmap_reason + "\n");
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp"));
        // Unpacking only writes the band image's bytes, so these two header bytes are a complete
        // result.
        r = run_program(QVKVIEW_PATH, {"--unpack", "PIC.QVK", "OUT.QVR"}, dir.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(read_file(dir / "OUT.QVR"), c.band_image);
    }
}

TEST(QvkView, FilesThatCannotBeOpenedReadOrWritten)
{
    TempDir dir;
    make_fixture(dir);
    // A folder as input opens and fails at the first read, while as an output it fails on
    // creation; the two messages differ accordingly.
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory(dir / "folder.png");
    // Inputs named as outputs are, for the same-file refusal.
    std::filesystem::copy_file(dir / "PIC.QVR", dir / "IN.png");
    // Packed, since --unpack would refuse a band image before the same-file rule could be seen.
    // IN.png above can hold a band image, because the contents decide and not the name.
    std::filesystem::copy_file(dir / "PIC.QVK", dir / "IN.QVR");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // "./IN.png" and "IN.png" are spelled differently but are one file, so comparing the two names
    // as text would not be enough.
    const Case cases[] = {
        {{"NONE.QVK"}, "qvkview: NONE.QVK: cannot open (No such file or directory)\n"},
        {{"folder"}, "qvkview: folder: cannot read (Is a directory)\n"},
        {{"PIC.QVK", "no/out.png"}, "qvkview: no/out.png: cannot create (No such file or directory)\n"},
        {{"PIC.QVK", "folder.png"}, "qvkview: folder.png: cannot create (Is a directory)\n"},
        {{"--unpack", "PIC.QVK", "no/OUT.QVR"}, "qvkview: no/OUT.QVR: cannot create (No such file or directory)\n"},
        {{"IN.png", "./IN.png"}, "qvkview: ./IN.png: is the input file; give another name\n"},
        {{"--unpack", "IN.QVR", "IN.QVR"}, "qvkview: IN.QVR: is the input file; give another name\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto r = run_program(QVKVIEW_PATH, c.args, dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        // Unlike wrong command lines, these errors come without the "Try" line.
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
    // The input is still a valid packed image after the refused runs.
    EXPECT_EQ(run_program(QVKVIEW_PATH, {"PIC.QVK"}, dir.path()).exit_code, 0);
}

TEST(QvkView, CommandLine)
{
    TempDir dir;
    make_fixture(dir);
    const auto help = run_program(QVKVIEW_PATH, {"--help"}, dir.path());
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: qvkview [OPTIONS] FILE [OUT]\n")) << help.out;
    EXPECT_EQ(help.err, "");
    // Help is given even where a file name comes first, and "-h" prints the same text.
    EXPECT_EQ(run_program(QVKVIEW_PATH, {"PIC.QVK", "-h"}, dir.path()).out, help.out);

    // The version of the build, whatever else the command line holds.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"PIC.QVK", "--version", "--scale"}}) {
        // In the second command --scale lacks its value, yet the version is printed and no error
        // is raised.
        const auto version = run_program(QVKVIEW_PATH, args, dir.path());
        EXPECT_EQ(version.exit_code, 0);
        EXPECT_EQ(version.out, "qvkview " QVK_VERSION "\n");
        EXPECT_EQ(version.err, "");
    }

    // "--" lets a file name begin with "-".
    std::filesystem::copy_file(dir / "PIC.QVR", dir / "-x.QVR");
    // Without the "--", the same name is refused as an unknown option in the table below.
    auto r = run_program(QVKVIEW_PATH, {"--", "-x.QVR"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "-x.QVR: band image, 5 x 8 pixels, 2 bands of 10 bytes\n");

    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // A value that follows --scale is taken as its value even when it starts with a dash, so "-2"
    // is reported as a bad number and not as an unknown option. An option that does not fit the
    // output is refused too, whether the output is missing, a bitmap or the result of --unpack.
    const Case cases[] = {
        {{}, "no FILE given"},
        {{"PIC.QVK", "a.png", "b.png"}, "too many arguments ('b.png')"},
        {{"-x.QVR"}, "unknown option '-x.QVR'"},
        {{"PIC.QVK", "--scale", "2"}, "--scale needs OUT.png"},
        {{"PIC.QVK", "out.png", "--scale"}, "--scale needs a number from 1 to 16"},
        {{"PIC.QVK", "out.png", "--scale", "0"}, "--scale takes a number from 1 to 16, not '0'"},
        {{"PIC.QVK", "out.png", "--scale", "17"}, "--scale takes a number from 1 to 16, not '17'"},
        {{"PIC.QVK", "out.png", "--scale=2x"}, "--scale takes a number from 1 to 16, not '2x'"},
        {{"PIC.QVK", "out.png", "--scale", "-2"}, "--scale takes a number from 1 to 16, not '-2'"},
        {{"--unpack", "PIC.QVK"}, "--unpack needs FILE and OUT"},
        {{"--unpack", "PIC.QVK", "out.png", "--scale", "2"}, "--scale applies to a preview, not to --unpack"},
        {{"--unpack", "PIC.QVK", "out.png", "--greys", "0,1,2,3,4"}, "--greys applies to a preview, not to --unpack"},
        {{"PIC.QVK", "out.bmp", "--scale", "2"}, "--scale applies to a preview, not to a bitmap"},
        {{"PIC.QVK", "out.BMP", "--greys", "0,1,2,3,4"}, "--greys applies to a preview, not to a bitmap"},
        {{"PIC.QVK", "--greys", "0,1,2,3,4"}, "--greys needs OUT.png"},
        {{"PIC.QVK", "out.png", "--greys"}, "--greys needs five values G0,G1,G2,G3,G4"},
        {{"PIC.QVK", "out.png", "--greys", "0,1,2,3"}, "--greys takes five rising values from 0 to 255, not '0,1,2,3'"},
        {{"PIC.QVK", "out.png", "--greys=4,3,2,1,0"}, "--greys takes five rising values from 0 to 255, not '4,3,2,1,0'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        r = run_program(QVKVIEW_PATH, c.args, dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "qvkview: " + c.reason + "\nTry 'qvkview --help'.\n");
    }
    // The command line is judged before an output is created, although many of these commands name
    // a valid input.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));
}

#endif  // QVKVIEW_PATH

}  // namespace
