// SPDX-License-Identifier: MIT
#include "tooling/option_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

namespace qvk::tooling {
namespace {

using qvk::prep::Dither;
using qvk::prep::Fit;
using qvk::prep::Kernel;
using qvk::prep::Kind;
using qvk::prep::LevelRule;

// Upper bound that parse_greys hands to parse_int, which is also what makes its cast to
// std::uint8_t lossless.
constexpr int max_sample = 255;
// Leaves out the leading '#', so parse_fixed_colour expects 1 + rgb_digits characters before the
// '='.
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

// Read from word to value only. read_flip's message writes these words out by hand, so a word
// added here has to be added there as well. The match is exact: "hv" sets both directions, while
// "vh" is refused.
constexpr std::array<std::pair<const char*, Flip>, 3> flip_words = {
    {{"h", Flip{true, false}}, {"v", Flip{false, true}}, {"hv", Flip{true, true}}}};

// A share from 0 to 1 written as digits with at most one point between them.
std::optional<double> parse_share(std::string_view text)
{
    // Without a point, find gives npos and substr(0, npos) takes the whole text.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    // The npos case needs its own branch: npos + 1 wraps to 0, which would make the fraction a
    // second copy of the whole text.
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // True for an empty part too, as all_of is over an empty range, so the condition below tests
    // for emptiness itself.
    const auto digits = [](std::string_view part) {
        // The cast matters because isdigit is undefined for a negative char, which a byte above
        // 127 can be.
        return std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    // Refuses what strtod would let through: signs, blanks, exponents, "nan". "0.25" splits into
    // "0" and "25" and passes; ".5" has no whole part, "1." has an empty fraction, and "0.2.5"
    // leaves "2.5" as a fraction, whose point is no digit.
    if (whole.empty() || !digits(whole) || !digits(fraction) || (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    // strtod reads the C locale's point, which is the only one a program
    // that never calls setlocale has.
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    // Digits alone can still be too large: "1.5" fails here, and so does a row of digits so long
    // that strtod overflows to infinity.
    if (!(value >= 0.0 && value <= 1.0)) return std::nullopt;
    return value;
}

// Scans a word table for an exact, case-sensitive match, so "Cover" does not find "cover". The
// result type is taken from the table's pairs, which lets one template serve all the enums and
// Flip. An unknown word gives nullopt, and wording the message is left to the caller.
template <typename Words>
auto named(const Words& words, std::string_view word) -> std::optional<typename Words::value_type::second_type>
{
    for (const auto& [text, value] : words) {
        if (word == text) return value;
    }
    return std::nullopt;
}

// The reverse of named, over the same tables, so a word written out reads back as the same value.
// The pointer is to a string literal and needs no freeing. A value the table lacks gives "" and
// not null.
template <typename Words, typename Value>
const char* word_in(const Words& words, Value value)
{
    for (const auto& [text, each] : words) {
        if (each == value) return text;
    }
    return "";
}

// Sorts views of the words, so the table keeps its own order. For kernel_words the text is "auto,
// box, lanczos3, linear, nearest".
template <typename Words>
std::string alphabetical(const Words& words)
{
    std::vector<std::string_view> sorted;
    for (const auto& entry : words) sorted.emplace_back(entry.first);
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (const std::string_view word : sorted) {
        // An empty text marks the first word, which works because no table holds an empty word.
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
    // With no default case, a compiler can warn when a Choice is added without a list here. A
    // value outside the enumerators falls through to the empty string below.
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

// Reads a decimal int that must fill the whole text and lie within min and max, both included.
// from_chars takes a minus sign but neither a leading plus nor blanks, so "-5" can pass while "+5"
// and " 5" are refused.
std::optional<int> parse_int(std::string_view text, int min, int max)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Each test catches something else: ec an overflow or a text without digits, end a tail as in
    // "12x", and the last two the range. For an empty text end does match and value is still 0, so
    // only ec tells it from a real 0.
    if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
    return value;
}

// parse_int with a message for the refusal: "150" with the bounds 0 and 100 and the noun "percent"
// gives "'150' is no percent from 0 to 100". Overflow and stray characters get the same wording as
// a number out of range.
Result<int> whole_number(std::string_view text, int min, int max, std::string_view noun)
{
    if (const std::optional<int> value = parse_int(text, min, max)) return *value;
    return Failure{quoted(text) + " is no " + std::string(noun) + " from " + std::to_string(min) + " to " + std::to_string(max)};
}

// Returns at least one part, and empty parts are kept: "" gives one empty part, "a,,b" three, and
// "a," ends with an empty one. Callers rely on this to refuse stray separators. The parts are
// views into text, so its characters must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        // Drops the separator along with the part. If it was the last character, text is now empty
        // and the next round adds an empty part before returning.
        text.remove_prefix(at + 1);
    }
}

// Takes "WxH" with a lower-case x. "100x" yields an empty second part, which parse_int refuses,
// and "10x10x10" fails on the count. The lower bound of 1 keeps a zero side out of the result.
std::optional<Size> parse_size(std::string_view text)
{
    const std::vector<std::string_view> parts = split(text, 'x');
    if (parts.size() != 2) return std::nullopt;
    const std::optional<int> width = parse_int(parts[0], 1, qvk::prep::screen_width);
    const std::optional<int> height = parse_int(parts[1], 1, qvk::prep::screen_height);
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

// The same form as parse_size, but both sides are bounded by max_tile_side and not by the screen.
std::optional<Size> parse_tile(std::string_view text)
{
    const std::vector<std::string_view> parts = split(text, 'x');
    if (parts.size() != 2) return std::nullopt;
    const std::optional<int> width = parse_int(parts[0], 1, max_tile_side);
    const std::optional<int> height = parse_int(parts[1], 1, max_tile_side);
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

// Each half goes through parse_share, so "0.5,0.5" passes while "0.5, 0.5" is refused for its
// blank.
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
    // Comes before the loop because greys is indexed by the part's number, so a longer list must
    // not get that far.
    if (parts.size() != qvk::prep::level_count) return std::nullopt;
    qvk::prep::Greys greys{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<int> value = parse_int(parts[i], 0, max_sample);
        // Rising, so that level order and lightness order never disagree.
        if (!value || (i > 0 && *value <= greys[i - 1])) return std::nullopt;
        // The cast loses nothing, as parse_int has held the value to 0 to max_sample. The value
        // stored here is what the next one must exceed, so "0,64,64,191,255" stops at its third
        // value.
        greys[i] = static_cast<std::uint8_t>(*value);
    }
    return greys;
}

// Reads "#rrggbb=LEVEL": "#ff8000=2" gives rgb 0xff8000 and level 2. Hex digits may be of either
// case, and both cases give the same number.
std::optional<qvk::prep::FixedColour> parse_fixed_colour(std::string_view text)
{
    const std::vector<std::string_view> parts = split(text, '=');
    // The length is tested before parts[0][0] is read, so an empty first part is refused without
    // indexing into it.
    if (parts.size() != 2 || parts[0].size() != 1 + rgb_digits || parts[0][0] != '#') return std::nullopt;
    const std::string_view digits = parts[0].substr(1);
    // from_chars would stop quietly at the first character that is no hex digit and read "12zz00"
    // as 0x12, so all six are checked beforehand.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    std::uint32_t rgb = 0;
    // The result needs no check: six verified hex digits make at most 0xffffff, which fits in 32
    // bits.
    std::from_chars(digits.data(), digits.data() + digits.size(), rgb, 16);
    const std::optional<int> level = parse_int(parts[1], 0, qvk::prep::level_count - 1);
    if (!level) return std::nullopt;
    return qvk::prep::FixedColour{rgb, static_cast<std::uint8_t>(*level)};
}

// Both ends of the range are included and count from 0. "2-5" gives 2 to 5, "5-2" is refused for
// running backwards, and "-3" for the empty part before its dash.
std::optional<Frames> parse_frames(std::string_view text)
{
    // The largest int stands for an open end, beyond the max_frame_number limit that typed numbers
    // are held to.
    if (text == "all") return Frames{0, std::numeric_limits<int>::max()};
    if (text == "first") return Frames{0, 0};
    const std::vector<std::string_view> parts = split(text, '-');
    if (parts.size() > 2) return std::nullopt;
    // split returns at least one part, so front and back are valid. For a single number they are
    // the same part: "3" becomes frames 3 to 3.
    const std::optional<int> first = parse_int(parts.front(), 0, max_frame_number);
    const std::optional<int> last = parse_int(parts.back(), 0, max_frame_number);
    if (!first || !last || *last < *first) return std::nullopt;
    return Frames{*first, *last};
}

namespace {

// Used both to read an entry and, in map_line, to write one, so that a printed background reads
// back. The '=' belongs to the key, which leaves only the level after it.
constexpr std::string_view background_key = "background=";

// Adds text's entries to parsed, levels holding each colour's level so far:
// what is wrong with them, or nothing.
std::string add_map_entries(std::string_view text, std::map<std::uint32_t, std::uint8_t>& levels, MapEntries& parsed)
{
    // An empty part is no valid entry, so an empty text or a trailing comma is refused with "'' is
    // no #rrggbb=LEVEL".
    for (const std::string_view part : split(text, ',')) {
        if (part.starts_with(background_key)) {
            const std::optional<int> level = parse_int(part.substr(background_key.size()), 0, qvk::prep::level_count - 1);
            if (!level) return quoted(part) + " is no background=LEVEL";
            // Repeating the same level is accepted; only a differing one is an error. As parsed is
            // the caller's, this also holds between the separate lines that parse_printed_map
            // feeds in.
            if (parsed.background && *parsed.background != *level) return "'background' is given two levels";
            parsed.background = level;
            continue;
        }
        const auto colour = parse_fixed_colour(part);
        if (!colour) return quoted(part) + " is no #rrggbb=LEVEL";
        // A colour can only take one level.
        const auto [at, added] = levels.emplace(colour->rgb, colour->level);
        // emplace leaves an existing entry alone, so at points to the level given first. The key
        // is the number, not its spelling: "#ff0000=1,#FF0000=2" clashes, and the message quotes
        // '#FF0000', the text before the '='.
        if (!added && at->second != colour->level) return quoted(part.substr(0, part.find('='))) + " is given two levels";
        // The list keeps the order of the text, and a colour repeated with the same level goes in
        // again; the levels map serves only to find clashes.
        parsed.colours.push_back(*colour);
    }
    return {};
}

}  // namespace

// Reads one line of entries. On a clash or a malformed entry, those already gathered are dropped
// with the local parsed, so the caller gets either the full map or the message.
Result<MapEntries> parse_map(std::string_view text)
{
    MapEntries parsed;
    std::map<std::uint32_t, std::uint8_t> levels;
    if (std::string wrong = add_map_entries(text, levels, parsed); !wrong.empty()) return Failure{std::move(wrong)};
    return parsed;
}

// Writes the form parse_map reads, with the background last: colours that print as "#ff0000=1" and
// a background of 3 give "#ff0000=1,background=3".
std::string map_line(std::span<const qvk::prep::FixedColour> colours, std::optional<int> background)
{
    std::string line = qvk::prep::map_text(colours);
    if (!background) return line;
    // Without colours there must be no leading comma, since parse_map would refuse the empty entry
    // before it.
    if (!line.empty()) line += ',';
    line.append(background_key);
    line += std::to_string(*background);
    return line;
}

// A picture without a map gets a line that starts with no_map_prefix, which parse_printed_map
// skips. When both flags are set, classic is the reason given.
std::string printed_map(std::span<const qvk::prep::FixedColour> colours, bool dithered, bool classic,
                        std::optional<int> background)
{
    if (classic) return std::string(no_map_prefix) + "classic levels)";
    if (dithered) return std::string(no_map_prefix) + "dithered)";
    return map_line(colours, background);
}

// Merges the maps of many lines into one. parsed and levels live across the loop, so two pictures
// that give the same colour different levels are refused, at the later line.
Result<MapEntries> parse_printed_map(std::string_view text)
{
    MapEntries parsed;
    std::map<std::uint32_t, std::uint8_t> levels;
    int number = 0;
    for (std::string_view line : split(text, '\n')) {
        // Counts skipped lines too, so that the number in a message matches the line in the text,
        // counted from 1.
        ++number;
        // Takes off the carriage return of a CRLF ending first; otherwise the report_end test
        // would miss its match and the last level would carry a stray character.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The report lines that --print-map follows, unless -q.
        if (line.ends_with(report_end)) continue;
        // No entry holds ": ", so the last one ends the input's name.
        if (const std::size_t named = line.rfind(": "); named != std::string_view::npos) line.remove_prefix(named + 2);
        // Runs after the input's name is cut off, because no_map_prefix stands behind that name.
        // The empty case also covers the part split returns after a final newline.
        if (line.empty() || line.starts_with(no_map_prefix)) continue;
        if (const std::string wrong = add_map_entries(line, levels, parsed); !wrong.empty()) {
            return Failure{"line " + std::to_string(number) + ": " + wrong};
        }
    }
    // A background alone counts as a map. Text made up only of skipped lines is an error, not an
    // empty map.
    if (parsed.colours.empty() && !parsed.background) return Failure{"holds no map (--print-map's text)"};
    return parsed;
}

}  // namespace qvk::tooling

// ---------------------------------------------------------------- the table

namespace qvk::tooling {
namespace {

using qvk::prep::level_count;

// --rotate: the quarter turns.
constexpr std::array<int, 4> rotations = {0, 90, 180, 270};

// A number as a message shows it: 0.25, 4 (the ranges' ends are short, so
// %g's six digits show them whole; to_chars of a double is missing from
// some standard libraries, the page's among them).
std::string number_text(double number)
{
    constexpr std::size_t longest = 32;
    std::array<char, longest> text{};
    const int length = std::snprintf(text.data(), text.size(), "%g", number);
    // snprintf returns a negative number on failure; without the max, the cast would turn it into
    // a huge length. Otherwise %g's output is well under the buffer's 32 characters, so length
    // stays inside it.
    return std::string(text.data(), static_cast<std::size_t>(std::max(length, 0)));
}

// A decimal number, all of text, as qvkprep has always read one (strtod,
// which reads the C locale's point, the only one of a program that never
// calls setlocale).
std::optional<double> parse_number(std::string_view text, double min, double max)
{
    // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
    const std::string whole(text);
    char* end = nullptr;
    const double value = std::strtod(whole.c_str(), &end);
    // For an empty text strtod leaves end at the start, which is also the end, so emptiness needs
    // its own test. The negated range refuses "nan" as well, since comparisons with NaN are false.
    // Unlike parse_share, this accepts what strtod does, such as "1e0" or leading blanks.
    if (whole.empty() || end != whole.c_str() + whole.size() || !(value >= min && value <= max)) return std::nullopt;
    return value;
}

std::string refused(std::string_view text, std::string_view what) { return quoted(text) + " " + std::string(what); }

// Only declared, so a template argument that is no pointer to member fails to compile.
template <typename>
struct member_of;
// Matches a pointer to member and picks out its class: for &Tone::gamma, type is Tone. field uses
// this to tell which struct a Field belongs to.
template <typename Class, typename Value>
struct member_of<Value Class::*> {
    using type = Class;
};

// A field of the options or of their tone controls.
template <auto Field>
auto& field(qvk::prep::Options& options)
{
    // Has to be if constexpr: the branch not taken is not instantiated, while a plain if would
    // have to compile options.*Field with a member of Tone.
    if constexpr (std::is_same_v<typename member_of<decltype(Field)>::type, qvk::prep::Tone>) {
        return options.tone.*Field;
    } else {
        return options.*Field;
    }
}

// A word of a choice into its field.
template <auto Named, Choice Of, auto Field>
std::string read_word(std::string_view text, PictureSettings& settings)
{
    // Named and Of are separate template arguments and nothing checks that they belong together. A
    // table entry has to pair them itself, as with fit_named and Choice::fit, or a refusal would
    // list another option's words.
    const auto value = Named(text);
    if (!value) return refused(text, "is none of " + words_of(Of));
    field<Field>(settings.options) = *value;
    return {};
}

// A whole number from Min to Max (a noun's: "percent") into its field.
template <int Min, int Max, const std::string_view& Noun, auto Field>
std::string read_whole(std::string_view text, PictureSettings& settings)
{
    // The range in the message comes from the same Min and Max as the check, so the two cannot
    // drift apart.
    const Result<int> value = whole_number(text, Min, Max, Noun);
    if (!value) return value.message();
    field<Field>(settings.options) = *value;
    return {};
}

// These are namespace-scope objects because read_whole takes its noun as a reference template
// argument, which needs an object with static storage.
constexpr std::string_view percent = "percent";
constexpr std::string_view whole = "whole number";

std::string read_size(std::string_view text, PictureSettings& settings)
{
    const auto size = parse_size(text);
    // The limits are spelt out in this text, while parse_size takes them from screen_width and
    // screen_height; a change to either constant needs a change here.
    if (!size) return refused(text, "is no size WxH from 1x1 to 100x160");
    settings.options.width = size->width;
    settings.options.height = size->height;
    return {};
}

std::string read_rotate(std::string_view text, PictureSettings& settings)
{
    // The range only narrows the input, and the search decides: 45 passes parse_int but is not in
    // rotations, while -90 and 360 already fail the range. This relies on rotations being sorted.
    const auto degrees = parse_int(text, rotations.front(), rotations.back());
    if (!degrees || std::find(rotations.begin(), rotations.end(), *degrees) == rotations.end()) {
        std::string words;
        // The separator is chosen before words grows, so the first turn gets none: "0, 90, 180,
        // 270".
        for (const int turn : rotations) words += (words.empty() ? "" : ", ") + std::to_string(turn);
        return refused(text, "is none of " + words);
    }
    settings.options.rotate = *degrees;
    return {};
}

std::string read_flip(std::string_view text, PictureSettings& settings)
{
    const auto flip = flip_named(text);
    // Choice has no case for flips in words_of, so the words are written here and must follow
    // flip_words.
    if (!flip) return refused(text, "is none of h, v, hv");
    settings.options.flip_h = flip->horizontal;
    settings.options.flip_v = flip->vertical;
    return {};
}

std::string read_crop(std::string_view text, PictureSettings& settings)
{
    const auto crop = parse_crop(text);
    if (!crop) return refused(text, "is no X,Y of two numbers from 0 to 1");
    settings.options.crop_x = crop->x;
    settings.options.crop_y = crop->y;
    return {};
}

std::string read_background(std::string_view text, PictureSettings& settings)
{
    const auto level = parse_int(text, 0, level_count - 1);
    if (!level) return refused(text, "is no level from 0 to 4");
    settings.options.background = *level;
    return {};
}

std::string read_greys(std::string_view text, PictureSettings& settings)
{
    const auto greys = parse_greys(text);
    if (!greys) return refused(text, "are not five rising values from 0 to 255");
    settings.options.greys = *greys;
    return {};
}

std::string read_gamma(std::string_view text, PictureSettings& settings)
{
    const auto gamma = parse_number(text, qvk::prep::min_gamma, qvk::prep::max_gamma);
    if (!gamma) {
        // Built from the constants that parse_number was given, so the message follows a change to
        // the range.
        return refused(text, "is no number from " + number_text(qvk::prep::min_gamma) + " to " + number_text(qvk::prep::max_gamma));
    }
    settings.options.tone.gamma = *gamma;
    return {};
}

std::string read_tile(std::string_view text, PictureSettings& settings)
{
    const auto tile = parse_tile(text);
    if (!tile) return refused(text, "is no tile size WxH");
    settings.tile = *tile;
    return {};
}

std::string read_frames(std::string_view text, PictureSettings& settings)
{
    const auto frames = parse_frames(text);
    if (!frames) return refused(text, "is none of all, first, N, N-M");
    settings.frames = *frames;
    return {};
}

std::string read_map(std::string_view text, PictureSettings& settings)
{
    Result<MapEntries> map = parse_map(text);
    if (!map) return map.message();
    // A second map replaces the first instead of adding to it.
    settings.options.map = std::move(map->colours);
    // Kept apart from options.background, because the background option may be read before or
    // after the map. settle_map_background joins the two once everything is read, and a map
    // without a background entry clears what an earlier one left.
    settings.map_background = map->background;
    return {};
}

// The text is ignored and the field can only be switched on: giving the option at all means true.
template <auto Field>
std::string read_flag(std::string_view, PictureSettings& settings)
{
    field<Field>(settings.options) = true;
    return {};
}

using qvk::prep::Options;
using qvk::prep::Tone;

constexpr std::string_view size_and_fit = "Size and fit";
constexpr std::string_view levels_group = "Levels";

// broken_rule compares these with the table's names character by character, so they are written
// without dashes in front. A misspelt need could never be met, and a misspelt exclusion would
// never apply.
constexpr std::array<std::string_view, 1> needs_size = {"size"};
// Listed for frames alone; broken_rule looks at both options of a pair, so the tile entry need not
// name frames in return.
constexpr std::array<std::string_view, 1> excludes_tile = {"tile"};
// What --classic leaves out: its levels are qvkconv's formula alone.
constexpr std::array<std::string_view, 14> classic_excludes = {
    "auto-level", "brightness", "contrast", "gamma", "sharpen", "invert", "dither-strength",
    "tile",       "kind",       "levels",   "dither", "map",    "strict", "greys"};

// A plain array, so that its length is its entries'.
constexpr PictureOption table[] = {
    {"size", ValueType::parts, 'x', "WxH", "", "Target size, up to 100x160 (default: the picture's, shrunk to fit the screen)",
     size_and_fit, read_size, {}, {}},
    {"fit", ValueType::word, 0, "MODE", "contain", "With --size: contain (letterbox), cover (crop the centre) or stretch",
     size_and_fit, read_word<fit_named, Choice::fit, &Options::fit>, needs_size, {}},
    {"rotate", ValueType::whole, 0, "DEGREES", "0", "Turn the picture clockwise first: 0, 90, 180 or 270", size_and_fit,
     read_rotate, {}, {}},
    {"flip", ValueType::word, 0, "h|v|hv", "", "Mirror the picture after turning it: h (left to right), v (top to bottom) or hv",
     size_and_fit, read_flip, {}, {}},
    {"crop", ValueType::parts, ',', "X,Y", "0.5,0.5",
     "With --fit cover: the share of the overflow cut from the left and the top, 0 to 1 each (default 0.5,0.5)", size_and_fit,
     read_crop, needs_size, {}},
    {"kernel", ValueType::word, 0, "KERNEL", "auto",
     "Resampling: auto (default: for art nearest, or an area average in sRGB where it shrinks; lanczos3 for photos), nearest, "
     "box, linear or lanczos3",
     size_and_fit, read_word<kernel_named, Choice::kernel, &Options::kernel>, {}, {}},
    {"background", ValueType::whole, 0, "LEVEL", "4", "Level under transparent pixels and in letterbox bars, 0 to 4 (default 4)",
     size_and_fit, read_background, {}, {}},
    {"greys", ValueType::parts, ',', "G0,G1,G2,G3,G4", "0,64,128,191,255",
     "The panel's five shades as sRGB values (default 0,64,128,191,255)", levels_group, read_greys, {}, {}},
    {"dither", ValueType::word, 0, "METHOD", "auto",
     "auto (default: none for art, floyd-steinberg for photos), none, ordered, blue-noise,\n"
     "floyd-steinberg, atkinson, jarvis, stucki, sierra or sierra-lite",
     levels_group, read_word<dither_named, Choice::dither, &Options::dither>, {}, {}},
    {"dither-strength", ValueType::whole, 0, "PERCENT", "100",
     "Percent of the error diffused or of the pattern's swing, 0 to 100 (default 100)", levels_group,
     read_whole<0, qvk::prep::full_strength, percent, &Options::dither_strength>, {}, {}},
    {"kind", ValueType::word, 0, "KIND", "auto",
     "auto (default: art for at most 16 colours, an anti-aliased drawing of at most 16 and their blends, or a JPEG of at most "
     "16 tight clusters), art or photo",
     levels_group, read_word<kind_named, Choice::kind, &Options::kind>, {}, {}},
    {"levels", ValueType::word, 0, "RULE", "auto",
     "Colours to levels without dither: auto (default: an artist's choice for art), nearest or spread", levels_group,
     read_word<levels_named, Choice::levels, &Options::levels>, {}, {}},
    {"auto-level", ValueType::flag, 0, "", "", "Stretch the 0.5% and 99.5% lightness percentiles to black and white",
     levels_group, read_flag<&Tone::auto_level>, {}, {}},
    {"brightness", ValueType::whole, 0, "N", "0", "Add N to the lightness (L*), -100 to 100", levels_group,
     read_whole<-qvk::prep::max_tone_step, qvk::prep::max_tone_step, whole,
                &Tone::brightness>,
     {}, {}},
    {"contrast", ValueType::whole, 0, "N", "0", "Lightness away from mid grey by (100 + N)%, -100 to 100", levels_group,
     read_whole<-qvk::prep::max_tone_step, qvk::prep::max_tone_step, whole,
                &Tone::contrast>,
     {}, {}},
    {"gamma", ValueType::number, 0, "G", "1", "Lightness to the power 1/G, 0.25 to 4 (above 1 lighter)", levels_group, read_gamma,
     {}, {}},
    {"sharpen", ValueType::whole, 0, "AMOUNT", "0", "Unsharp mask of radius 1, 0 to 300 percent", levels_group,
     read_whole<0, qvk::prep::max_sharpen, percent, &Tone::sharpen>, {}, {}},
    {"invert", ValueType::flag, 0, "", "", "Dark for light, after the other tone controls", levels_group,
     read_flag<&Tone::invert>, {}, {}},
    {"tile", ValueType::parts, 'x', "WxH", "", "Cut the picture into WxH tiles, each a frame fitted on its own: NAME-000.QVK, ...",
     size_and_fit, read_tile, {}, {}},
    {"frames", ValueType::text, '-', "FRAMES", "all", "An animation's frames, counted from 0: all (default), first, N or N-M",
     size_and_fit, read_frames, {}, excludes_tile},
    {"map", ValueType::text, 0, "#rrggbb=LEVEL,...|@FILE", "",
     "Colours that take a level exactly, never dithered (background=LEVEL: the level of transparent pixels); @FILE reads the "
     "text --print-map printed",
     levels_group, read_map, {}, {}},
    {"strict", ValueType::flag, 0, "", "", "Refuse any colour that is neither mapped nor an exact grey", levels_group,
     read_flag<&Options::strict>, {}, {}},
    {"classic", ValueType::flag, 0, "", "", "Levels by qvkconv's palette formula: qvkconv's very .QVK for its bitmaps",
     levels_group, read_flag<&Options::classic>, {}, classic_excludes},
};

bool listed(std::span<const std::string_view> names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// The view is of a constant with static storage, so it stays valid for the whole run.
std::span<const PictureOption> picture_options() { return table; }

// Finds an option by its name without leading dashes, taking underscores for dashes:
// "dither_strength" finds "dither-strength". The pointer is into the table, so the caller must not
// free it, and it is null for an unknown name.
const PictureOption* picture_option(std::string_view name)
{
    std::string dashed(name);
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    for (const PictureOption& option : table) {
        if (option.name == dashed) return &option;
    }
    return nullptr;
}

// Spells an option as typed on a command line: "background" with "2" gives "--background 2", and
// an empty value gives the name alone, as broken_rule asks for.
std::string command_line_spelling(std::string_view name, std::string_view value)
{
    std::string spelt = "--";
    spelt.append(name);
    if (!value.empty()) spelt.append(" ").append(value);
    return spelt;
}

// Returns the first broken rule, or an empty string. The table's order decides which is first, not
// the order of given, so the same set of options yields the same message however it was typed.
// spell puts each name into the caller's own notation.
std::string broken_rule(std::span<const std::string_view> given, Spelling spell)
{
    // As qvkprep's parser checks them: option by option, what it needs, then
    // what it excludes either way.
    for (const PictureOption& option : table) {
        if (!listed(given, option.name)) continue;
        // Needs come before exclusions for the same option: crop without size gives "--crop
        // requires --size" when spelt by command_line_spelling.
        for (const std::string_view needed : option.needs) {
            if (!listed(given, needed)) return spell(option.name, "") + " requires " + spell(needed, "");
        }
        for (const PictureOption& other : table) {
            // Looking both ways lets one entry state the rule for both options. With tile and
            // frames given, the loop meets tile first and finds the rule in frames' excludes,
            // giving "--tile excludes --frames".
            if (listed(given, other.name) && (listed(option.excludes, other.name) || listed(other.excludes, option.name))) {
                return spell(option.name, "") + " excludes " + spell(other.name, "");
            }
        }
    }
    return {};
}

// Moves the map's background level into the options, unless the background option was given a
// different one. It needs both options already read, which is why OptionReader::finish calls it
// and not read_map.
std::string settle_map_background(PictureSettings& settings, std::optional<std::string_view> background_text, Spelling spell)
{
    if (!settings.map_background) return {};
    const int level = *settings.map_background;
    // background_text says whether the option was given, and its level is already in
    // options.background. Without that test, the default level would clash with the map's. Equal
    // levels pass: "--background 2" agrees with "background=2" in the map.
    if (background_text && settings.options.background != level) {
        return spell("map", "") + " gives background=" + std::to_string(level) + ", but " + spell("background", *background_text);
    }
    settings.options.background = level;
    return {};
}

// Hands the text to the option's own reader from the table, which writes into settings_ only once
// the text has parsed. A refused value therefore leaves the settings as they were, and the option
// is not counted as given. Rules between options wait for finish.
std::string OptionReader::read(const PictureOption& option, std::string_view text)
{
    std::string wrong = option.read(text, settings_);
    if (!wrong.empty()) return wrong;
    given_.push_back(option.name);
    // Keeps a copy of the text for finish, which quotes the value as typed if the map gives
    // another level.
    if (option.name == "background") background_text_ = std::string(text);
    return {};
}

// To be called after the last read, since needs and exclusions can only be judged on the full set
// of options. The rules come first, so the map's background is settled only for a combination that
// is allowed. An empty string means the settings are complete.
std::string OptionReader::finish()
{
    std::string broken = broken_rule(given_, spell_);
    if (!broken.empty()) return broken;
    return settle_map_background(settings_, background_text_, spell_);
}

}  // namespace qvk::tooling
