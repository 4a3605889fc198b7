// SPDX-License-Identifier: MIT
// The library's C interface and the band image encoder: sizes, statuses and
// the bytes of pictures worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "expected_band.h"
#include "qvk/qvk.h"
#include "qvk/qvk.hpp"
#include "qvk/version.h"
#include "test_support.h"

namespace {

using qvk::test::Bytes;

// A status missing from the list below also shows up here: with a value one below the lowest it
// would have a text of its own, and the check for "unknown status" would fail. A new status
// therefore goes into the list, and if it is the new lowest it replaces QVK_E_FILE_SIZE in the
// last loop.
TEST(CApi, StatusesAreDistinctNegativesWithTheirOwnTexts)
{
    const int all[] = {QVK_E_ARGUMENT,  QVK_E_OUTPUT_SIZE, QVK_E_MAGIC,      QVK_E_FORMAT,        QVK_E_TRUNCATED,
                       QVK_E_TRAILING,  QVK_E_CODE_PAIR,   QVK_E_LENGTH,     QVK_E_SHORT,         QVK_E_ODD_BAND_LENGTH,
                       QVK_E_BAND_COUNT, QVK_E_NOT_BITMAP, QVK_E_TOO_LARGE,  QVK_E_NEGATIVE_WIDTH, QVK_E_BIT_COUNT,
                       QVK_E_COMPRESSED, QVK_E_FILE_SIZE};
    std::set<int> values;
    // Starting with the text of QVK_OK makes a failure that shares the success text leave the set
    // one short.
    std::set<std::string> texts = {qvk_error_text(QVK_OK)};
    for (const int status : all) {
        SCOPED_TRACE(status);
        EXPECT_LT(status, 0);
        EXPECT_STRNE(qvk_error_text(status), "unknown status");
        values.insert(status);
        texts.insert(qvk_error_text(status));
    }
    // Sets drop duplicates, so a size equal to the list's proves that no two entries are the same.
    // With 17 statuses the values must number 17 and the texts 18, the extra one being that of
    // QVK_OK.
    EXPECT_EQ(values.size(), std::size(all));
    EXPECT_EQ(texts.size(), std::size(all) + 1);
    // The statuses run from 0 down without a gap, so one past each end and
    // the ends of int are the values that no status has.
    EXPECT_EQ(*values.begin(), -static_cast<int>(std::size(all)));
    // INT_MIN has no positive counterpart in int, so a lookup that negates the status before using
    // it as an index would overflow there. INT_MIN + 1 is the lowest value that can be negated.
    for (const int other : {QVK_OK + 1, QVK_E_FILE_SIZE - 1, -1000, INT_MIN, INT_MIN + 1, INT_MAX}) {
        SCOPED_TRACE(other);
        EXPECT_STREQ(qvk_error_text(other), "unknown status");
    }
}

// A band covers four rows and takes two bytes per column, and two header bytes come first. For 100
// x 160 that is 2 + 40 * 200 = 8002. An encodable picture needs at least the 2 header bytes, which
// leaves 0 free to mean that the size cannot be encoded.
TEST(CApi, BandImageSizes)
{
    EXPECT_EQ(qvk_band_image_size(100, 160), 8002u);
    // Rows left over take a whole band: 10 rows need 3 bands, so 2 + 3 * 200 = 602.
    EXPECT_EQ(qvk_band_image_size(100, 10), 602u);
    EXPECT_EQ(qvk_band_image_size(0, 8), 2u);
    EXPECT_EQ(qvk_band_image_size(5, 0), 2u);
    // The header holds height / 4 rounded down, then twice the width, in one byte each. Here they
    // are 255 and 254, the largest that fit, while the data holds 256 bands because the last three
    // rows need one too.
    EXPECT_EQ(qvk_band_image_size(127, 1023), 2u + 254u * 256u);
    // Twice 128 is 256, one more than the band length byte can hold. In the same way 1024 / 4 is
    // 256 and does not fit the band count byte.
    EXPECT_EQ(qvk_band_image_size(128, 1), 0u);
    EXPECT_EQ(qvk_band_image_size(1, 1024), 0u);
    EXPECT_EQ(qvk_band_image_size(-1, 1), 0u);
}

TEST(CApi, EncodeGivesTheConvertersBytes)
{
    struct Case {
        const char* name;
        int width;
        int height;
        std::vector<std::uint8_t> levels;
        Bytes band;
    };
    // Within a band each row has two bits in both bytes of its column, the top row in the highest
    // bits. Levels 0 to 4 give the pairs 11/11, 11/10, 10/01, 01/00 and 00/00, so 0 1 2 4 becomes
    // 11111000 11100100, or F8 E4. In the 1 x 10 picture the last band has two real rows, and the
    // missing ones stay clear as level 4 would: F0 F0. The header still counts 2 bands.
    const std::vector<Case> cases = {
        {"4 x 4 of level 4", 4, 4, std::vector<std::uint8_t>(16, 4), qvk::fixture::joined({{0x01, 0x08}, qvk::fixture::repeated(8, 0x00)})},
        {"column of levels 0 1 2 4", 1, 4, {0, 1, 2, 4}, {0x01, 0x02, 0xF8, 0xE4}},
        {"1 x 10: an uncounted band", 1, 10, std::vector<std::uint8_t>(10, 0), {0x02, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xF0}},
        {"width 0", 0, 8, {}, {0x02, 0x00}},
        {"height 0", 5, 0, {}, {0x00, 0x0A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three spare bytes make the buffer larger than the result, so written has to come from
        // the encoded size and not from the room offered.
        Bytes out(c.band.size() + 3, 0xEE);
        std::size_t written = 0;
        // The pictures without pixels pass the data pointer of an empty vector, which may be null,
        // and must still succeed.
        ASSERT_EQ(qvk_encode_band_image(c.levels.data(), c.width, c.height, out.data(), out.size(), &written), QVK_OK);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)), c.band);
        EXPECT_EQ(written, qvk_band_image_size(c.width, c.height));
    }
    // The largest sizes the header bytes can say, against the test oracle.
    std::vector<std::uint8_t> levels(127 * 1023);
    // The product is taken before the remainder, so the levels cycle through 0, 2, 4, 1, 3 and all
    // five occur.
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::uint8_t>(i * 7 % 5);
    // The buffer has exactly the computed size, so the call also shows that the encoder needs no
    // room beyond what qvk_band_image_size tells.
    Bytes out(qvk_band_image_size(127, 1023));
    std::size_t written = 0;
    ASSERT_EQ(qvk_encode_band_image(levels.data(), 127, 1023, out.data(), out.size(), &written), QVK_OK);
    EXPECT_EQ(out, qvk::test::expected_band_image(127, 1023, levels));
}

