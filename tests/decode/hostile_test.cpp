// SPDX-License-Identifier: MIT
// Pictures made to hurt the decoders (hostile_pictures.h): each is refused
// with its reason, by the decoders and by qvkprep as a user runs it; the
// reading rules (the signature first, the size limit) and the memory budget
// that a batch shares.
#include <gtest/gtest.h>

#include <png.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "decode/decode.h"
#include "hostile_pictures.h"
#include "picture_files.h"
#include "reason_of.h"
#include "test_support.h"

namespace {

using qvk::test::reason_of;

namespace fs = std::filesystem;
using qvk::decode::decode_image;
using qvk::decode::decode_stream;
using qvk::decode::Decoded;
using qvk::decode::DecodeHint;
using qvk::decode::MemoryBudget;
using qvk::decode::ReadStep;

// Made once: the JPEGs of many scans take a while to encode.
const std::vector<qvk::hostile::Picture>& hostile_set()
{
    static const std::vector<qvk::hostile::Picture> set = qvk::hostile::pictures();
    return set;
}

TEST(DecodeHostile, EachPictureGetsItsReasonAndHoldsNoMemory)
{
    MemoryBudget budget(std::size_t{1} << 20);
    DecodeHint every_frame{0, 0, &budget};
    every_frame.last_frame = std::numeric_limits<int>::max();
    for (const qvk::hostile::Picture& picture : hostile_set()) {
        SCOPED_TRACE(picture.name);
        EXPECT_LE(picture.bytes.size(), std::size_t{1} << 20);
        const qvk::Result<qvk::decode::Decoded> result = decode_image(picture.bytes, every_frame);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(reason_of(result), picture.reason);
        EXPECT_EQ(budget.held(), 0u);
    }
}

TEST(DecodeHostile, ValidPicturesOfEachFormatStillDecode)
{
    MemoryBudget budget(std::size_t{1} << 20);
    const std::vector<std::pair<std::string, qvk::hostile::Bytes>> cases = {
        {"PNG", qvk::hostile::small_png(16, 16)},
        {"JPEG", qvk::hostile::small_jpeg(24, 16, false)},
        {"JPEG", qvk::hostile::small_jpeg(24, 16, true)},
        {"GIF", qvk::hostile::small_gif(16, 16)},
        {"BMP", qvk::hostile::small_rle_bmp(16, 16)},
    };
    for (const auto& [format, bytes] : cases) {
        SCOPED_TRACE(format);
        {
            const qvk::Result<qvk::decode::Decoded> result = decode_image(bytes, {0, 0, &budget});
            ASSERT_TRUE(result.ok()) << reason_of(result);
            EXPECT_EQ(result->format, format);
            EXPECT_EQ(result->image.pixels.size(), static_cast<std::size_t>(result->image.width * result->image.height) * 4);
            EXPECT_GE(budget.held(), result->image.pixels.size());  // held while the picture lives
        }
        EXPECT_EQ(budget.held(), 0u);
    }
}

// A picture may reach 4 megapixels beyond what its data covers, and no
// further: a GIF screen around one pixel, an RLE bitmap of line ends only.
TEST(DecodeHostile, ClaimsBeyondTheDataStopAtTheAllowance)
{
    MemoryBudget budget(std::size_t{1} << 20);
    const std::vector<std::pair<qvk::hostile::Bytes, std::string>> cases = {
        {qvk::hostile::screen_gif(2048, 2048), ""},
        {qvk::hostile::screen_gif(2048, 2049), "damaged (GIF: file too short for 2048 x 2049)"},
        {qvk::hostile::small_rle_bmp(2048, 2048), ""},
        {qvk::hostile::small_rle_bmp(4096, 4096), "damaged (BMP: RLE data too short for 4096 x 4096)"},
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        const qvk::Result<qvk::decode::Decoded> result = decode_image(bytes, {0, 0, &budget});
        EXPECT_EQ(result.ok(), reason.empty());
        EXPECT_EQ(reason_of(result), reason);
    }
}

// A batch of every hostile picture, at -j 16: each has its line, the batch
// exits 1, and nothing is written.
TEST(DecodeHostile, QvkprepRefusesEachAndWritesNothing)
{
    qvk::test::TempDir dir;
    std::vector<std::string> args = {"-j", "16"};
    std::string want;
    std::set<fs::path> inputs;
    for (const qvk::hostile::Picture& picture : hostile_set()) {
        qvk::test::write_file(dir / picture.name, picture.bytes);
        args.push_back(picture.name);
        inputs.insert(dir / picture.name);
        want += "qvkprep: " + picture.name + ": " + picture.reason + "\n";
    }
    const qvk::test::RunResult result = qvk::test::run_program(QVKPREP_PATH, args, dir.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, want);
    std::set<fs::path> present;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) present.insert(entry.path());
    EXPECT_EQ(present, inputs);
}

