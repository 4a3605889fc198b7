// SPDX-License-Identifier: MIT
// The examples of docs/firmware.md, run on the host: the LCD example
// against a model of the generic grey LCD the page describes, the frame
// example into a frame; both must show what the library decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "golden.h"
#include "qvk/qvk.h"
#include "qvk/qvk_tiny.h"

namespace {

// Runs the page's two example functions on the golden files and compares the result, pixel by
// pixel, with the levels the host library decodes. lcd_show_qvk reaches the display through
// lcd_command and lcd_pixels, which act on one global panel, while load_frame fills a plain array.
// The panel keeps its state from call to call, so a test clears it before showing a file. Cells
// that nothing wrote keep a marker value, and the comparison checks those too.
constexpr int panel_width = 100;
constexpr int panel_height = 164;  // the rows of a last band past the bottom too
// Lies above the largest level (4) and the largest shade (15), so a cell nobody wrote cannot pass
// for a drawn one.
constexpr std::uint8_t untouched = 0xEE;
constexpr std::uint8_t shade_of_level[5] = {0, 4, 8, 11, 15};

// The controller: a window, then pixels two a byte (the left one high),
// row by row; the odd last pixel of a row takes a byte of its own.
struct Panel {
    std::array<std::array<std::uint8_t, panel_width>, panel_height> shade;
    unsigned column_first = 0, column_last = 0, row_first = 0, row_last = 0, x = 0, y = 0;
    bool writing = false;
    bool out_of_window = false;
    Panel() { clear(); }
    void clear()
    {
        for (auto& row : shade) row.fill(untouched);
    }
    // A pixel outside the window's rows or the array is dropped and only noted in out_of_window,
    // which the test reads after the whole file is shown. clear() resets the shades alone: window,
    // position and flags carry over.
    void put(unsigned pixel_shade)
    {
        if (y > row_last || y >= panel_height || x >= panel_width) {
            out_of_window = true;
            return;
        }
        shade[y][x] = static_cast<std::uint8_t>(pixel_shade);
    }
} panel;

// The two ends of a window are 16-bit numbers, high byte first, and both are inclusive: 0, 0, 0,
// 99 is 0 to 99, a hundred columns.
unsigned range_start(const std::uint8_t* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }
unsigned range_end(const std::uint8_t* p) { return static_cast<unsigned>(p[2] << 8 | p[3]); }

extern "C" void lcd_command(std::uint8_t command, const std::uint8_t* parameters, std::size_t count)
{
    // Any command ends the writing of pixels, so lcd_pixels accepts bytes only while 0x2C is the
    // last command sent.
    panel.writing = false;
    if (command == 0x2A && count == 4) {
        panel.column_first = range_start(parameters);
        panel.column_last = range_end(parameters);
    } else if (command == 0x2B && count == 4) {
        panel.row_first = range_start(parameters);
        panel.row_last = range_end(parameters);
    } else if (command == 0x2C && count == 0) {
        panel.writing = true;
        // Writing starts at the window's top left as it stands now, so both ranges must be set
        // before this command.
        panel.x = panel.column_first;
        panel.y = panel.row_first;
    } else {
        ADD_FAILURE() << "unknown command " << int{command} << " with " << count << " parameters";
    }
}

extern "C" void lcd_pixels(const std::uint8_t* bytes, std::size_t count)
{
    ASSERT_TRUE(panel.writing) << "pixels before a write command";
    for (std::size_t i = 0; i < count; ++i) {
        panel.put(bytes[i] >> 4);
        // The low half belongs to the same row only if a column is left. In a window of columns 0
        // to 2 the first byte fills 0 and 1, the second fills 2, its low half is dropped, and the
        // next byte starts a new row.
        if (++panel.x <= panel.column_last) {
            panel.put(bytes[i] & 15u);
            ++panel.x;
        }
        if (panel.x > panel.column_last) {
            panel.x = panel.column_first;
            ++panel.y;
        }
    }
}

extern "C" int lcd_show_qvk(const std::uint8_t* file, std::size_t size);
extern "C" int load_frame(const std::uint8_t* file, std::size_t size, std::uint8_t frame[160][100]);

struct Decoded {
    int width = 0;
    int height = 0;  // the rows the file holds, 4 a band
    std::vector<std::uint8_t> levels;
};

// Unpacks the file to its band image, then decodes that to one level a pixel, row by row with a
// stride of width. levels keeps its full size, so only the first width * height entries count. The
// checks are EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
Decoded decoded(const std::vector<std::uint8_t>& file)
{
    std::vector<std::uint8_t> band(qvk::max_band_image_size);
    std::size_t size = 0;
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
                // The height is in whole bands: a picture of 10 rows decodes to 12, and rows 12 to
                // 163 must still hold the marker. An image without columns or rows has nothing
                // inside, so the whole panel must stay untouched.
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
    // Without its last byte the file has lost its end marker. The example has to find that out
    // before it sends the first pixel, since the panel must stay blank.
    std::vector<std::uint8_t> cut(golden.qvk.begin(), golden.qvk.end() - 1);
    panel.clear();
    EXPECT_EQ(lcd_show_qvk(cut.data(), cut.size()), QVK_E_TRUNCATED);
    for (const auto& row : panel.shade) {
        for (const std::uint8_t shade : row) ASSERT_EQ(shade, untouched);
    }
}

TEST(TinyDocs, FrameExampleHoldsEveryPixelsLevel)
{
    static std::uint8_t frame[160][100];
    for (const auto& golden : qvk::tiny_test::golden_files()) {
        SCOPED_TRACE(golden.name);
        // Refilled for each file, or pixels of a larger picture before it would remain outside a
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
    const std::uint8_t not_packed[5] = {'B', 'M', 1, 0, 0};
    EXPECT_EQ(load_frame(not_packed, sizeof not_packed, frame), QVK_E_MAGIC);
}

}  // namespace
