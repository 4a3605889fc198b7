// SPDX-License-Identifier: MIT
// The packed image reader: what it unpacks, and how it refuses a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "qvk/qvk.hpp"
#include "test_support.h"

namespace {

using UnpackStatus = qvk::Status;
using qvk::fixture::joined;
using qvk::fixture::repeated;
using qvk::test::Bytes;

// The three magic bytes and the format byte 1, put in front of a packed stream by most cases.
// Alone it is refused as truncated, since even an empty stream needs its 0x00 end marker.
const Bytes header = {'Q', 'V', 'K', 0x01};

// Gives 1, 2, 3 and so on, so that a byte dropped, doubled or moved in a literal block shows in
// the comparison. With the 127 bytes asked for here the values end at 0x7F; past 255 the cast
// would wrap to 0.
Bytes counting(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    return bytes;
}

// A code byte from 01 to 7F is followed by that many literal bytes, one from 80 to FF by a single
// byte that is copied code - 125 times, and 00 ends the stream. In the 13-byte example 0x83 is
// 131, so the zero after it is written 6 times.
TEST(PackedReader, UnpacksEveryKindOfBlock)
{
    struct Case {
        const char* name;
        Bytes file;
        // Just the unpacked bytes: unpack does not ask that they form a valid band image, and a
        // lone 0x41 is expected with status ok.
        Bytes band_image;
    };
    // The last case puts code values where data belongs: 02 takes 80 and FF as literals, then 81
    // repeats 7F 129 - 125 = 4 times. A reader that looked at data bytes as codes would lose its
    // place there.
    const std::vector<Case> cases = {
        {"empty stream, 5-byte file", joined({header, {0x00}}), {}},
        {"the 13-byte example",
         joined({header, {0x02, 0x28, 0xC8, 0x83, 0x00, 0x02, 0x3C, 0x3C, 0x80, 0x41, 0x00}}),
         {0x28, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C, 0x3C, 0x41, 0x41, 0x41}},
        {"131 x 00", joined({header, {0xFF, 0x00, 0x01, 0x00, 0x00}}), repeated(131, 0x00)},
        {"code 80 is 3 copies", joined({header, {0x80, 0x41, 0x00}}), repeated(3, 0x41)},
        {"code FF is 130 copies", joined({header, {0xFF, 0x41, 0x00}}), repeated(130, 0x41)},
        {"code 01 is a single byte", joined({header, {0x01, 0x41, 0x00}}), {0x41}},
        {"code 7F is 127 bytes", joined({header, {0x7F}, counting(127), {0x00}}), counting(127)},
        {"00 inside a literal block", joined({header, {0x03, 0x00, 0x00, 0x00, 0x00}}), repeated(3, 0x00)},
        {"00 as a run's byte", joined({header, {0x80, 0x00, 0x00}}), repeated(3, 0x00)},
        {"code byte values as data", joined({header, {0x02, 0x80, 0xFF, 0x81, 0x7F, 0x00}}),
         joined({{0x80, 0xFF}, repeated(4, 0x7F)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stale 0xEE would stay in front of the result if unpack appended to the vector, and
        // even the empty stream would then fail.
        Bytes image = {0xEE};  // cleared first
        EXPECT_EQ(qvk::unpack(c.file, image), UnpackStatus::ok);
        EXPECT_EQ(image, c.band_image);
    }
}

// The cases also fix the order of the checks: magic, format byte, stream, then what follows the
// end marker. The files with a wrong format byte hold a complete empty stream, so nothing but that
// byte can refuse them.
TEST(PackedReader, RefusesMalformedFiles)
{
    struct Case {
        const char* name;
        Bytes file;
        UnpackStatus status;
        // A block comes out whole or not at all. 03 41 42 has two of its three bytes and leaves
        // nothing, while 01 41 7F leaves the 41 of the block that was complete.
        Bytes unpacked_before;  // what the band image holds after the refusal
    };
    const std::vector<Case> cases = {
        {"empty file", {}, UnpackStatus::bad_magic, {}},
        {"two bytes of the magic", {'Q', 'V'}, UnpackStatus::bad_magic, {}},
        {"other magic", {'Q', 'V', 'R', 0x01, 0x00}, UnpackStatus::bad_magic, {}},
        {"magic in lower case", {'q', 'v', 'k', 0x01, 0x00}, UnpackStatus::bad_magic, {}},
        {"magic without format byte", {'Q', 'V', 'K'}, UnpackStatus::truncated, {}},
        {"format byte 0", {'Q', 'V', 'K', 0x00, 0x00}, UnpackStatus::bad_format, {}},
        {"format byte 2", {'Q', 'V', 'K', 0x02, 0x00}, UnpackStatus::bad_format, {}},
        {"format byte FF", {'Q', 'V', 'K', 0xFF, 0x00}, UnpackStatus::bad_format, {}},
        {"no packed stream", header, UnpackStatus::truncated, {}},
        {"ends inside a literal block", joined({header, {0x03, 0x41, 0x42}}), UnpackStatus::truncated, {}},
        {"ends right after a literal code", joined({header, {0x01, 0x41, 0x7F}}), UnpackStatus::truncated, {0x41}},
        {"ends after a run code byte", joined({header, {0x01, 0x41, 0x80}}), UnpackStatus::truncated, {0x41}},
        {"whole blocks, no end marker", joined({header, {0x02, 0x41, 0x42, 0x81, 0x43}}), UnpackStatus::truncated,
         {0x41, 0x42, 0x43, 0x43, 0x43, 0x43}},
        {"a byte after the end marker", joined({header, {0x00, 0x00}}), UnpackStatus::trailing_bytes, {}},
        {"a second file after the first", joined({header, {0x80, 0x41, 0x00}, header, {0x00}}),
         UnpackStatus::trailing_bytes, {0x41, 0x41, 0x41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image;
        EXPECT_EQ(qvk::unpack(c.file, image), c.status);
        EXPECT_EQ(image, c.unpacked_before);
        // This asks only that a text exists; the exact wording for image files is checked in
        // EveryRefusalHasItsStatusAndReason.
        EXPECT_NE(std::string(qvk::status_text(c.status)), "");
    }
}

TEST(PackedReader, EveryPrefixOfAValidFileIsRefused)
{
    // 4 + 6 + 127 + 7 = 144 bytes, with zeros as literal data and as the byte of a run. A reader
    // that took one of them for the end marker would give a wrong status for some prefix.
    const Bytes file = joined({header, {0x02, 0x00, 0xC8, 0x83, 0x00, 0x7F}, counting(127),
                               {0xFF, 0x00, 0x01, 0x00, 0x80, 0x7F, 0x00}});
    Bytes image;
    // The whole file has to unpack first, or the refusals below would prove nothing about cutting
    // it.
    ASSERT_EQ(qvk::unpack(file, image), UnpackStatus::ok);
    for (std::size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        // Two bytes cannot hold the magic. From the third byte on the file is known as a packed
        // image, so a missing format byte already counts as truncated.
        const UnpackStatus expected = length < 3 ? UnpackStatus::bad_magic : UnpackStatus::truncated;
        EXPECT_EQ(qvk::unpack(prefix, image), expected);
    }
}

// A caller's limit: the band image that fits is unpacked, one byte more
// than the limit is refused, into a buffer as into a vector.
TEST(PackedReader, SizeLimit)
{
    const Bytes file = joined({header, {0x02, 0x41, 0x42, 0xFF, 0x43, 0x00}});  // 132 bytes
    Bytes image;
    // A limit equal to the unpacked size, 2 literals and 130 copies, is enough.
    EXPECT_EQ(qvk::unpack(file, image, {132}), UnpackStatus::ok);
    EXPECT_EQ(image.size(), 132u);
    // With 131 the lack falls in the run, which finds room for 129 of its 130 copies; with 1,
    // below, it falls in the literal block. Both kinds of block have to check the limit.
    EXPECT_EQ(qvk::unpack(file, image, {131}), UnpackStatus::output_too_small);
    EXPECT_EQ(qvk::unpack(file, image, {1}), UnpackStatus::output_too_small);

    // In this overload the size of the buffer is the limit, and written tells how much of it was
    // filled.
    Bytes buffer(132);
    std::size_t written = 0;
    EXPECT_EQ(qvk::unpack(file, buffer, written), UnpackStatus::ok);
    EXPECT_EQ(written, 132u);
    EXPECT_EQ(buffer, joined({{0x41, 0x42}, repeated(130, 0x43)}));
    Bytes small(131);
    EXPECT_EQ(qvk::unpack(file, small, written), UnpackStatus::output_too_small);
    // written still held 132 from the call before, so the 0 shows that a refusal resets it.
    EXPECT_EQ(written, 0u);
    // A malformed file says so before any limit is reached.
    EXPECT_EQ(qvk::unpack(joined({header, {0x02, 0x41}}), small, written), UnpackStatus::truncated);
}

// The test of the magic looks at the first three bytes and no further: format byte 7 still passes,
// while the same three letters behind two others do not.
TEST(PackedReader, MagicTest)
{
    EXPECT_TRUE(qvk::has_packed_magic(Bytes{'Q', 'V', 'K'}));
    EXPECT_TRUE(qvk::has_packed_magic(Bytes{'Q', 'V', 'K', 0x07, 0x01}));
    EXPECT_FALSE(qvk::has_packed_magic(Bytes{'Q', 'V'}));
    EXPECT_FALSE(qvk::has_packed_magic(Bytes{'B', 'M', 'Q', 'V', 'K'}));
    EXPECT_FALSE(qvk::has_packed_magic(Bytes{}));
}

// The one check of a whole file that every reader of .QVK and .QVR files
// makes: which kind a file is taken for, what refuses it, and what it says.
TEST(ImageFile, EveryRefusalHasItsStatusAndReason)
{
    using qvk::ImageFileKinds;
    // A 2 x 8 picture: 2 bands of 4 bytes, packed as a literal block and a run.
    const Bytes band = {2, 4, 0xF9, 0xE4, 0, 0, 0, 0, 0, 0};
    // The literal block carries the first 4 of the 10 bytes, and 0x83 gives the remaining 6 as
    // zeros.
    const Bytes packed = joined({header, {0x04, 2, 4, 0xF9, 0xE4, 0x83, 0x00, 0x00}});
    struct Case {
        const char* name;
        Bytes file;
        ImageFileKinds kinds;
        UnpackStatus status;
        // Follows from the magic, not from success: a packed file that is cut short or too large
        // still counts as packed.
        bool packed;
        // True when the band image itself is at fault, whether it came out of a packed file or was
        // the file. An error in the packing, or a file over the size limit, leaves it false.
        bool band_image_refused;
        std::string reason;
    };
    const auto any = ImageFileKinds::packed_or_band;
    const auto only_packed = ImageFileKinds::packed_only;
    // Some cases fix which check comes first. The oversized packed file has bytes after its end
    // marker, and the oversized band image lacks the magic that packed_only asks for, yet both are
    // refused for their size. The 0x84 case unpacks to 4 + 7 = 11 bytes where 2 + 2 x 4 = 10 are
    // right. The last file is small, but its 505 run blocks of 130 copies make 65650 bytes.
    const std::vector<Case> cases = {
        {"packed", packed, any, UnpackStatus::ok, true, false, ""},
        {"band image", band, any, UnpackStatus::ok, false, false, ""},
        {"band image, packed only", band, only_packed, UnpackStatus::bad_magic, false, false,
         "not a packed image (no \"QVK\" magic)"},
        {"cut short", Bytes(packed.begin(), packed.end() - 1), any, UnpackStatus::truncated, true, false,
         "packed stream ends before its end marker"},
        {"trailing byte", joined({packed, {0x00}}), only_packed, UnpackStatus::trailing_bytes, true, false,
         "bytes after the end marker"},
        {"packed, a byte too many", joined({header, {0x04, 2, 4, 0xF9, 0xE4, 0x84, 0x00, 0x00}}), only_packed,
         UnpackStatus::bad_length, true, true, "holds an invalid band image: length is not 2 + bands x band length"},
        {"band image, odd length", {1, 3, 0, 0, 0}, any, UnpackStatus::odd_band_length, false, true,
         "no \"QVK\" magic, and not a band image: band length is odd (every column takes 2 bytes)"},
        {"largest packed and a byte", joined({packed, Bytes(qvk::max_packed_file_size + 1 - packed.size())}), any,
         UnpackStatus::file_too_large, true, false, "larger than any valid packed image (more than 65802 bytes)"},
        {"largest band image and a byte", Bytes(qvk::max_band_file_size + 1), only_packed,
         UnpackStatus::file_too_large, false, false, "larger than any valid band image (more than 65282 bytes)"},
        {"unpacks to too much", joined({header, repeated(1010, 0xFF), {0x00}}), any, UnpackStatus::output_too_small,
         true, false, "unpacks to more than any band image holds (65282 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvk::ImageFile file = qvk::read_image_file(c.file, c.kinds);
        EXPECT_EQ(file.status, c.status);
        EXPECT_EQ(file.packed, c.packed);
        EXPECT_EQ(file.band_image_refused, c.band_image_refused);
        EXPECT_EQ(qvk::image_file_reason(file), c.reason);
        // A sound packing gives its band image, whatever that holds.
        if (c.band_image_refused) {
            // The refused bytes are still handed over, also for the file that was not packed.
            EXPECT_FALSE(file.band_image.empty());
        }
        // The cases that succeed are the same picture, packed and not, so both ways have to end in
        // the same band image and size.
        if (c.status == UnpackStatus::ok) {
            EXPECT_EQ(file.band_image, band);
            EXPECT_EQ(file.picture.width, 2);
            EXPECT_EQ(file.picture.height, 8);
        }
    }
}

TEST(ImageFile, APictureOfNoPixelsSaysWhichSideIsZero)
{
    // The reason depends on the two sides alone, so the picture needs no pixels here.
    qvk::GreyPicture picture;
    picture.width = 0;
    picture.height = 8;
    EXPECT_EQ(qvk::empty_picture_reason(picture, "preview"), "picture has width 0, no preview can be made");
    picture.width = 3;
    picture.height = 0;
    EXPECT_EQ(qvk::empty_picture_reason(picture, "bitmap"), "picture has height 0, no bitmap can be made");
    // With both sides above zero there is nothing to refuse, which the function says with an empty
    // string.
    picture.height = 4;
    EXPECT_EQ(qvk::empty_picture_reason(picture, "preview"), "");
}

}  // namespace
