// SPDX-License-Identifier: MIT
// The firmware decoder (qvk_tiny.h, built as C) on the host against the
// library: the same bytes and statuses on every golden file, every prefix
// of it and every file with one byte flipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "golden.h"
#include "qvk/qvk.h"
#include "qvk/qvk.hpp"
#include "qvk/qvk_tiny.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using qvk::tiny_test::golden_files;

// The tests compare the two decoders' results as plain ints, so each pair of constants must have
// the same number. A status that drifts stops the build here instead of showing up as puzzling
// test failures.
static_assert(QVK_TINY_OK == QVK_OK && QVK_TINY_E_ARGUMENT == QVK_E_ARGUMENT &&
              QVK_TINY_E_OUTPUT_SIZE == QVK_E_OUTPUT_SIZE && QVK_TINY_E_MAGIC == QVK_E_MAGIC &&
              QVK_TINY_E_FORMAT == QVK_E_FORMAT && QVK_TINY_E_TRUNCATED == QVK_E_TRUNCATED &&
              QVK_TINY_E_TRAILING == QVK_E_TRAILING && QVK_TINY_E_CODE_PAIR == QVK_E_CODE_PAIR &&
              QVK_TINY_E_LENGTH == QVK_E_LENGTH && QVK_TINY_E_SHORT == QVK_E_SHORT &&
              QVK_TINY_E_ODD_BAND_LENGTH == QVK_E_ODD_BAND_LENGTH && QVK_TINY_E_BAND_COUNT == QVK_E_BAND_COUNT,
              "the firmware decoder's statuses are the library's");

// Both decoders are given this same capacity, 1000 bytes above the largest band image, so an image
// that is too large for it must end in the same status in both.
constexpr std::size_t room = qvk::max_band_image_size + 1000;
// A band holds two bytes for each column of pixels, so 200 bytes are a band 100 pixels wide. A
// longer band must make the stream answer QVK_E_OUTPUT_SIZE.
constexpr std::size_t full_band = 200;

// Status and bytes are compared together by the defaulted operator, so one ASSERT_EQ of two
// results covers the bytes of a success and the count left by a failure.
struct Unpacked {
    int status;
    Bytes bytes;
    bool operator==(const Unpacked&) const = default;
};

Unpacked library_unpack(const Bytes& file, std::size_t cap)
{
    Bytes out(cap);
    // Starts at 99 rather than 0, so a call that returns without setting it gives a result of 99
    // bytes and cannot pass for one that reported an empty image.
    std::size_t written = 99;
    const int status = qvk_unpack(file.data(), file.size(), out.data(), cap, &written);
    out.resize(written);
    return {status, out};
}

// A file that fails leaves the buffer as it was: the check comes first.
Unpacked tiny_unpack(const Bytes& file, std::size_t cap)
{
    // The fill differs from the zeros library_unpack starts with, so bytes that a decoder counts
    // as written but did not write differ between the two results.
    constexpr std::uint8_t untouched = 0xA5;
    Bytes out(cap, untouched);
    std::size_t written = 99;
    const int status = qvk_tiny_unpack(file.data(), file.size(), out.data(), cap, &written);
    // This must come before the resize below, which drops the bytes behind written: on a failure
    // the whole buffer is compared, up to cap.
    if (status != QVK_OK) {
        EXPECT_EQ(out, Bytes(cap, untouched)) << "status " << status;
    }
    out.resize(written);
    return {status, out};
}

// Indices and bytes are kept apart so that the order of the calls and the joined bands can each be
// checked. Joined, the bands of a good file equal its band image without the two header bytes.
struct Bands {
    std::vector<unsigned> indices;
    Bytes bytes;  // every band handed over, one after the other
};

// The on_band callback of the tests. ctx must point to a Bands. The bytes are copied during the
// call because the stream has a single buffer of one band's size to work in. Returning 0 lets the
// stream go on; stop_at below shows what another value does.
int collect(void* ctx, unsigned band_index, const std::uint8_t* bytes, std::size_t len)
{
    auto& bands = *static_cast<Bands*>(ctx);
    bands.indices.push_back(band_index);
    bands.bytes.insert(bands.bytes.end(), bytes, bytes + len);
    return 0;
}