TEST(CApi, RefusesBadArgumentsAndShortBuffers)
{
    const std::uint8_t levels[4] = {0, 1, 2, 3};
    const std::uint8_t bad_level[4] = {0, 1, 5, 3};
    std::uint8_t out[16];
    // A start value other than 0 makes the check after the first refusal meaningful: the call
    // itself has to set written to 0.
    std::size_t written = 7;
    EXPECT_EQ(qvk_encode_band_image(levels, 128, 1, out, sizeof out, &written), QVK_E_ARGUMENT);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(qvk_encode_band_image(levels, 1, 1024, out, sizeof out, &written), QVK_E_ARGUMENT);
    EXPECT_EQ(qvk_encode_band_image(levels, -1, 1, out, sizeof out, &written), QVK_E_ARGUMENT);
    EXPECT_EQ(qvk_encode_band_image(nullptr, 1, 4, out, sizeof out, &written), QVK_E_ARGUMENT);
    EXPECT_EQ(qvk_encode_band_image(levels, 1, 4, nullptr, 0, &written), QVK_E_ARGUMENT);
    EXPECT_EQ(qvk_encode_band_image(levels, 1, 4, out, sizeof out, nullptr), QVK_E_ARGUMENT);
    // The third level is 5, one above the highest level, so the values are checked as well as the
    // pointers and sizes.
    EXPECT_EQ(qvk_encode_band_image(bad_level, 1, 4, out, sizeof out, &written), QVK_E_ARGUMENT);
    // A 1 x 4 picture needs two header bytes and two data bytes, so 3 is one byte short.
    EXPECT_EQ(qvk_encode_band_image(levels, 1, 4, out, 3, &written), QVK_E_OUTPUT_SIZE);

    EXPECT_EQ(qvk_pack(nullptr, 3, out, sizeof out, &written), QVK_E_ARGUMENT);
    // Four bytes pack into 10: the four opening bytes, a count, the four literals and the end
    // marker. 9 is therefore the largest room that must fail.
    EXPECT_EQ(qvk_pack(levels, 4, out, 9, &written), QVK_E_OUTPUT_SIZE);
    ASSERT_EQ(qvk_pack(levels, 4, out, 10, &written), QVK_OK);
    EXPECT_EQ(Bytes(out, out + written), (Bytes{'Q', 'V', 'K', 0x01, 0x04, 0, 1, 2, 3, 0x00}));
    // A null input is accepted when its size is 0, unlike the null with size 3 above. The result
    // is the four opening bytes and the end marker, 5 in all.
    EXPECT_EQ(qvk_pack(nullptr, 0, out, sizeof out, &written), QVK_OK);
    EXPECT_EQ(written, 5u);

    // The pair 0x80 0x41 unpacks to three bytes, which makes a room of 2 one too few and a room of
    // 3 exact.
    const std::uint8_t qvk_file[] = {'Q', 'V', 'K', 0x01, 0x80, 0x41, 0x00};
    std::uint8_t band[3];
    EXPECT_EQ(qvk_unpack(qvk_file, sizeof qvk_file, band, 2, &written), QVK_E_OUTPUT_SIZE);
    EXPECT_EQ(qvk_unpack(qvk_file, sizeof qvk_file, band, 3, &written), QVK_OK);
    EXPECT_EQ(written, 3u);
    // Three bytes agree with the opening as far as they go, so the file counts as cut short.
    // Starting one byte later, the first byte is already wrong and the status is that of a bad
    // opening.
    EXPECT_EQ(qvk_unpack(qvk_file, 3, band, 3, &written), QVK_E_TRUNCATED);
    EXPECT_EQ(qvk_unpack(qvk_file + 1, 6, band, 3, &written), QVK_E_MAGIC);

    int width = -1;
    int height = -1;
    const std::uint8_t image[] = {0x02, 0x02, 0xFF, 0xFF, 0x00, 0x00, 0xF0, 0xF0};  // 1 x 10, 3 bands held
    std::uint8_t grey[12];
    // Three bands of four rows, one column wide, need 12 levels, so 11 is one short.
    EXPECT_EQ(qvk_decode_band_image(image, sizeof image, grey, 11, &width, &height), QVK_E_OUTPUT_SIZE);
    ASSERT_EQ(qvk_decode_band_image(image, sizeof image, grey, sizeof grey, &width, &height), QVK_OK);
    EXPECT_EQ(width, 1);
    // The height comes from the bands held, 3 * 4 = 12, and not from the 2 that the header counts.
    // The 10 rows of the picture before encoding cannot be recovered, and the two rows that padded
    // the last band come out as level 4.
    EXPECT_EQ(height, 12);
    EXPECT_EQ(Bytes(grey, grey + 12), (Bytes{0, 0, 0, 0, 4, 4, 4, 4, 0, 0, 4, 4}));
    EXPECT_EQ(qvk_decode_band_image(image, sizeof image, grey, sizeof grey, nullptr, &height), QVK_E_ARGUMENT);
    // A column takes two bytes of a band, so a band length of 3 cannot belong to any width.
    const std::uint8_t odd[] = {0x01, 0x03, 0, 0, 0};
    EXPECT_EQ(qvk_decode_band_image(odd, sizeof odd, grey, sizeof grey, &width, &height), QVK_E_ODD_BAND_LENGTH);
}

