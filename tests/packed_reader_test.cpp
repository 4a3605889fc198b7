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

// The four bytes that open a well-formed file: a three-byte magic, then the format byte, 0x01
// here. The packed stream follows, and each block in it starts with a code byte. 0x01 to 0x7F
// announces that many literal bytes, 0x80 to 0xFF repeats the next byte (code - 125) times, and
// 0x00 ends the stream.
const Bytes header = {'Q', 'V', 'K', 0x01};

// Fills the bytes with 1, 2, 3 and so on, so a lost or shifted byte shows up in a comparison. Up
// to a count of 255 no byte is 0x00; the 256th would wrap round to it.
Bytes counting(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    return bytes;
}

TEST(PackedReader, UnpacksEveryKindOfBlock)
{
    struct Case {
        const char* name;
        Bytes file;
        Bytes band_image;
    };
    // The 13-byte example traces as 02: two literals, 83: 131 - 125 = 6 zeros, 02: two more
    // literals, 80: 3 copies of 41, which makes 2 + 6 + 2 + 3 = 13. The later rows place 0x00 and
    // code values where data belongs, since a byte's meaning depends on its position and not on
    // its value.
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
        Bytes image = {0xEE};  // cleared first
        EXPECT_EQ(qvk::unpack(c.file, image), UnpackStatus::ok);
        EXPECT_EQ(image, c.band_image);
    }
}

TEST(PackedReader, RefusesMalformedFiles)
{
    struct Case {
        const char* name;
        Bytes file;
        UnpackStatus status;
        Bytes unpacked_before;  // what the band image holds after the refusal
    };
    // The rows follow the order of the checks: magic, format byte, then stream. Blocks completed
    // before the refusal stay in the image, but a literal block cut short adds nothing: 03 41 42
    // leaves it empty, while 01 41 7F leaves the 41.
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
        // A fresh vector for each case, so whatever it holds afterwards came from this file alone.
        Bytes image;
        EXPECT_EQ(qvk::unpack(c.file, image), c.status);
        EXPECT_EQ(image, c.unpacked_before);
        EXPECT_NE(std::string(qvk::status_text(c.status)), "");
    }
}

TEST(PackedReader, EveryPrefixOfAValidFileIsRefused)
{
    // Several data bytes are 0x00, but only the last byte of the file is a 0x00 in code position.
    // A prefix that stops just after a zero data byte must therefore still count as unfinished.
    const Bytes file = joined({header, {0x02, 0x00, 0xC8, 0x83, 0x00, 0x7F}, counting(127),
                               {0xFF, 0x00, 0x01, 0x00, 0x80, 0x7F, 0x00}});
    Bytes image;
    // The whole file has to unpack first; otherwise the refusals below would prove nothing about
    // the cut.
    ASSERT_EQ(qvk::unpack(file, image), UnpackStatus::ok);
    for (std::size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        // With 0 to 2 bytes the magic is incomplete. From 3 bytes on it matches, and what is
        // missing is the format byte, the rest of a block or the end marker.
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
    EXPECT_EQ(qvk::unpack(file, image, {132}), UnpackStatus::ok);
    EXPECT_EQ(image.size(), 132u);
    // The two literals fit and leave room for 129 bytes, one short of the run's 130 copies.
    EXPECT_EQ(qvk::unpack(file, image, {131}), UnpackStatus::output_too_small);
    EXPECT_EQ(qvk::unpack(file, image, {1}), UnpackStatus::output_too_small);

    Bytes buffer(132);
    std::size_t written = 0;
    // In this overload the buffer's own size is the limit, and written receives the number of
    // bytes unpacked.
    EXPECT_EQ(qvk::unpack(file, buffer, written), UnpackStatus::ok);
    EXPECT_EQ(written, 132u);
    EXPECT_EQ(buffer, joined({{0x41, 0x42}, repeated(130, 0x43)}));
    Bytes small(131);
    EXPECT_EQ(qvk::unpack(file, small, written), UnpackStatus::output_too_small);
    // written still held 132 from the successful call, so this shows that a refusal resets it.
    EXPECT_EQ(written, 0u);
    // A malformed file says so before any limit is reached.
    EXPECT_EQ(qvk::unpack(joined({header, {0x02, 0x41}}), small, written), UnpackStatus::truncated);
}

// Only the first three bytes count: the format byte may be absent or have another value, but the
// magic must stand at the very start.
TEST(PackedReader, MagicTest)
{
    EXPECT_TRUE(qvk::has_packed_magic(Bytes{'Q', 'V', 'K'}));
    EXPECT_TRUE(qvk::has_packed_magic(Bytes{'Q', 'V', 'K', 0x07, 0x01}));
    EXPECT_FALSE(qvk::has_packed_magic(Bytes{'Q', 'V'}));
    EXPECT_FALSE(qvk::has_packed_magic(Bytes{'B', 'M', 'Q', 'V', 'K'}));
    EXPECT_FALSE(qvk::has_packed_magic(Bytes{}));
}

}  // namespace