// The buffer is exactly band_cap bytes long, so the capacity told to the decoder is the real one.
// Bands are appended to what the caller's object already holds, so each call needs a new one.
int tiny_stream(const Bytes& file, std::size_t band_cap, Bands& bands)
{
    Bytes buffer(band_cap);
    return qvk_tiny_stream(file.data(), file.size(), buffer.data(), band_cap, collect, &bands);
}

// What streaming must say: the library's unpack, then its reading of the
// band image's header and length, then whether a band fits.
int expected_stream(const Bytes& file, std::size_t band_cap)
{
    // The order of the checks decides which status wins when several things are wrong: an
    // unpacking error hides a bad header, and a bad header hides a band that is too long. A band
    // length equal to band_cap still fits.
    Bytes band;
    qvk::Status status = qvk::unpack(file, band);
    if (status != qvk::Status::ok) return static_cast<int>(status);
    qvk::BandImageInfo info;
    status = qvk::read_band_image_info(band, info);
    if (status != qvk::Status::ok) return static_cast<int>(status);
    return static_cast<std::size_t>(info.band_length) > band_cap ? QVK_E_OUTPUT_SIZE : QVK_OK;
}

// Unpack and stream of one file against the library.
void expect_like_library(const Bytes& file, const std::string& what)
{
    // The ASSERT macros return from this helper only, so a caller's loop goes on with its next
    // file. The trace text names the file in each failure message.
    SCOPED_TRACE(what);
    const Unpacked expected = library_unpack(file, room);
    ASSERT_EQ(tiny_unpack(file, room), expected);
    Bands bands;
    const int status = tiny_stream(file, full_band, bands);
    ASSERT_EQ(status, expected_stream(file, full_band));
    // A stream that fails must do so before its first call of on_band, so a firmware never draws
    // part of a bad file. The comparisons below need a good image and are left out.
    if (status != QVK_OK) {
        ASSERT_TRUE(bands.indices.empty()) << "a file that fails shows nothing";
        return;
    }
    // The first two bytes of the image are its header, a band count and the band length, and are
    // not handed to on_band. Skipping them is valid here because the header was read without
    // error.
    ASSERT_EQ(Bytes(expected.bytes.begin() + 2, expected.bytes.end()), bands.bytes);
    const std::size_t band_length = expected.bytes[1];
    for (std::size_t i = 0; i < bands.indices.size(); ++i) ASSERT_EQ(bands.indices[i], i);
    // A band length of 0 would divide by zero and has no bands to hand over. Otherwise an image of
    // 8002 bytes with bands of 200 must give (8002 - 2) / 200 = 40 calls, numbered 0 to 39.
    ASSERT_EQ(bands.indices.size(), band_length == 0 ? 0 : (expected.bytes.size() - 2) / band_length);
}

TEST(TinyDecoder, GoldenFilesDecodeToTheLibrarysBytesAndLevels)
{
    // The statuses are checked to be QVK_OK here as well, since expect_like_library would also
    // pass if both decoders refused a golden file in the same way.
    for (const auto& golden : golden_files()) {
        SCOPED_TRACE(golden.name);
        expect_like_library(golden.qvk, "whole file");
        const Unpacked image = library_unpack(golden.qvk, room);
        ASSERT_EQ(image.status, QVK_OK);
        ASSERT_EQ(image.bytes.size(), qvk::band_image_size(golden.width, golden.height));

        // The grid has one byte per pixel. A band of n bytes covers 4 rows of n / 2 pixels, which
        // is 2n levels, so twice the largest image size has room for any grid.
        std::vector<std::uint8_t> levels(qvk::max_band_image_size * 2);
        int width = 0;
        int height = 0;
        ASSERT_EQ(qvk_decode_band_image(image.bytes.data(), image.bytes.size(), levels.data(), levels.size(), &width,
                                        &height),
                  QVK_OK);
        // The grid is stored row by row, so pixel x,y is at y * width + x. qvk_tiny_level finds
        // the same pixel straight from the band image, without a grid.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(qvk_tiny_level(image.bytes.data(), image.bytes.size(), static_cast<unsigned>(x),
                                         static_cast<unsigned>(y)),
                          levels[static_cast<std::size_t>(y * width + x)])
                    << x << "," << y;
            }
        }
        // The first pixel past each edge is outside.
        EXPECT_EQ(qvk_tiny_level(image.bytes.data(), image.bytes.size(), static_cast<unsigned>(width), 0),
                  QVK_E_ARGUMENT);
        EXPECT_EQ(qvk_tiny_level(image.bytes.data(), image.bytes.size(), 0, static_cast<unsigned>(height)),
                  QVK_E_ARGUMENT);
    }
}