// A picture's levels encoded and packed in memory give qvkconv's bytes for
// the bitmap of that picture.
TEST(CApi, LevelsToPackedImageAsTheConverterMakesIt)
{
    // 160 rows fill 40 bands exactly. 157 rows leave one row over, so the last band is partial and
    // the header counts 39 of the 40.
    for (const int height : {160, 157}) {
        SCOPED_TRACE("height " + std::to_string(height));
        qvk::fixture::BmpLayout layout{.width = 100, .height = height, .bit_count = 4,
                                       .palette = qvk::fixture::grey_ramp_palette(), .pixels = {}};
        std::vector<std::uint8_t> levels;
        // Levels come in runs of three, and i / 100 shifts the pattern by one level from row to
        // row, so the picture has repeats without being uniform.
        for (int i = 0; i < 100 * height; ++i) levels.push_back(static_cast<std::uint8_t>((i / 3 + i / 100) % 5));
        // The levels serve as palette indexes unchanged. The comparison rests on the grey ramp
        // turning indexes 0 to 4 into the levels of the same numbers.
        layout.pixels = levels;
        const qvk::BitmapConversion converted = qvk::bitmap_file_band_image(qvk::fixture::build_bmp(layout));
        ASSERT_EQ(converted.status, qvk::Status::ok);

        Bytes band(qvk_band_image_size(100, height));
        std::size_t band_size = 0;
        ASSERT_EQ(qvk_encode_band_image(levels.data(), 100, height, band.data(), band.size(), &band_size), QVK_OK);
        EXPECT_EQ(band, Bytes(converted.image.view().begin(), converted.image.view().end()));
        // The packed size is not known before the call, so the buffer gets the bound and is then
        // cut to what was written. Without the cut the comparison with the C++ result would
        // include unused bytes.
        Bytes packed(qvk_packed_bound(band_size));
        std::size_t packed_size = 0;
        ASSERT_EQ(qvk_pack(band.data(), band_size, packed.data(), packed.size(), &packed_size), QVK_OK);
        packed.resize(packed_size);
        EXPECT_EQ(packed, qvk::pack(converted.image.view()));

        // Encoding and packing in one call must give the same bytes as the two separate steps
        // above, through the C function and the C++ one alike.
        Bytes whole(qvk_encode_levels_bound(100, height));
        std::size_t whole_size = 0;
        ASSERT_EQ(qvk_encode_levels(levels.data(), 100, height, whole.data(), whole.size(), &whole_size), QVK_OK);
        whole.resize(whole_size);
        EXPECT_EQ(whole, packed);
        EXPECT_EQ(qvk::encode_levels(levels, 100, height), packed);
    }
}