// A valid 12-megapixel colour photo, progressive, of a few MB converts: its
// coefficients alone pass a small file's memory, which grows with the file.
TEST(DecodeHostile, QvkprepConvertsAProgressivePhotoOfAFewMegabytes)
{
    qvk::pictures::JpegLayout layout;
    layout.width = 4000;
    layout.height = 3000;
    layout.quality = 90;
    layout.progressive = true;
    layout.samples.resize(std::size_t{4000} * 3000 * 3);
    unsigned seed = 1;
    for (std::size_t i = 0; i < layout.samples.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        layout.samples[i] = static_cast<std::uint8_t>((i / 3 % 4000) / 16 + (seed >> 26));
    }
    const qvk::hostile::Bytes photo = qvk::pictures::encode_jpeg(layout);
    ASSERT_GT(photo.size(), std::size_t{1} << 20);
    ASSERT_LT(photo.size(), std::size_t{8} << 20);
    qvk::test::TempDir dir;
    qvk::test::write_file(dir / "photo.jpg", photo);
    const qvk::test::RunResult result = qvk::test::run_program(QVKPREP_PATH, {"-q", "--check", "photo.jpg"}, dir.path());
    EXPECT_EQ(result.exit_code, 0) << photo.size();
    EXPECT_EQ(result.err, "");
}

// Every tile is a picture of its own in the conversion: a sheet of more
// tiles than the limit (4 KB could claim 4 million), or of more pixels in
// its tiles, is refused before it is cut; one at the limits converts.
TEST(DecodeHostile, QvkprepRefusesMoreTilesThanTheLimit)
{
    qvk::test::TempDir dir;
    const std::vector<std::tuple<std::string, int, int, int, std::string>> cases = {
        {"sheet.png", 2048, 2048, 1, "qvkprep: sheet.png: more than 4096 tiles of 1 x 1 (4194304)\n"},
        {"over.png", 64, 65, 1, "qvkprep: over.png: more than 4096 tiles of 1 x 1 (4160)\n"},
        {"limit.png", 64, 64, 1, ""},
        {"large.png", 2048, 2048, 32, "qvkprep: large.png: too large to convert within 32 MB (4096 tiles of 32 x 32)\n"},
        {"screens.png", 800, 800, 100, ""},
        {"more_screens.png", 800, 900, 100, "qvkprep: more_screens.png: too large to convert within 32 MB (72 tiles of 100 x 100)\n"},
    };
    for (const auto& [name, width, height, side, err] : cases) {
        SCOPED_TRACE(name);
        qvk::test::write_file(dir / name, qvk::hostile::black_png(width, height));
        const std::string tile = std::to_string(side) + "x" + std::to_string(side);
        const qvk::test::RunResult result = qvk::test::run_program(QVKPREP_PATH, {"-q", "--check", "--tile", tile, name}, dir.path());
        EXPECT_EQ(result.exit_code, err.empty() ? 0 : 1);
        EXPECT_EQ(result.err, err);
    }
}

// Reads from bytes, in steps of at most step bytes, counting what is asked.
struct Reader {
    qvk::hostile::Bytes bytes;
    bool endless_zeros = false;
    std::size_t step = 3;
    std::size_t at = 0;
    std::size_t asked = 0;

    std::size_t operator()(std::span<std::uint8_t> out)
    {
        asked += out.size();
        if (endless_zeros) {
            std::memset(out.data(), 0, out.size());
            return out.size();
        }
        std::size_t done = 0;
        while (done < out.size() && at < bytes.size()) {
            const std::size_t count = std::min({step, out.size() - done, bytes.size() - at});
            std::memcpy(out.data() + done, bytes.data() + at, count);
            done += count;
            at += count;
        }
        return done;
    }
};

TEST(DecodeStream, TheSignatureComesFirst)
{
    Reader zeros{{}, true};
    const qvk::Result<qvk::decode::Decoded> from_zeros = decode_stream(std::ref(zeros), {});
    EXPECT_EQ(reason_of(from_zeros), "unknown format");
    EXPECT_EQ(zeros.asked, qvk::decode::signature_bytes);  // like /dev/zero: refused after its first bytes

    Reader empty;
    EXPECT_EQ(reason_of(decode_stream(std::ref(empty), {})), "empty file");

    const qvk::hostile::Bytes png = qvk::hostile::small_png(16, 16);
    Reader in_steps{png};
    const qvk::Result<qvk::decode::Decoded> streamed = decode_stream(std::ref(in_steps), {});
    ASSERT_TRUE(streamed.ok()) << reason_of(streamed);
    EXPECT_EQ(streamed->image.pixels, decode_image(png, {})->image.pixels);
    EXPECT_LT(in_steps.asked, 4 * png.size());

    Reader cut{{0x89, 'P', 'N', 'G'}};
    EXPECT_EQ(reason_of(decode_stream(std::ref(cut), {})), "unknown format");
}