TEST(TinyDecoder, EveryPrefixAndEveryFlippedByteEndsInTheLibrarysStatus)
{
    for (const auto& golden : golden_files()) {
        SCOPED_TRACE(golden.name);
        // Stops one byte short of the file, since the whole file has its own test. Length 0 is
        // included, so an empty file is tried too.
        for (std::size_t length = 0; length < golden.qvk.size(); ++length) {
            expect_like_library(Bytes(golden.qvk.begin(), golden.qvk.begin() + static_cast<std::ptrdiff_t>(length)),
                                "prefix of " + std::to_string(length));
        }
        for (std::size_t at = 0; at < golden.qvk.size(); ++at) {
            // The mask 0x80 turns a literal code into a run code and back: a literal of 3 bytes
            // becomes 0x83, a run of 6 copies. 0x01 changes a length by one, and 0xFF inverts the
            // whole byte.
            for (const std::uint8_t mask : {0x01, 0x80, 0xFF}) {
                Bytes file = golden.qvk;
                file[at] ^= mask;
                expect_like_library(file, "byte " + std::to_string(at) + " ^ " + std::to_string(mask));
            }
        }
        // The byte added is itself 0, the value of an end marker, so a decoder that skips zeros
        // behind the end would differ from the library here.
        expect_like_library(qvk::fixture::joined({golden.qvk, {0x00}}), "a byte behind the end marker");
    }
}

// count runs of copies bytes each (3 to 130), of 0x00: 00/00 pairs, level 4.
Bytes runs(std::size_t count, unsigned copies)
{
    constexpr unsigned run_bias = 125;  // run code 0x80 is 3 copies
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) {
        // 3 copies give 0x80 and 130 give 0xFF. Outside that range the code means something else:
        // 2 copies would give 127, a literal, and 131 would wrap to 0, the end marker.
        bytes.push_back(static_cast<std::uint8_t>(copies + run_bias));
        bytes.push_back(0);
    }
    return bytes;
}

TEST(TinyDecoder, HandMadeStreams)
{
    using qvk::fixture::joined;
    using qvk::fixture::repeated;
    const Bytes head{'Q', 'V', 'K', 1};
    // A code of 1 to 127 is followed by that many literal bytes, a code from 0x80 by one byte to
    // repeat code - 125 times, and 0 ends the file. In the run across two bands, the literal 1, 4
    // is the header and 0x85 gives 8 bytes of 0x55, two bands of 4. For 256 bands of 2 bytes, the
    // runs give 3 * 130 + 122 = 512 bytes.
    const std::vector<std::pair<const char*, Bytes>> cases{
        {"the example: literal, run, literal, run", joined({head, {2, 0x28, 0xC8, 0x83, 0, 2, 0x3C, 0x3C, 0x80, 0x41, 0}})},
        {"130 copies, then a literal 00", joined({head, {0xFF, 0, 1, 0, 0}})},
        {"the end marker alone: too short", joined({head, {0}})},
        {"a one-byte image", joined({head, {1, 7, 0}})},
        {"header 1 band of 8, two bands held", joined({head, {2, 1, 8, 0xFF, 0, 0x80, 0}})},
        {"a 127-byte literal", joined({head, {127}, repeated(127, 0), {0}})},
        {"a run code with no data byte", joined({head, {0x90}})},
        {"a literal one byte short", joined({head, {3, 1, 2}})},
        {"lower-case magic", {'q', 'v', 'k', 1, 0}},
        {"format 2", {'Q', 'V', 'K', 2, 0}},
        {"two bytes", {'Q', 'V'}},
        {"empty", {}},
        {"odd band length", joined({head, {2, 1, 3, 0}})},
        {"band length 0 with bytes behind", joined({head, {3, 5, 0, 9, 0}})},
        {"bands of 202 bytes", joined({head, {2, 1, 202, 0xFE, 0, 0xCD, 0}})},
        // The band image's header split over blocks, and blocks over bands.
        {"header: a literal of 1, then a run", joined({head, {1, 1, 0x80, 2, 0}})},
        {"header: a literal of 1, then a literal", joined({head, {1, 0, 3, 2, 0x28, 0xC8, 0}})},
        {"header and two bands from one run", joined({head, {0x83, 2, 0}})},
        {"header and one band from one run: a band too few", joined({head, {0x81, 2, 0}})},
        {"a run across two bands", joined({head, {2, 1, 4, 0x85, 0x55, 0}})},
        {"a literal across two bands", joined({head, {6, 2, 2, 1, 2, 3, 4, 0}})},
        // Images of runs, far larger than their files: the band count is
        // checked in steps of the size's bits, not of its bands.
        {"256 bands of 2 bytes, count 255", joined({head, {2, 255, 2}, runs(3, 130), runs(1, 122), {0}})},
        {"257 bands of 2 bytes, count 255", joined({head, {2, 255, 2}, runs(3, 130), runs(1, 124), {0}})},
        {"65000 bands of 2 bytes", joined({head, {2, 255, 2}, runs(1000, 130), {0}})},
        {"65000 bands of 2 bytes and one byte", joined({head, {2, 255, 2}, runs(1000, 130), {1, 9, 0}})},
        {"a band of 254 bytes and a byte", joined({head, {2, 0, 254}, runs(1, 128), runs(1, 127), {0}})},
    };
    // The table holds no statuses: the library's answer is the expected one, so a new case needs
    // only its name and its bytes.
    for (const auto& [what, file] : cases) expect_like_library(file, what);
}