// Levels to a whole .QVK file: what each failure leaves in written.
TEST(CApi, EncodeLevelsRefusesWhatTheBandImageRefuses)
{
    const std::uint8_t levels[4] = {0, 1, 2, 3};
    const std::uint8_t bad_level[4] = {0, 1, 5, 3};
    std::uint8_t out[16];
    struct Case {
        const char* what;
        const std::uint8_t* levels;
        int width;
        int height;
        std::size_t out_size;
        int status;
    };
    // The limit of 10 bytes for the 1 x 4 picture is 4 opening bytes, 1 count, 4 bytes of band
    // image and 1 end marker. A room of 9 holds everything but the last. The empty picture may
    // pass null since no level is read from it.
    const Case cases[] = {
        {"too wide for the band length byte", levels, 128, 1, sizeof out, QVK_E_ARGUMENT},
        {"a negative height", levels, 1, -4, sizeof out, QVK_E_ARGUMENT},
        {"no levels", nullptr, 1, 4, sizeof out, QVK_E_ARGUMENT},
        {"a level above 4", bad_level, 1, 4, sizeof out, QVK_E_ARGUMENT},
        {"no room for the end marker", levels, 1, 4, 9, QVK_E_OUTPUT_SIZE},
        {"room enough", levels, 1, 4, 10, QVK_OK},
        {"an empty picture", nullptr, 0, 0, sizeof out, QVK_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, so that a 0 after a failure was put there by this call and is not
        // left from the one before.
        std::size_t written = 99;
        EXPECT_EQ(qvk_encode_levels(c.levels, c.width, c.height, out, c.out_size, &written), c.status);
        if (c.status != QVK_OK) {
            EXPECT_EQ(written, 0u);
        }
    }
    std::size_t written = 99;
    ASSERT_EQ(qvk_encode_levels(levels, 1, 4, out, sizeof out, &written), QVK_OK);
    // The band image 01 02 F9 E4 (levels 0 to 3 from the top) in one literal block.
    EXPECT_EQ(Bytes(out, out + written), (Bytes{'Q', 'V', 'K', 0x01, 0x04, 0x01, 0x02, 0xF9, 0xE4, 0x00}));
    EXPECT_EQ(qvk_encode_levels(levels, 1, 4, out, sizeof out, nullptr), QVK_E_ARGUMENT);
    EXPECT_EQ(qvk_encode_levels_bound(128, 1), 0u);
    // The C++ form has no status to return, so an empty vector stands for the refusal. Even an
    // empty picture packs to some bytes, which keeps the two apart.
    EXPECT_EQ(qvk::encode_levels(bad_level, 1, 4), Bytes{});
}

// A bitmap in memory gives the .QVK file that qvkconv writes for it, and a
// refused header the status of the header check's refusal.
TEST(CApi, ConvertBitmapGivesQvkconvsFile)
{
    // The default for cut is larger than any file, so without that argument the bitmap stays
    // whole.
    const auto bitmap = [](std::int32_t width, std::int32_t height, std::uint16_t bits, std::size_t cut = SIZE_MAX) {
        qvk::fixture::BmpLayout layout{.width = width, .height = height, .bit_count = bits,
                                       .palette = qvk::fixture::grey_ramp_palette(), .pixels = {}};
        // A negative height marks a picture stored top row first, and the number of pixels depends
        // on its magnitude alone.
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(std::abs(height));
        // The indexes stay within 0 to 15, so the same pattern fits 4-bit and 8-bit pixels.
        for (std::size_t i = 0; i < count; ++i) layout.pixels.push_back(static_cast<std::uint8_t>((i * 7 + i / 5) % 16));
        Bytes file = qvk::fixture::build_bmp(layout);
        if (cut < file.size()) file.resize(cut);
        return file;
    };
    struct Case {
        const char* what;
        Bytes bmp;
        int status;
    };
    Bytes compressed = bitmap(8, 8, 8);
    // Byte 30 of a bitmap file is the low byte of the compression field, and byte 18 below is the
    // low byte of the width. Patching them afterwards changes the header and leaves the rest of a
    // valid file alone; 101 is one more than the widest picture accepted.
    compressed[30] = 1;
    Bytes wide = bitmap(8, 8, 8);
    wide[18] = 101;
    const std::vector<Case> cases = {
        {"4 bits, the largest picture", bitmap(100, 160, 4), QVK_OK},
        {"8 bits, an odd size", bitmap(37, 21, 8), QVK_OK},
        {"stored top row first", bitmap(9, -13, 4), QVK_OK},
        {"cut inside its pixels", bitmap(30, 30, 8, 700), QVK_OK},
        {"not a bitmap", Bytes{'P', 'K', 3, 4}, QVK_E_NOT_BITMAP},
        {"too wide", wide, QVK_E_TOO_LARGE},
        {"24 bits", bitmap(4, 4, 24), QVK_E_BIT_COUNT},
        {"compressed", compressed, QVK_E_COMPRESSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Room for the largest band image at its packed bound, so no case can fail for lack of
        // space and the status reflects the bitmap alone.
        Bytes out(qvk_packed_bound(QVK_MAX_BAND_IMAGE_SIZE));
        std::size_t written = 99;
        const char* text = nullptr;
        EXPECT_EQ(qvk_convert_bitmap(c.bmp.data(), c.bmp.size(), out.data(), out.size(), &written, &text), c.status);
        // The text is set on success as well as on refusal, and matches what qvk_error_text gives
        // for the status.
        EXPECT_STREQ(text, qvk_error_text(c.status));
        out.resize(written);
        // A new directory for each case keeps a PIC.QVK written for one bitmap from being read as
        // the result of the next.
        qvk::test::TempDir dir;
        qvk::test::write_file(dir / "PIC.BMP", c.bmp);
        const qvk::test::RunResult run = qvk::test::run_qvkconv({"PIC.BMP"}, dir.path());
        EXPECT_EQ(run.exit_code, c.status == QVK_OK ? 0 : 1);
        EXPECT_EQ(out, qvk::test::read_file(dir / "PIC.QVK"));  // empty after a refusal, as qvkconv leaves it
    }
    std::size_t written = 99;
    // The opening bytes and the end marker take 5 of these 8, and the 3 left are too few for the
    // packed 10-byte band image of a 4 x 4 picture.
    std::uint8_t small[8];
    const Bytes bmp = bitmap(4, 4, 4);
    EXPECT_EQ(qvk_convert_bitmap(bmp.data(), bmp.size(), small, sizeof small, &written, nullptr), QVK_E_OUTPUT_SIZE);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(qvk_convert_bitmap(bmp.data(), bmp.size(), small, sizeof small, nullptr, nullptr), QVK_E_ARGUMENT);
    // Null with size 0 is treated as an empty file, so the answer is that it is no bitmap, not
    // that the argument is bad. The text pointer may be null, but written may not.
    EXPECT_EQ(qvk_convert_bitmap(nullptr, 0, small, sizeof small, &written, nullptr), QVK_E_NOT_BITMAP);
}

// The size is 12, for 3 held bands of 4 rows in one column, and a buffer of just that size must
// satisfy the decoder. Without its last byte the image has 5 data bytes, which do not divide into
// 2-byte bands, and the size is 0.
TEST(CApi, DecodeSizeIsWhatDecodeNeeds)
{
    const std::uint8_t image[] = {0x02, 0x02, 0xFF, 0xFF, 0x00, 0x00, 0xF0, 0xF0};  // 1 x 10, 3 bands held
    EXPECT_EQ(qvk_decode_size(image, sizeof image), 12u);
    EXPECT_EQ(qvk_decode_size(image, 7), 0u);
    EXPECT_EQ(qvk_decode_size(nullptr, 0), 0u);
    std::vector<std::uint8_t> levels(qvk_decode_size(image, sizeof image));
    int width = 0;
    int height = 0;
    EXPECT_EQ(qvk_decode_band_image(image, sizeof image, levels.data(), levels.size(), &width, &height), QVK_OK);
}

TEST(CApi, VersionIsTheProjects)
{
    EXPECT_STREQ(qvk_version(), QVK_VERSION);
}

// Input and output placed in one arena in every way they can meet. A
// function whose buffers may not overlap either refuses overlapping ones
// with QVK_E_ARGUMENT or gives what it gives for separate ones; one whose
// buffers may overlap always gives that. Neither touches a byte outside its
// output, and buffers that only touch are separate.
using Call = std::function<int(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out, std::size_t out_size,
                               std::size_t* written)>;

// One function under test with an input it accepts. The functions differ in their parameters, so
// adapters bring them to the common Call signature, and one loop can then run them all.
struct OverlapCase {
    const char* what;
    Call call;
    Bytes input;
    std::size_t out_size;  // room enough for the result
    bool may_overlap;
};

struct Result {
    int status = 0;
    Bytes output;  // the written bytes
};

struct Placement {
    const char* what;
    std::ptrdiff_t in_offset;  // from the start of the output
    // The room given to the call in this placement. It can be less than the case asks for, and
    // then the separate call is given the same short room.
    std::size_t out_size;
    bool overlapping;
};

// Offsets count from the output's first byte, so a negative one puts the input's start before it.
// The input must have at least 2 bytes, or in_size - 2 would wrap around.
std::vector<Placement> placements(std::size_t in_size, std::size_t out_size)
{
    // Signed copies, because the offsets below negate the sizes and an unsigned negation would
    // wrap.
    const auto in = static_cast<std::ptrdiff_t>(in_size);
    const auto out = static_cast<std::ptrdiff_t>(out_size);
    // With the input at offset 1, two bytes more than its size leave one output byte free on
    // either side of it.
    const std::size_t larger = std::max(out_size, in_size + 2);
    return {
        {"the same buffer", 0, out_size, true},
        {"output inside the input", -1, in_size - 2, true},
        {"input inside the output", 1, larger, true},
        {"output begins at the input's last byte", 1 - in, out_size, true},
        {"output begins in the input's middle", -in / 2, out_size, true},
        {"input begins at the output's last byte", out - 1, out_size, true},
        {"input begins in the output's middle", out / 2, out_size, true},
        {"output just after the input", -in, out_size, false},
        {"output just before the input", out, out_size, false},
    };
}

// Gives the reference result: the same call with the input and the output in vectors of their own.
// The room is a parameter, so a placement too small for the result is compared with the same
// failure and not with a success.
Result call_apart(const OverlapCase& c, std::size_t out_size)
{
    const Bytes input = c.input;
    Bytes out(out_size);
    std::size_t written = 0;
    Result result;
    result.status = c.call(input.data(), input.size(), out.data(), out.size(), &written);
    result.output.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
    return result;
}

// A C++ caller's bytes: the band image, the packed file, grey levels and a
// bitmap, each with something of every kind in it (runs, literals, a partial band).
OverlapCase pack_case()
{
    // Five different bytes, a run of 40 and 30 bytes in which no two neighbours are equal, 75 in
    // all.
    Bytes band = {9, 8, 7, 6, 5};
    band.insert(band.end(), 40, 0xAA);
    for (int i = 0; i < 30; ++i) band.push_back(static_cast<std::uint8_t>(i * 37));
    return {"qvk_pack", qvk_pack, band, qvk_packed_bound(band.size()), false};
}

std::vector<std::uint8_t> some_levels(int width, int height)
{
    std::vector<std::uint8_t> levels;
    // The division by width is not reached for width 0, since the loop then has no rounds. With
    // width 7, the second row starts at i = 7 with level (2 + 1) % 5 = 3.
    for (int i = 0; i < width * height; ++i) levels.push_back(static_cast<std::uint8_t>((i / 3 + i / width) % 5));
    return levels;
}

std::vector<OverlapCase> overlap_cases()
{
    constexpr int width = 7;
    // Ten rows end in a partial band, so the 70 levels become 3 bands and decode to 7 * 12 = 84.
    constexpr int height = 10;
    const auto band_of = [](int w, int h, const std::vector<std::uint8_t>& levels) {
        Bytes band(qvk_band_image_size(w, h));
        std::size_t size = 0;
        // An EXPECT and not an ASSERT, because the latter returns without a value and cannot be
        // used in a lambda that returns one.
        EXPECT_EQ(qvk_encode_band_image(levels.data(), w, h, band.data(), band.size(), &size), QVK_OK);
        return band;
    };
    const Bytes band = band_of(width, height, some_levels(width, height));
    const OverlapCase pack = pack_case();
    const Bytes packed = qvk::pack(pack.input);
    qvk::fixture::BmpLayout layout{.width = 9, .height = 6, .bit_count = 4,
                                   .palette = qvk::fixture::grey_ramp_palette(), .pixels = {}};
    for (int i = 0; i < 9 * 6; ++i) layout.pixels.push_back(static_cast<std::uint8_t>(i * 5 % 16));
    const Bytes bitmap = qvk::fixture::build_bmp(layout);

    // Fits the two functions that take levels to the Call signature. The input size is dropped, as
    // width and height already fix how many levels are read.
    const auto encode = [](auto function) {
        return [function](const std::uint8_t* in, std::size_t, std::uint8_t* out, std::size_t out_size,
                          std::size_t* written) { return function(in, width, height, out, out_size, written); };
    };
    const Call decode = [](const std::uint8_t* in, std::size_t in_size, std::uint8_t* out, std::size_t out_size,
                           std::size_t* written) {
        // Zero at the start, so a decode that fails without setting the sizes counts as having
        // written nothing.
        int w = 0;
        int h = 0;
        const int status = qvk_decode_band_image(in, in_size, out, out_size, &w, &h);
        *written = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        return status;
    };
    const Call convert = [](const std::uint8_t* in, std::size_t in_size, std::uint8_t* out, std::size_t out_size,
                            std::size_t* written) {
        return qvk_convert_bitmap(in, in_size, out, out_size, written, nullptr);
    };
    return {
        pack,
        {"qvk_unpack", qvk_unpack, packed, pack.input.size(), false},
        {"qvk_encode_band_image", encode(qvk_encode_band_image), some_levels(width, height),
         qvk_band_image_size(width, height), false},
        {"qvk_decode_band_image", decode, band, static_cast<std::size_t>(width) * 12, false},
        {"qvk_encode_levels", encode(qvk_encode_levels), some_levels(width, height),
         qvk_encode_levels_bound(width, height), true},
        {"qvk_convert_bitmap", convert, bitmap, qvk_packed_bound(QVK_MAX_BAND_IMAGE_SIZE), true},
    };
}

TEST(CApi, OverlappingBuffersGiveTheSeparateResultOrAreRefused)
{
    constexpr std::size_t margin = 16;  // guard bytes on either side of both buffers
    constexpr std::uint8_t guard = 0xEE;
    for (const OverlapCase& c : overlap_cases()) {
        SCOPED_TRACE(c.what);
        for (const Placement& p : placements(c.input.size(), c.out_size)) {
            SCOPED_TRACE(p.what);
            const Result apart = call_apart(c, p.out_size);
            // Both buffers at offsets from the arena's start, the lower one at the margin.
            const std::ptrdiff_t low = std::min<std::ptrdiff_t>(0, p.in_offset);
            // The lower buffer begins right after the margin and the other keeps its distance. For
            // an offset of -1 the input is at 16 and the output at 17; for an offset of 1 the
            // output is at 16 and the input at 17.
            const std::size_t out_at = margin + static_cast<std::size_t>(-low);
            const std::size_t in_at = margin + static_cast<std::size_t>(p.in_offset - low);
            Bytes arena(std::max(out_at + p.out_size, in_at + c.input.size()) + margin, guard);
            std::copy(c.input.begin(), c.input.end(), arena.begin() + static_cast<std::ptrdiff_t>(in_at));
            // Taken after the input is in place, so the final loop also notices changes to input
            // bytes that lie outside the output.
            const Bytes before = arena;

            // Not 0, so a failing call has to set written itself before its output can match the
            // empty one of the separate call.
            std::size_t written = 99;
            const int status =
                c.call(arena.data() + in_at, c.input.size(), arena.data() + out_at, p.out_size, &written);
            // A refusal counts as caused by the placement when the separate call did not end the
            // same way. Any other status, failures included, has to equal that of the separate
            // call.
            if (status == QVK_E_ARGUMENT && apart.status != QVK_E_ARGUMENT) {
                EXPECT_TRUE(p.overlapping && !c.may_overlap) << "refused buffers that may meet";
                EXPECT_EQ(written, 0u);
            } else {
                EXPECT_EQ(status, apart.status);
                EXPECT_EQ(Bytes(arena.begin() + static_cast<std::ptrdiff_t>(out_at),
                                arena.begin() + static_cast<std::ptrdiff_t>(out_at + written)),
                          apart.output);
            }
            for (std::size_t i = 0; i < arena.size(); ++i) {
                // The whole room is exempt, not just the bytes written, so a function may use the
                // rest of its output as it likes.
                if (i >= out_at && i < out_at + p.out_size) continue;
                ASSERT_EQ(arena[i], before[i]) << "byte " << i << " outside the output changed";
            }
        }
    }
}

// The C++ functions that fill a vector the caller owns: input that lies in
// that vector's storage is refused, not read after it is replaced or freed.
TEST(CApi, CppInputInsideItsOwnResultIsRefused)
{
    const OverlapCase pack = pack_case();
    std::vector<std::uint8_t> band = qvk::pack(pack.input);
    // A view into the vector and not a copy. Once the refused call has emptied the vector, the
    // view must not be read again.
    const std::span<const std::uint8_t> file = band;
    EXPECT_EQ(qvk::unpack(file, band), qvk::Status::bad_argument);
    EXPECT_TRUE(band.empty());
    // A file behind other bytes of the vector.
    const Bytes packed = qvk::pack(pack.input);
    // With the file 5 bytes into the vector, its start differs from the vector's, so comparing the
    // two start addresses alone would miss the overlap.
    constexpr std::size_t before = 5;
    band.assign(before, 0);
    band.insert(band.end(), packed.begin(), packed.end());
    EXPECT_EQ(qvk::unpack(std::span(band).subspan(before), band), qvk::Status::bad_argument);
    Bytes unpacked;
    // The same bytes in a vector of their own unpack normally, so the refusals above come from the
    // overlap and not from the content.
    ASSERT_EQ(qvk::unpack(packed, unpacked), qvk::Status::ok);
    EXPECT_EQ(unpacked, pack.input);

    qvk::GreyPicture picture;
    Bytes image(qvk_band_image_size(7, 10));
    std::size_t written = 0;
    // The temporary vector of levels lives until the end of the full expression, so its data
    // pointer stays valid throughout the call.
    ASSERT_EQ(qvk_encode_band_image(some_levels(7, 10).data(), 7, 10, image.data(), image.size(), &written), QVK_OK);
    // The levels vector holds a valid band image here, so it can be passed as the input while the
    // picture that owns it is the result. The refusal also has to clear what the picture held.
    picture.levels = image;
    EXPECT_EQ(qvk::decode_band_image(picture.levels, picture), qvk::Status::bad_argument);
    EXPECT_TRUE(picture.levels.empty());
    EXPECT_EQ(picture.width, 0);
    ASSERT_EQ(qvk::decode_band_image(image, picture), qvk::Status::ok);
    EXPECT_EQ(picture.width, 7);
}

TEST(CApi, OverlapsIsSharingAByte)
{
    const std::uint8_t bytes[8] = {};
    const std::span<const std::uint8_t> all(bytes);
    EXPECT_TRUE(qvk::overlaps(all, all));
    // Bytes 0 to 2 and bytes 2 to 7 share byte 2. The next line swaps the arguments, because the
    // order must not matter.
    EXPECT_TRUE(qvk::overlaps(all.first(3), all.subspan(2)));
    EXPECT_TRUE(qvk::overlaps(all.subspan(2), all.first(3)));
    EXPECT_TRUE(qvk::overlaps(all, all.subspan(3, 1)));
    // Bytes 0 to 2 end where bytes 3 to 7 begin. Treating that shared boundary as an overlap would
    // refuse neighbouring buffers.
    EXPECT_FALSE(qvk::overlaps(all.first(3), all.subspan(3)));
    EXPECT_FALSE(qvk::overlaps(all.subspan(3), all.first(3)));
    // An empty span has no byte to share, even when its address lies inside the other span.
    EXPECT_FALSE(qvk::overlaps(all.subspan(4, 0), all));
    EXPECT_FALSE(qvk::overlaps(all, all.subspan(4, 0)));
}

}  // namespace
