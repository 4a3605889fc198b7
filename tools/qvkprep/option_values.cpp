// SPDX-License-Identifier: MIT
#include "option_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qvk::prep::cli {
namespace {

// Turns the text of option values into checked numbers and structures. The parsers for sizes,
// greys and colours cut their text with split and pass the decimal parts to parse_int, which holds
// the range checks. One bad part refuses the whole value with an empty result, and wording the
// message is left to the caller.
constexpr int max_sample = 255;
constexpr std::size_t rgb_digits = 6;  // rrggbb

}  // namespace

// A whole decimal number from min to max, nothing around it.
std::optional<int> parse_int(std::string_view text, int min, int max)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports empty text and overflow through ec, but stops quietly at the first
    // foreign character: "12a" yields 12 with end at the "a", so end must be checked too.
    if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
    return value;
}

// Empty parts are kept, so "64x" gives "64" and "", and empty text gives one empty part; parse_int
// then refuses them. The parts point into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}


std::optional<SizeArg> parse_size(const std::string& text)
{
    const std::vector<std::string_view> parts = split(text, 'x');
    if (parts.size() != 2) return std::nullopt;
    const std::optional<int> width = parse_int(parts[0], 1, screen_width);
    const std::optional<int> height = parse_int(parts[1], 1, screen_height);
    if (!width || !height) return std::nullopt;
    return SizeArg{*width, *height};
}

// Same form as parse_size, but each side is bounded by max_tile_side instead of the screen.
std::optional<SizeArg> parse_tile(const std::string& text)
{
    const std::vector<std::string_view> parts = split(text, 'x');
    if (parts.size() != 2) return std::nullopt;
    const std::optional<int> width = parse_int(parts[0], 1, max_tile_side);
    const std::optional<int> height = parse_int(parts[1], 1, max_tile_side);
    if (!width || !height) return std::nullopt;
    return SizeArg{*width, *height};
}

std::optional<Greys> parse_greys(const std::string& text)
{
    const std::vector<std::string_view> parts = split(text, ',');
    if (parts.size() != level_count) return std::nullopt;
    Greys greys{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Equal neighbours are refused as well: in 0,64,64,192,255 the third value fails because
        // 64 <= 64. The upper bound keeps the cast to a byte exact.
        const std::optional<int> value = parse_int(parts[i], 0, max_sample);
        // Rising, so that level order and lightness order never disagree.
        if (!value || (i > 0 && *value <= greys[i - 1])) return std::nullopt;
        greys[i] = static_cast<std::uint8_t>(*value);
    }
    return greys;
}

std::optional<FixedColour> parse_fixed_colour(const std::string& text)
{
    const std::vector<std::string_view> parts = split(text, '=');
    // The length is tested before the first character is looked at, so an empty left part is never
    // indexed.
    if (parts.size() != 2 || parts[0].size() != 1 + rgb_digits || parts[0][0] != '#') return std::nullopt;
    const std::string_view digits = parts[0].substr(1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    std::uint32_t rgb = 0;
    // The result needs no check: six hex digits are already assured and fit in 32 bits.
    // "#ff8000=2" gives rgb 0xff8000 and level 2.
    std::from_chars(digits.data(), digits.data() + digits.size(), rgb, 16);
    const std::optional<int> level = parse_int(parts[1], 0, level_count - 1);
    if (!level) return std::nullopt;
    return FixedColour{rgb, static_cast<std::uint8_t>(*level)};
}

}  // namespace qvk::prep::cli
