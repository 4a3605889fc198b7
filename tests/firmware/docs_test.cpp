// SPDX-License-Identifier: MIT
// The examples of docs/firmware.md, run on the host: the LCD example
// against a model of the generic grey LCD the page describes, the frame
// example into a frame; both must show what the library decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "golden.h"
#include "qvk/qvk.h"
#include "qvk/qvk_tiny.h"

namespace {

// Each test hands the golden files to the documented examples and compares what they show or store
// with the levels that the host library decodes from the same bytes. The LCD example reaches the
// model through lcd_command and lcd_pixels, which share the one global panel, so a test clears it
// before each run. Places outside the image must still hold the fill value.
constexpr int panel_width = 100;
constexpr int panel_height = 164;  // the rows of a last band past the bottom too
constexpr std::uint8_t untouched = 0xEE;
// Indexed by a decoded level, 0 to 4; the results fit the four bits the panel has for a pixel.
constexpr std::uint8_t shade_of_level[5] = {0, 4, 8, 11, 15};

// The controller: a window, then pixels two a byte (the left one high),
// row by row; the odd last pixel of a row takes a byte of its own.
struct Panel {
    std::array<std::array<std::uint8_t, panel_width>, panel_height> shade;
    // The window's first and last columns and rows are both inclusive; x and y are where the next
    // pixel goes.
    unsigned column_first = 0, column_last = 0, row_first = 0, row_last = 0, x = 0, y = 0;
    bool writing = false;
    bool out_of_window = false;
    // The transfer (commands and pixel writes, counted from 1) that fails
    // with the board's error, 0 for none.
    unsigned failing_transfer = 0;
    unsigned transfers = 0;
    static constexpr int board_error = 3;
    Panel() { clear(); }
    // Resets the shades and the transfer count and turns the planned failure off, so
    // failing_transfer must be set after this call. The window, the position and both flags keep
    // their values.
    void clear()
    {
        for (auto& row : shade) row.fill(untouched);
        failing_transfer = 0;
        transfers = 0;
    }
    // Counts the call before comparing, so only the chosen transfer fails and later ones would
    // succeed. An example that carried on after the error would therefore show in the count.
    bool fails() { return ++transfers == failing_transfer; }
    void put(unsigned pixel_shade)
    {
        // Tests the array's bounds as well as the window's last row, since a window may be set
        // larger than the panel; a pixel outside is recorded and dropped.
        if (y > row_last || y >= panel_height || x >= panel_width) {
            out_of_window = true;
            return;
        }
        shade[y][x] = static_cast<std::uint8_t>(pixel_shade);
    }
} panel;

// Both ends of a range are sent high byte first: 0, 0, 0, 99 gives a start of 0 and an end of 99.
unsigned range_start(const std::uint8_t* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }
unsigned range_end(const std::uint8_t* p) { return static_cast<unsigned>(p[2] << 8 | p[3]); }

extern "C" int lcd_command(std::uint8_t command, const std::uint8_t* parameters, std::size_t count)
{
    // Tested before anything changes, so a failed command leaves the window and position as they
    // were.
    if (panel.fails()) return Panel::board_error;
    panel.writing = false;
    if (command == 0x2A && count == 4) {
        panel.column_first = range_start(parameters);
        panel.column_last = range_end(parameters);
    } else if (command == 0x2B && count == 4) {
        panel.row_first = range_start(parameters);
        panel.row_last = range_end(parameters);
    } else if (command == 0x2C && count == 0) {
        panel.writing = true;
        // A write starts at the window's top left corner, so the ranges have to be set before it.
        panel.x = panel.column_first;
        panel.y = panel.row_first;
    } else {
        ADD_FAILURE() << "unknown command " << int{command} << " with " << count << " parameters";
    }
    return 0;
}

extern "C" int lcd_pixels(const std::uint8_t* bytes, std::size_t count)
{
    if (panel.fails()) return Panel::board_error;
    EXPECT_TRUE(panel.writing) << "pixels before a write command";
    for (std::size_t i = 0; i < count; ++i) {
        panel.put(bytes[i] >> 4);
        // The low half is a pixel only while the row has columns left. With columns 0 to 2, the
        // first byte fills 0 and 1, the second fills 2, and its low half is ignored before the
        // next row starts.
        if (++panel.x <= panel.column_last) {
            panel.put(bytes[i] & 15u);
            ++panel.x;
        }
        if (panel.x > panel.column_last) {
            panel.x = panel.column_first;
            ++panel.y;
        }
    }
    return 0;
}

extern "C" int lcd_show_qvk(const std::uint8_t* file, std::size_t size);
// The caller copies the file to the address this returns, then calls unpack_received with the same
// size.
extern "C" std::uint8_t* file_place(std::size_t size);
extern "C" int unpack_received(std::size_t size, const std::uint8_t** image, std::size_t* image_size);
extern "C" int load_frame(const std::uint8_t* file, std::size_t size, std::uint8_t frame[160][100]);

struct Decoded {
    int width = 0;
    int height = 0;  // the rows the file holds, 4 a band
    // One byte a pixel, with rows width apart rather than panel_width: at width 3, column 2 of row
    // 5 is at index 17.
    std::vector<std::uint8_t> levels;
};

Decoded decoded(const std::vector<std::uint8_t>& file)
{
    std::vector<std::uint8_t> band(qvk::max_band_image_size);
    std::size_t size = 0;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(qvk_unpack(file.data(), file.size(), band.data(), band.size(), &size), QVK_OK);
    Decoded d;
    d.levels.resize(panel_width * panel_height);
    EXPECT_EQ(qvk_decode_band_image(band.data(), size, d.levels.data(), d.levels.size(), &d.width, &d.height), QVK_OK);
    return d;
}

TEST(TinyDocs, LcdExampleShowsEveryGoldenFileOnThePanel)
{
    for (const auto& golden : qvk::tiny_test::golden_files()) {
        SCOPED_TRACE(golden.name);
        panel.clear();
        ASSERT_EQ(lcd_show_qvk(golden.qvk.data(), golden.qvk.size()), QVK_OK);
        EXPECT_FALSE(panel.out_of_window);
        const Decoded d = decoded(golden.qvk);
        for (int y = 0; y < panel_height; ++y) {
            for (int x = 0; x < panel_width; ++x) {
                const bool inside = x < d.width && y < d.height;
                const std::uint8_t expected = inside ? shade_of_level[d.levels[static_cast<std::size_t>(y * d.width + x)]]
                                                     : untouched;
                ASSERT_EQ(panel.shade[y][x], expected) << x << "," << y;
            }
        }
    }
}

TEST(TinyDocs, LcdExampleShowsNothingOfADamagedFile)
{
    const auto golden = qvk::tiny_test::golden_files().front();
    // Only the last byte is missing, so the example must find the error before it has drawn a
    // single band.
    std::vector<std::uint8_t> cut(golden.qvk.begin(), golden.qvk.end() - 1);
    panel.clear();
    EXPECT_EQ(lcd_show_qvk(cut.data(), cut.size()), QVK_E_TRUNCATED);
    for (const auto& row : panel.shade) {
        for (const std::uint8_t shade : row) ASSERT_EQ(shade, untouched);
    }
}

// Each band is 7 transfers: the column range, the row range, the write
// command and its four rows of pixels.
TEST(TinyDocs, LcdExampleStopsAtAFailedTransferWithTheBoardsError)
{
    constexpr unsigned transfers_a_band = 7;
    const auto golden = qvk::tiny_test::golden_files().front();
    const Decoded d = decoded(golden.qvk);
    // Transfers 1, 3, 41 and 280: a band's first command, its write command, a row in the middle
    // of the image and the last row of its 40 bands.
    for (const unsigned failing : {1u, 3u, 5u * transfers_a_band + 6u, 39u * transfers_a_band + 7u}) {
        SCOPED_TRACE("transfer " + std::to_string(failing));
        panel.clear();
        panel.failing_transfer = failing;
        EXPECT_EQ(lcd_show_qvk(golden.qvk.data(), golden.qvk.size()), Panel::board_error);
        EXPECT_EQ(panel.transfers, failing) << "no transfer after the one that failed";
        // The bands before it, and the rows of its band sent before it.
        const unsigned band = (failing - 1) / transfers_a_band;
        const unsigned in_band = (failing - 1) % transfers_a_band;
        // The first three transfers of a band draw nothing. Transfer 41 is number 5, from 0, of
        // band 5, so 20 rows and 2 more are shown; transfer 280 leaves 159.
        const unsigned shown_rows = band * 4 + (in_band > 3 ? in_band - 3 : 0);
        for (unsigned y = 0; y < panel_height; ++y) {
            for (unsigned x = 0; x < panel_width; ++x) {
                const bool shown = y < shown_rows && static_cast<int>(x) < d.width;
                const std::uint8_t expected = shown ? shade_of_level[d.levels[y * static_cast<unsigned>(d.width) + x]] : untouched;
                ASSERT_EQ(panel.shade[y][x], expected) << x << "," << y;
            }
        }
    }
}

TEST(TinyDocs, InPlaceExampleUnpacksEveryGoldenFileInItsBuffer)
{
    for (const auto& golden : qvk::tiny_test::golden_files()) {
        SCOPED_TRACE(golden.name);
        // The expected image is unpacked into a buffer of its own, so the in-place result is
        // compared with one whose input was never overwritten.
        std::vector<std::uint8_t> expected(qvk::max_band_image_size);
        std::size_t expected_size = 0;
        ASSERT_EQ(qvk_unpack(golden.qvk.data(), golden.qvk.size(), expected.data(), expected.size(), &expected_size),
                  QVK_OK);
        expected.resize(expected_size);
        std::uint8_t* place = file_place(golden.qvk.size());
        ASSERT_NE(place, nullptr);
        std::copy(golden.qvk.begin(), golden.qvk.end(), place);
        const std::uint8_t* image = nullptr;
        std::size_t image_size = 0;
        ASSERT_EQ(unpack_received(golden.qvk.size(), &image, &image_size), QVK_OK);
        EXPECT_EQ(std::vector<std::uint8_t>(image, image + image_size), expected);
    }
    const std::uint8_t* image = nullptr;
    // Starts at a value other than 0, so the last check proves that the refused call itself sets
    // the size to 0.
    std::size_t image_size = 9;
    EXPECT_EQ(file_place(8193), nullptr);
    // The size is refused here too, without relying on the caller having heeded the null from
    // file_place.
    EXPECT_EQ(unpack_received(8193, &image, &image_size), QVK_E_ARGUMENT);
    EXPECT_EQ(image_size, 0u);
}

TEST(TinyDocs, FrameExampleHoldsEveryPixelsLevel)
{
    static std::uint8_t frame[160][100];
    for (const auto& golden : qvk::tiny_test::golden_files()) {
        SCOPED_TRACE(golden.name);
        // Refilled for each file, or pixels of a larger earlier image would remain outside a
        // smaller one.
        for (auto& row : frame) std::fill(std::begin(row), std::end(row), untouched);
        ASSERT_EQ(load_frame(golden.qvk.data(), golden.qvk.size(), frame), QVK_OK);
        const Decoded d = decoded(golden.qvk);
        for (int y = 0; y < 160; ++y) {
            for (int x = 0; x < 100; ++x) {
                const bool inside = x < d.width && y < d.height;
                ASSERT_EQ(frame[y][x], inside ? d.levels[static_cast<std::size_t>(y * d.width + x)] : untouched)
                    << x << "," << y;
            }
        }
    }
    // The first bytes are not those of a packed file, so load_frame must pass on the library's
    // error for that.
    const std::uint8_t not_packed[5] = {'B', 'M', 1, 0, 0};
    EXPECT_EQ(load_frame(not_packed, sizeof not_packed, frame), QVK_E_MAGIC);
}

}  // namespace
