// Band conversion: palette to grey levels, bitmap to band image, then packing.
#pragma once

#include <array>
#include <cstdint>

#include "bitmap/band_image.h"
#include "common/run_state.h"

namespace qvk {

enum class ConversionStatus : std::uint16_t {
    success = 0,
    work_not_created = 1,   // the work file cannot be created
    work_write_error = 2,   // a write to the work file, or its close, failed
    out_write_error = 3,    // a write to the out-file failed
    work_not_reopened = 4,  // the work file cannot be reopened for reading
};

using LevelTable = std::array<std::uint8_t, 256>;

// Grey level 0 (darkest) to 4 of a palette colour. A component behind the end
// of the file counts as -1, so every input from -1 to 255 gives 0 to 4.
constexpr int grey_level(int blue, int green, int red)
{
    const int sum = 2 * blue + 4 * green + red;  // weights add up to 7
    return (sum / 7) * 5 / 256;
}

// Where the palette begins: right behind the information header, whatever
// its size, but never inside the 54 bytes of the core headers.
std::uint64_t palette_offset(std::uint32_t info_size);

// Reads the palette of the accepted bitmap in state.in into grey levels.
LevelTable read_level_table(RunState& state);

// Builds the band image of the accepted bitmap into image; returns its length.
std::size_t build_band_image(RunState& state, const LevelTable& levels,
                             BandImageBuffer& image);

// Creates the work file, writes the band image, packs it into state.out.
ConversionStatus convert_bitmap(RunState& state);

}  // namespace qvk
