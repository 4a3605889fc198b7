// SPDX-License-Identifier: MIT
#include "option_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace tooling {
namespace {

using qvk::prep::Dither;
using qvk::prep::Fit;
using qvk::prep::Kernel;
using qvk::prep::Kind;
using qvk::prep::LevelRule;

constexpr int max_sample = 255;
constexpr std::size_t rgb_digits = 6;  // rrggbb

// Each option's words, in the order of its values.
constexpr std::array<std::pair<const char*, Fit>, 3> fit_words = {
    {{"contain", Fit::contain}, {"cover", Fit::cover}, {"stretch", Fit::stretch}}};
constexpr std::array<std::pair<const char*, Kernel>, 5> kernel_words = {{{"auto", Kernel::automatic},
                                                                         {"nearest", Kernel::nearest},
                                                                         {"box", Kernel::box},
                                                                         {"linear", Kernel::linear},
                                                                         {"lanczos3", Kernel::lanczos3}}};
constexpr std::array<std::pair<const char*, Dither>, 10> dither_words = {{{"auto", Dither::automatic},
                                                                         {"none", Dither::none},
                                                                         {"ordered", Dither::ordered},
                                                                         {"floyd-steinberg", Dither::floyd_steinberg},
                                                                         {"atkinson", Dither::atkinson},
                                                                         {"jarvis", Dither::jarvis},
                                                                         {"stucki", Dither::stucki},
                                                                         {"sierra", Dither::sierra},
                                                                         {"sierra-lite", Dither::sierra_lite},
                                                                         {"blue-noise", Dither::blue_noise}}};
constexpr std::array<std::pair<const char*, Kind>, 3> kind_words = {
    {{"auto", Kind::automatic}, {"art", Kind::art}, {"photo", Kind::photo}}};
constexpr std::array<std::pair<const char*, LevelRule>, 3> level_words = {
    {{"auto", LevelRule::automatic}, {"nearest", LevelRule::nearest}, {"spread", LevelRule::spread}}};

constexpr std::array<std::pair<const char*, Flip>, 3> flip_words = {
    {{"h", Flip{true, false}}, {"v", Flip{false, true}}, {"hv", Flip{true, true}}}};

// A share from 0 to 1 written as digits with at most one point between them.
std::optional<double> parse_share(std::string_view text)
{
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    if (whole.empty() || !digits(whole) || !digits(fraction) || (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    // strtod reads the C locale's point, which is the only one a program
    // that never calls setlocale has.
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    if (!(value >= 0.0 && value <= 1.0)) return std::nullopt;
    return value;
}

template <typename Words>
auto named(const Words& words, std::string_view word) -> std::optional<typename Words::value_type::second_type>
{
    for (const auto& [text, value] : words) {
        if (word == text) return value;
    }
    return std::nullopt;
}

template <typename Words, typename Value>
const char* word_in(const Words& words, Value value)
{
    for (const auto& [text, each] : words) {
        if (each == value) return text;
    }
    return "";
}

template <typename Words>
std::string alphabetical(const Words& words)
{
    std::vector<std::string_view> sorted;
    for (const auto& entry : words) sorted.emplace_back(entry.first);
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (const std::string_view word : sorted) {
        if (!text.empty()) text += ", ";
        text += word;
    }
    return text;
}

// 'text', for a message.
std::string quoted(std::string_view text)
{
    std::string quoted(1, '\'');
    quoted.append(text);
    quoted += '\'';
    return quoted;
}

}  // namespace

std::optional<Fit> fit_named(std::string_view word) { return named(fit_words, word); }
std::optional<Kernel> kernel_named(std::string_view word) { return named(kernel_words, word); }
std::optional<Dither> dither_named(std::string_view word) { return named(dither_words, word); }
std::optional<Kind> kind_named(std::string_view word) { return named(kind_words, word); }
std::optional<Flip> flip_named(std::string_view word) { return named(flip_words, word); }
std::optional<LevelRule> levels_named(std::string_view word) { return named(level_words, word); }
const char* word_of(Fit fit) { return word_in(fit_words, fit); }
const char* word_of(Kernel kernel) { return word_in(kernel_words, kernel); }
const char* word_of(Dither dither) { return word_in(dither_words, dither); }
const char* word_of(Kind kind) { return word_in(kind_words, kind); }
const char* word_of(LevelRule rule) { return word_in(level_words, rule); }

std::string words_of(Choice choice)
{
    switch (choice) {
    case Choice::fit:
        return alphabetical(fit_words);
    case Choice::kernel:
        return alphabetical(kernel_words);
    case Choice::dither:
        return alphabetical(dither_words);
    case Choice::kind:
        return alphabetical(kind_words);
    case Choice::levels:
        return alphabetical(level_words);
    }
    return {};
}

std::optional<int> parse_int(std::string_view text, int min, int max)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
    return value;
}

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

std::optional<Size> parse_size(std::string_view text)
{
    const std::vector<std::string_view> parts = split(text, 'x');
    if (parts.size() != 2) return std::nullopt;
    const std::optional<int> width = parse_int(parts[0], 1, qvk::prep::screen_width);
    const std::optional<int> height = parse_int(parts[1], 1, qvk::prep::screen_height);
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

std::optional<Size> parse_tile(std::string_view text)
{
    const std::vector<std::string_view> parts = split(text, 'x');
    if (parts.size() != 2) return std::nullopt;
    const std::optional<int> width = parse_int(parts[0], 1, max_tile_side);
    const std::optional<int> height = parse_int(parts[1], 1, max_tile_side);
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

std::optional<Crop> parse_crop(std::string_view text)
{
    const std::vector<std::string_view> parts = split(text, ',');
    if (parts.size() != 2) return std::nullopt;
    const std::optional<double> x = parse_share(parts[0]);
    const std::optional<double> y = parse_share(parts[1]);
    if (!x || !y) return std::nullopt;
    return Crop{*x, *y};
}

std::optional<qvk::prep::Greys> parse_greys(std::string_view text)
{
    const std::vector<std::string_view> parts = split(text, ',');
    if (parts.size() != qvk::prep::level_count) return std::nullopt;
    qvk::prep::Greys greys{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<int> value = parse_int(parts[i], 0, max_sample);
        // Rising, so that level order and lightness order never disagree.
        if (!value || (i > 0 && *value <= greys[i - 1])) return std::nullopt;
        greys[i] = static_cast<std::uint8_t>(*value);
    }
    return greys;
}

std::optional<qvk::prep::FixedColour> parse_fixed_colour(std::string_view text)
{
    const std::vector<std::string_view> parts = split(text, '=');
    if (parts.size() != 2 || parts[0].size() != 1 + rgb_digits || parts[0][0] != '#') return std::nullopt;
    const std::string_view digits = parts[0].substr(1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    std::uint32_t rgb = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), rgb, 16);
    const std::optional<int> level = parse_int(parts[1], 0, qvk::prep::level_count - 1);
    if (!level) return std::nullopt;
    return qvk::prep::FixedColour{rgb, static_cast<std::uint8_t>(*level)};
}

std::optional<Frames> parse_frames(std::string_view text)
{
    if (text == "all") return Frames{0, std::numeric_limits<int>::max()};
    if (text == "first") return Frames{0, 0};
    const std::vector<std::string_view> parts = split(text, '-');
    if (parts.size() > 2) return std::nullopt;
    const std::optional<int> first = parse_int(parts.front(), 0, max_frame_number);
    const std::optional<int> last = parse_int(parts.back(), 0, max_frame_number);
    if (!first || !last || *last < *first) return std::nullopt;
    return Frames{*first, *last};
}

namespace {

constexpr std::string_view background_key = "background=";

// Adds text's entries to parsed, levels holding each colour's level so far.
void add_map_entries(std::string_view text, std::map<std::uint32_t, std::uint8_t>& levels, ParsedMap& parsed)
{
    for (const std::string_view part : split(text, ',')) {
        if (part.starts_with(background_key)) {
            const std::optional<int> level = parse_int(part.substr(background_key.size()), 0, qvk::prep::level_count - 1);
            if (!level) {
                parsed.error = quoted(part) + " is no background=LEVEL";
                return;
            }
            if (parsed.background && *parsed.background != *level) {
                parsed.error = "'background' is given two levels";
                return;
            }
            parsed.background = level;
            continue;
        }
        const auto colour = parse_fixed_colour(part);
        if (!colour) {
            parsed.error = quoted(part) + " is no #rrggbb=LEVEL";
            return;
        }
        // A colour can only take one level.
        const auto [at, added] = levels.emplace(colour->rgb, colour->level);
        if (!added && at->second != colour->level) {
            parsed.error = quoted(part.substr(0, part.find('='))) + " is given two levels";
            return;
        }
        parsed.colours.push_back(*colour);
    }
}

}  // namespace

ParsedMap parse_map(std::string_view text)
{
    ParsedMap parsed;
    std::map<std::uint32_t, std::uint8_t> levels;
    add_map_entries(text, levels, parsed);
    return parsed;
}

std::string map_line(std::span<const qvk::prep::FixedColour> colours, std::optional<int> background)
{
    std::string line = qvk::prep::map_text(colours);
    if (!background) return line;
    if (!line.empty()) line += ',';
    line.append(background_key);
    line += std::to_string(*background);
    return line;
}

std::string printed_map(std::span<const qvk::prep::FixedColour> colours, bool dithered, bool classic,
                        std::optional<int> background)
{
    if (classic) return std::string(no_map_prefix) + "classic levels)";
    if (dithered) return std::string(no_map_prefix) + "dithered)";
    return map_line(colours, background);
}

ParsedMap parse_printed_map(std::string_view text)
{
    ParsedMap parsed;
    std::map<std::uint32_t, std::uint8_t> levels;
    int number = 0;
    for (std::string_view line : split(text, '\n')) {
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The report lines that --print-map follows, unless -q.
        if (line.ends_with(report_end)) continue;
        // No entry holds ": ", so the last one ends the input's name.
        if (const std::size_t named = line.rfind(": "); named != std::string_view::npos) line.remove_prefix(named + 2);
        if (line.empty() || line.starts_with(no_map_prefix)) continue;
        add_map_entries(line, levels, parsed);
        if (!parsed.error.empty()) {
            parsed.error = "line " + std::to_string(number) + ": " + parsed.error;
            return parsed;
        }
    }
    if (parsed.colours.empty() && !parsed.background) parsed.error = "holds no map (--print-map's text)";
    return parsed;
}

}  // namespace tooling