TEST(TinyDecoder, BuffersAndArguments)
{
    // Held in a variable because file below refers into it; a reference into a temporary list
    // would dangle.
    const auto goldens = golden_files();
    const Bytes& file = goldens.front().qvk;
    const std::size_t size = library_unpack(file, room).bytes.size();
    // The capacities surround the exact size: size - 1 is one byte short, size just fits, and size
    // + 1 leaves a byte unused. The count and the status must match the library's for each.
    for (const std::size_t cap : {std::size_t{0}, std::size_t{1}, size - 1, size, size + 1}) {
        EXPECT_EQ(tiny_unpack(file, cap), library_unpack(file, cap)) << cap;
    }
    for (const std::size_t band_cap : {std::size_t{0}, std::size_t{2}, std::size_t{199}, std::size_t{200}}) {
        Bands bands;
        EXPECT_EQ(tiny_stream(file, band_cap, bands), expected_stream(file, band_cap)) << band_cap;
    }

    // Capacities larger than any image (the sizes at the top of size_t are
    // the check's statuses): buffers of the image and of one band claim them.
    {
        // Adding anything to this capacity wraps round to a small number, so a limit worked out as
        // a sum would come out wrong. The buffers are really only as long as the image and one
        // band, so the decoder may not write beyond those.
        constexpr std::size_t unbounded = SIZE_MAX;
        Bytes image(size);
        std::size_t image_written = 0;
        EXPECT_EQ(qvk_tiny_unpack(file.data(), file.size(), image.data(), unbounded, &image_written), QVK_OK);
        image.resize(image_written);
        EXPECT_EQ(image, library_unpack(file, room).bytes);
        Bands bands;
        Bytes band(full_band);
        EXPECT_EQ(qvk_tiny_stream(file.data(), file.size(), band.data(), unbounded, collect, &bands), QVK_OK);
        EXPECT_EQ(bands.bytes, Bytes(image.begin() + 2, image.end()));
    }

    std::uint8_t out[8];
    std::size_t written = 5;
    struct Call {
        const std::uint8_t* src;
        std::size_t src_len;
        std::uint8_t* dst;
        std::size_t cap;
        std::size_t* written;
    };
    // In turn: a null source with a length, a null destination, a null count, and a null source of
    // length 0. What the library answers to each is what the firmware decoder must answer.
    for (const Call& call : {Call{nullptr, 1, out, 8, &written}, Call{file.data(), file.size(), nullptr, 8, &written},
                             Call{file.data(), file.size(), out, 8, nullptr}, Call{nullptr, 0, out, 8, &written}}) {
        std::size_t library_written = 5;
        // The library gets a count of its own, and a null one where the call has none, so both
        // decoders see the same arguments and their counts can be compared afterwards.
        const int expected = qvk_unpack(call.src, call.src_len, call.dst, call.cap,
                                        call.written ? &library_written : nullptr);
        EXPECT_EQ(qvk_tiny_unpack(call.src, call.src_len, call.dst, call.cap, call.written), expected);
        if (call.written) {
            EXPECT_EQ(written, library_written);
        }
    }
    std::uint8_t band[200];
    EXPECT_EQ(qvk_tiny_stream(file.data(), file.size(), band, sizeof band, nullptr, nullptr), QVK_E_ARGUMENT);
    // collect would write through the null context, so this call and the next also rely on the
    // arguments being refused before any band is handed over.
    EXPECT_EQ(qvk_tiny_stream(nullptr, 4, band, sizeof band, collect, nullptr), QVK_E_ARGUMENT);
    EXPECT_EQ(qvk_tiny_stream(file.data(), file.size(), nullptr, 200, collect, nullptr), QVK_E_ARGUMENT);
}

