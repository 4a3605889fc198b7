// SPDX-License-Identifier: MIT
// A picture file in memory, converted as qvkprep converts its standard input
// and the Python module a file's bytes, and held for a run of conversions as
// the web page holds it.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "convert/picture_file.h"
#include "picture_files.h"

namespace {

// A file one byte past the largest input, behind a PNG signature, held in
// memory that is reserved but never touched: refused by its size alone.
TEST(ConvertFile, AFileLargerThanAnyPictureIsRefusedUnread)
{
    const std::size_t size = qvk::decode::max_input_bytes + 1;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(mapped);
    const std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::copy(std::begin(png_signature), std::end(png_signature), bytes);
    const qvk::convert::Conversion refused = qvk::convert::convert_file(std::span(bytes, size), {});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason, "file too large (more than 553648128 bytes, which a picture of 64 megapixels never needs)");
    munmap(mapped, size);
}

// Options as a user changes them one after another on the page.
struct Step {
    const char* what;
    qvk::prep::Options options;
    qvk::convert::TileSize tile;
};

std::vector<Step> steps_of_a_session()
{
    using qvk::prep::Fit;
    const auto sized = [](int width, int height, Fit fit) {
        qvk::prep::Options options;
        options.width = width;
        options.height = height;
        options.fit = fit;
        return options;
    };
    qvk::prep::Options turned;
    turned.rotate = 90;
    qvk::prep::Options classic;
    classic.classic = true;
    return {
        {"defaults", {}, {}},
        {"cover on the screen", sized(100, 160, Fit::cover), {}},
        {"stretched small", sized(20, 16, Fit::stretch), {}},
        {"tiles", {}, {16, 12}},
        {"turned", turned, {}},
        {"classic", classic, {}},
        {"defaults again", {}, {}},
    };
}

qvk::pictures::Bytes photo_jpeg()
{
    qvk::pictures::JpegLayout layout;
    layout.width = 640;
    layout.height = 480;
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            layout.samples.push_back(static_cast<std::uint8_t>(x * 255 / layout.width));
            layout.samples.push_back(static_cast<std::uint8_t>(y * 255 / layout.height));
            layout.samples.push_back(static_cast<std::uint8_t>((x ^ y) & 0xFF));
        }
    }
    return qvk::pictures::encode_jpeg(layout);
}

qvk::pictures::Bytes three_frame_gif()
{
    constexpr int width = 24;
    constexpr int height = 20;
    std::vector<qvk::pictures::GifFrame> frames;
    for (int frame = 0; frame < 3; ++frame) {
        qvk::pictures::GifFrame f;
        f.width = width;
        f.height = height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) f.indices.push_back(x >= 4 * frame && x < 4 * frame + 6 ? 3 : (x + y) % 3);
        }
        f.delay = 10 * (frame + 1);
        frames.push_back(std::move(f));
    }
    return qvk::pictures::encode_gif(
        qvk::pictures::gif_layout(width, height, {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {255, 0, 0}}, frames));
}

// An 8-bit grey bitmap whose pixel data stops halfway: qvkconv converts it,
// the decoders do not read it.
std::vector<std::uint8_t> cut_short_bitmap()
{
    qvk::fixture::BmpLayout layout;
    layout.width = 40;
    layout.height = 30;
    for (int i = 0; i < 256; ++i) {
        const auto grey = static_cast<std::uint8_t>(i);
        layout.palette.push_back({grey, grey, grey});
    }
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) layout.pixels.push_back(static_cast<std::uint8_t>((x + y) * 4));
    }
    const std::vector<std::uint8_t> whole = qvk::fixture::build_bmp(layout);
    return qvk::fixture::cut(whole, whole.size() - static_cast<std::size_t>(layout.width * layout.height / 2));
}

// Held, a file gives at every step what convert_file gives it: a JPEG
// decoded again where a new size asks for another DCT scale, every frame of
// an animation, a cut-short bitmap under classic and its refusal without.
TEST(HeldPicture, GivesWhatConvertFileGivesAtEveryChangeOfOptions)
{
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        std::size_t frames;  // in a conversion without tiles
    } files[] = {
        {"JPEG", photo_jpeg(), 0},
        {"GIF", three_frame_gif(), 3},
        {"cut-short BMP", cut_short_bitmap(), 0},
    };
    for (const auto& file : files) {
        const std::vector<Step> steps = steps_of_a_session();
        qvk::convert::HeldPicture held(file.file, steps.front().options);
        EXPECT_TRUE(held.readable()) << file.name;
        std::vector<int> held_widths;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(file.name) + ", " + step.what);
            const qvk::convert::Conversion got = held.convert(step.options, step.tile);
            const qvk::convert::Conversion want = qvk::convert::convert_file(file.file, step.options, step.tile);
            EXPECT_EQ(got.ok, want.ok);
            EXPECT_EQ(got.reason, want.reason);
            EXPECT_EQ(got.packed, want.packed);
            EXPECT_EQ(got.band_image, want.band_image);
            ASSERT_EQ(got.frames.size(), want.frames.size());
            for (std::size_t i = 0; i < got.frames.size(); ++i) EXPECT_EQ(got.frames[i].packed, want.frames[i].packed);
            EXPECT_EQ(got.delays_ms, want.delays_ms);
            EXPECT_EQ(got.in_width, want.in_width);
            if (step.tile.width == 0 && got.ok && !got.classic_bitmap) {
                EXPECT_EQ(got.frames.size(), file.frames);
            }
            held_widths.push_back(held.pictures().empty() ? 0 : held.pictures().front().width);
        }
        if (std::string(file.name) == "JPEG") {
            // The DCT scale each step needs: 2/8 for the screen, 3/8 for
            // cover, 1/8 stretched small, whole for tiles, then 2/8 again.
            EXPECT_EQ(held_widths, (std::vector<int>{160, 240, 80, 640, 160, 160, 160}));
        }
    }
}

TEST(HeldPicture, AFileNeitherTheDecodersNorQvkconvReadIsNotHeld)
{
    const std::vector<std::uint8_t> notes = {'n', 'o', 't', 'e', 's'};
    const qvk::convert::HeldPicture held(notes, {});
    EXPECT_FALSE(held.readable());
    EXPECT_EQ(held.format(), "unknown");
}

}  // namespace
