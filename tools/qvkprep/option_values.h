// SPDX-License-Identifier: MIT
// The values of qvkprep's options that qvkview shares (--greys) and that the
// parser checks, each on its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvk/prep.hpp"

namespace qvk::prep::cli {

// A tile's side: as large as a decoded picture may be.
constexpr int max_tile_side = 65535;

// A whole decimal number from min to max, with nothing around it.
std::optional<int> parse_int(std::string_view text, int min, int max);

// The parts of text between separators (one part for text without any).
std::vector<std::string_view> split(std::string_view text, char separator);

// Each returns the value, or nothing when text is malformed or out of range.
struct SizeArg {
    int width = 0;
    int height = 0;
};
std::optional<SizeArg> parse_size(const std::string& text);           // WxH, up to 100 x 160
std::optional<SizeArg> parse_tile(const std::string& text);           // WxH, up to max_tile_side each
std::optional<Greys> parse_greys(const std::string& text);            // G0,...,G4, rising, 0 to 255
std::optional<FixedColour> parse_fixed_colour(const std::string& text);  // #rrggbb=LEVEL

}  // namespace qvk::prep::cli