// A sparse file past the limit, of zeros or behind a PNG signature: each is
// refused once its first bytes are read.
TEST(DecodeStream, AFileLargerThanAnyPictureIsRefusedAtOnce)
{
    qvk::test::TempDir dir;
    qvk::hostile::Bytes signature = qvk::hostile::small_png(1, 1);
    signature.resize(qvk::decode::signature_bytes);
    const std::vector<std::pair<qvk::hostile::Bytes, std::string>> cases = {
        {{}, "unknown format"},
        {signature, "file too large (more than 553648128 bytes, which a picture of 64 megapixels never needs)"},
    };
    for (const auto& [start, reason] : cases) {
        SCOPED_TRACE(reason);
        const fs::path path = dir / "sparse";
        qvk::test::write_file(path, start);
        fs::resize_file(path, qvk::decode::max_input_bytes + 1);
        std::ifstream in(path, std::ios::binary);
        std::size_t asked = 0;
        const auto read = [&](std::span<std::uint8_t> out) {
            asked += out.size();
            in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
            return static_cast<std::size_t>(in.gcount());
        };
        EXPECT_EQ(reason_of(decode_stream(read, {}, fs::file_size(path))), reason);
        EXPECT_EQ(asked, qvk::decode::signature_bytes);
    }
}

// An RGBA PNG of noise, stored uncompressed: its file is as large as its picture.
qvk::hostile::Bytes noise_png(int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    std::uint32_t state = 1;
    for (std::uint8_t& byte : pixels) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    qvk::hostile::Bytes file(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr)) << image.message;
    file.resize(size);
    return file;
}

// A noisy JPEG of width x height, baseline or progressive.
qvk::hostile::Bytes noise_jpeg(int width, int height, bool progressive)
{
    qvk::pictures::JpegLayout layout;
    layout.width = width;
    layout.height = height;
    layout.quality = 95;
    layout.progressive = progressive;
    std::uint32_t state = 7;
    for (int i = 0; i < width * height * 3; ++i) {
        state = state * 1664525u + 1013904223u;
        layout.samples.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    const qvk::pictures::Bytes jpeg = qvk::pictures::encode_jpeg(layout);
    return {jpeg.begin(), jpeg.end()};
}

// A PNG or a JPEG whose size is known is read in steps as its library asks
// for its bytes, never whole: the same picture, the same failures, and a
// read error passed on.
TEST(DecodeStream, APngOrAJpegOfKnownSizeIsReadAsItIsDecoded)
{
    constexpr std::size_t most_in_one_read = std::size_t{64} << 10;
    const struct {
        const char* what;
        qvk::hostile::Bytes file;
        const char* cut_reason;
    } cases[] = {
        {"PNG", noise_png(300, 200), "damaged (PNG: file cut short)"},
        {"baseline JPEG", noise_jpeg(600, 400, false), "damaged (JPEG: file cut short)"},
        {"progressive JPEG", noise_jpeg(600, 400, true), "damaged (JPEG: file cut short)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qvk::hostile::Bytes& file = c.file;
        ASSERT_GT(file.size(), 3 * most_in_one_read);
        std::size_t largest = 0;
        std::size_t asked = 0;
        Reader whole{file, false, file.size()};
        const ReadStep counted = [&](std::span<std::uint8_t> out) {
            largest = std::max(largest, out.size());
            asked += out.size();
            return whole(out);
        };
        const qvk::Result<qvk::decode::Decoded> streamed = decode_stream(counted, {}, file.size());
        ASSERT_TRUE(streamed.ok()) << reason_of(streamed);
        EXPECT_EQ(streamed->image.pixels, decode_image(file, {})->image.pixels);
        EXPECT_EQ(streamed->stored_width, c.what[0] == 'P' ? 300 : 600);
        EXPECT_LE(largest, most_in_one_read);
        EXPECT_LE(asked, file.size() + most_in_one_read);

        // Cut short: what the file's size promised never comes.
        Reader cut{{file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2)}};
        EXPECT_EQ(reason_of(decode_stream(std::ref(cut), {}, file.size())), c.cut_reason);

        // A read error midway comes out of the decode, for the caller's message.
        std::size_t given = 0;
        const ReadStep failing = [&](std::span<std::uint8_t> out) -> std::size_t {
            if (given > file.size() / 2) throw std::runtime_error("disk on fire");
            const std::size_t count = std::min(out.size(), file.size() - given);
            std::memcpy(out.data(), file.data() + given, count);
            given += count;
            return count;
        };
        EXPECT_THROW((void)decode_stream(failing, {}, file.size()), std::runtime_error);
    }
}

TEST(MemoryBudget, ThreadsWaitForRoomAndALargePictureRunsAlone)
{
    MemoryBudget budget(100);
    MemoryBudget::Reservation first = budget.reserve(60);
    std::atomic<bool> second_held = false;
    std::thread other([&] {
        const MemoryBudget::Reservation second = budget.reserve(60);
        second_held = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second_held);  // 120 would not fit
    // This thread holds already: it never waits, even past the budget.
    MemoryBudget::Reservation more = budget.reserve(500);
    EXPECT_EQ(budget.held(), 560u);
    more.reset();
    first.reset();
    other.join();
    EXPECT_TRUE(second_held);
    EXPECT_EQ(budget.held(), 0u);

    // Larger than the whole budget: granted when nothing else is held.
    const MemoryBudget::Reservation large = budget.reserve(1000);
    EXPECT_EQ(budget.held(), 1000u);
}

}  // namespace