struct Stopper {
    Bands bands;
    unsigned stop_after;
    int value;
};

// The band is recorded before the decision to stop, so the band that stops the stream is among
// those collected.
int stop_at(void* ctx, unsigned band_index, const std::uint8_t* bytes, std::size_t len)
{
    auto& stopper = *static_cast<Stopper*>(ctx);
    collect(&stopper.bands, band_index, bytes, len);
    return band_index == stopper.stop_after ? stopper.value : 0;
}

TEST(TinyDecoder, OnBandStopsTheStreamAndItsValueIsReturned)
{
    const Bytes file = golden_files().front().qvk;
    const Bytes image = library_unpack(file, room).bytes;
    const std::size_t band_length = image[1];
    // The index of the last band: 40 bands give 39. Stopping there checks that the value is
    // returned even when no band is left to hold back.
    const unsigned last = static_cast<unsigned>((image.size() - 2) / band_length) - 1;
    for (const unsigned stop_after : {0u, 17u, last}) {
        // The values include negative ones, one that is also a library status, and both ends of
        // int, because the stream must pass the value through unchanged. 0 is left out, as it
        // means go on.
        for (const int value : {1, -1, QVK_E_TRUNCATED, 0x5A, INT_MIN, INT_MAX}) {
            SCOPED_TRACE("band " + std::to_string(stop_after) + ", value " + std::to_string(value));
            Stopper stopper{{}, stop_after, value};
            Bytes band(full_band);
            EXPECT_EQ(qvk_tiny_stream(file.data(), file.size(), band.data(), band.size(), stop_at, &stopper), value);
            ASSERT_EQ(stopper.bands.indices.size(), stop_after + 1u) << "no band after the one that stops";
            // The bands up to and including the stopping one: after band 17 with bands of 200
            // bytes, that is 18 * 200 = 3600 bytes from behind the header.
            EXPECT_EQ(stopper.bands.bytes,
                      Bytes(image.begin() + 2, image.begin() + 2 + static_cast<std::ptrdiff_t>((stop_after + 1) * band_length)));
        }
    }
}

// One-byte literals lead the image by the most: a byte of it for two of the
// file. Runs let the image lead.
Bytes packed(const std::vector<Bytes>& blocks)
{
    // Adds the magic, the format byte and the end marker. The blocks must bring their own codes;
    // with no blocks the result is a file of 5 bytes whose image is empty.
    Bytes file{'Q', 'V', 'K', 1};
    for (const Bytes& block : blocks) file.insert(file.end(), block.begin(), block.end());
    file.push_back(0);
    return file;
}

std::vector<Bytes> one_byte_literals(std::size_t count)
{
    std::vector<Bytes> blocks;
    // 37 is odd, so the low byte of i * 37 takes 256 different values before it repeats, and a
    // byte read from the wrong place shows up in the image.
    for (std::size_t i = 0; i < count; ++i) blocks.push_back({1, static_cast<std::uint8_t>(i * 37)});
    return blocks;
}

std::vector<Bytes> joined_blocks(std::vector<Bytes> first, const std::vector<Bytes>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Files of random blocks, most of them short literals.
std::vector<Bytes> random_files(std::size_t count)
{
    // The seed is fixed, and the standard fixes the numbers this generator gives, so a failing
    // file turns up again in the next run.
    std::mt19937 random(20270103);
    std::vector<Bytes> files;
    for (std::size_t f = 0; f < count; ++f) {
        std::vector<Bytes> blocks(random() % 12);
        for (Bytes& block : blocks) {
            const unsigned kind = random() % 8;
            // Of 8 kinds, 5 give a literal of one byte, 2 a literal of 1 to 127 bytes and 1 a run
            // of 3 to 130 copies. No code is 0, which would end the file early.
            if (kind < 5) {
                block.push_back(1);
            } else if (kind < 7) {
                block.push_back(static_cast<std::uint8_t>(1 + random() % 127));
            } else {
                block.push_back(static_cast<std::uint8_t>(0x80 + random() % 128));
            }
            const std::size_t bytes = block[0] < 0x80 ? block[0] : 1;
            for (std::size_t i = 0; i < bytes; ++i) block.push_back(static_cast<std::uint8_t>(random()));
        }
        files.push_back(packed(blocks));
    }
    return files;
}

// The file put at offset `at` of a memory that holds dst, a buffer of cap
// bytes, `guard` bytes in; unpacked in place, the whole memory must be as
// before but for the image in dst.
void expect_in_place(const Bytes& file, const Bytes& image, std::size_t cap, std::size_t guard, std::size_t at)
{
    const std::size_t margin = QVK_TINY_IN_PLACE_MARGIN(file.size());
    Bytes memory(guard + cap + guard);
    // Neighbouring bytes of this pattern differ, so a stray write or a shifted copy is very likely
    // to change the memory visibly.
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(0xC3 ^ i);
    std::copy(file.begin(), file.end(), memory.begin() + static_cast<std::ptrdiff_t>(at));
    Bytes expected = memory;
    // A file whose end is past dst but short of the image and the margin
    // past it is refused; any other place unpacks.
    const std::size_t end = at + file.size();
    // An end at or before guard means the file lies wholly in front of dst. With a 7-byte file, a
    // 1-byte image and guard 10, an end up to 10 unpacks, an end from 11 up to 10 + margin is
    // refused, and from 11 + margin on it unpacks again.
    const bool refused = end > guard && end < guard + image.size() + margin;
    // The image is laid over the file's copy, as unpacking in place does where they overlap. File
    // bytes outside the image must survive, and after a refusal nothing may have changed.
    if (!refused) std::copy(image.begin(), image.end(), expected.begin() + static_cast<std::ptrdiff_t>(guard));
    std::size_t written = 99;
    const int status = qvk_tiny_unpack(memory.data() + at, file.size(), memory.data() + guard, cap, &written);
    ASSERT_EQ(status, refused ? QVK_E_ARGUMENT : QVK_OK) << "file at " << at << ", dst at " << guard << ", cap " << cap;
    ASSERT_EQ(written, refused ? 0 : image.size());
    ASSERT_EQ(memory, expected) << "file at " << at << ", dst at " << guard << ", cap " << cap;
}

TEST(TinyDecoder, InPlaceWithTheMarginAndAnywhereElseTheImageOrARefusal)
{
    std::vector<Bytes> files;
    for (const auto& golden : golden_files()) files.push_back(golden.qvk);
    files.push_back(packed({}));
    for (const std::size_t count : {1u, 2u, 3u, 60u, 1000u}) files.push_back(packed(one_byte_literals(count)));
    // The runs stand before the literals in one file and behind them in the other, so the image
    // gets ahead of the file early in one and late in the other.
    files.push_back(packed(joined_blocks({{2, 9, 9}}, one_byte_literals(40))));
    files.push_back(packed(joined_blocks({{0xFF, 5}, {0xFF, 6}}, one_byte_literals(300))));
    files.push_back(packed(joined_blocks(one_byte_literals(300), {{0xFF, 5}, {0xFF, 6}})));
    for (const Bytes& file : random_files(3000)) files.push_back(file);

    for (const Bytes& file : files) {
        SCOPED_TRACE(::testing::PrintToString(Bytes(file.begin(), file.begin() + std::min<std::ptrdiff_t>(24, static_cast<std::ptrdiff_t>(file.size())))));
        const Unpacked unpacked = library_unpack(file, room);
        // Only a file that unpacks has an image whose place can be tested.
        if (unpacked.status != QVK_OK) continue;
        const Bytes& image = unpacked.bytes;
        const std::size_t margin = QVK_TINY_IN_PLACE_MARGIN(file.size());
        // This also makes any file that starts behind the image acceptable: its end is then at
        // least the image and the margin past the start of dst. The next check keeps fitted -
        // file.size() below from wrapping.
        ASSERT_LE(margin, file.size()) << "a buffer of the image's and the file's size holds both";
        ASSERT_GE(image.size() + margin, file.size()) << "a buffer of the image's size and the margin holds the file";
        // Leaves room for the whole file in front of dst with 3 bytes to spare, so the places
        // before, across and behind dst can all be tried.
        const std::size_t guard = file.size() + 3;
        const std::size_t fitted = image.size() + margin;
        // At the end of a buffer of the image and the margin, and of one a
        // byte shorter (refused), then at every place in and around dst
        // (for large files, around the places where the outcome changes).
        expect_in_place(file, image, fitted, guard, guard + fitted - file.size());
        expect_in_place(file, image, fitted + 5, guard, guard + fitted + 5 - file.size());
        // Here the file ends one byte too early, yet the buffer still has room for the image, so
        // the refusal comes from the file's place and not from the capacity.
        if (fitted - 1 >= std::max(file.size(), image.size())) {
            expect_in_place(file, image, fitted - 1, guard, guard + fitted - 1 - file.size());
        }
        const std::size_t cap = fitted + 2;
        // The last offset at which the file still ends inside the memory of guard + cap + guard
        // bytes.
        const std::size_t last = 2 * guard + cap - file.size();
        const bool every_place = last < 1500;
        for (std::size_t at = 0; at <= last; ++at) {
            const std::size_t end = at + file.size();
            // The first part is true for every file that ends at or before dst, since the
            // difference is then 0, and for ends 1 or 2 bytes past its start. The others cover 2
            // bytes either side of the end that is first accepted and of the end of the image.
            const bool near_a_change = end - std::min(end, guard) < 3 || (end > guard + fitted - 3 && end < guard + fitted + 3) ||
                                       (at > guard + image.size() - 3 && at < guard + image.size() + 3);
            if (every_place || near_a_change || at % 97 == 0) expect_in_place(file, image, cap, guard, at);
        }
    }
}

TEST(TinyDecoder, LevelsOfEveryCodePairAndOutsideTheImage)
{
    // One column, one band: row r holds the pair (first, second) in the
    // bits of row r.
    const int level_of_pair[4][4] = {{4, -7, -7, -7}, {3, -7, -7, -7}, {-7, 2, -7, -7}, {-7, -7, 1, 0}};
    // Five of the sixteen pairs have a level, from 0/0 for level 4 to 3/3 for level 0; the others
    // must give the negative status in the table.
    for (unsigned first = 0; first < 4; ++first) {
        for (unsigned second = 0; second < 4; ++second) {
            for (unsigned row = 0; row < 4; ++row) {
                // Row 0 is in the top two bits of each byte and row 3 in the lowest two. The pair
                // 3/2 in row 1 is shifted by 4, giving the bytes 0x30 and 0x20, and must read as
                // level 1.
                const unsigned shift = 6 - 2 * row;
                const std::uint8_t image[4] = {1, 2, static_cast<std::uint8_t>(first << shift),
                                               static_cast<std::uint8_t>(second << shift)};
                EXPECT_EQ(qvk_tiny_level(image, sizeof image, 0, row), level_of_pair[first][second])
                    << first << "/" << second << " row " << row;
                // The same two bytes without the header, as on_band gets them: the row is then
                // counted within the band.
                EXPECT_EQ(qvk_tiny_band_level(image + 2, 2, 0, row), level_of_pair[first][second]);
            }
        }
    }
    const std::uint8_t image[4] = {1, 2, 0, 0};
    // One byte is less than the header, which is a different error from a pixel outside a complete
    // one.
    EXPECT_EQ(qvk_tiny_level(image, 1, 0, 0), QVK_E_SHORT);
    EXPECT_EQ(qvk_tiny_level(image, 3, 0, 0), QVK_E_ARGUMENT);  // the band is cut
    EXPECT_EQ(qvk_tiny_level(image, 4, 1, 0), QVK_E_ARGUMENT);
    EXPECT_EQ(qvk_tiny_level(image, 4, 0, 4), QVK_E_ARGUMENT);
    // A row far below the image must be refused like the nearest one, not wrapped back into the
    // image.
    EXPECT_EQ(qvk_tiny_level(image, 4, 0, 0xFFFFu), QVK_E_ARGUMENT);
    EXPECT_EQ(qvk_tiny_level(nullptr, 4, 0, 0), QVK_E_ARGUMENT);
    // A band has rows 0 to 3, so row 4 is outside even though its bytes are complete.
    EXPECT_EQ(qvk_tiny_band_level(image + 2, 2, 0, 4), QVK_E_ARGUMENT);
}

}  // namespace
