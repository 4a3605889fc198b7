// SPDX-License-Identifier: MIT
// The picture options, declared once (picture_options): each one's name,
// value, default, help and rules, and the words and parsers of their values,
// for qvkprep's command line and report, the Python module's keywords,
// qvkview's --greys and the web page. Pure: no files, no console.
#pragma once

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qvk/prep.hpp"
#include "core/result.h"

namespace qvk::tooling {

// Each gives the value a word names, or nothing for any other word.
std::optional<qvk::prep::Fit> fit_named(std::string_view word);        // contain, cover, stretch
std::optional<qvk::prep::Kernel> kernel_named(std::string_view word);  // auto, nearest, box, linear, lanczos3
// auto, none, ordered, blue-noise, floyd-steinberg, atkinson, jarvis, stucki, sierra, sierra-lite
std::optional<qvk::prep::Dither> dither_named(std::string_view word);
std::optional<qvk::prep::Kind> kind_named(std::string_view word);          // auto, art, photo
std::optional<qvk::prep::LevelRule> levels_named(std::string_view word);  // auto, nearest, spread

// --flip: h (left to right), v (top to bottom) or hv (both).
struct Flip {
    bool horizontal = false;
    bool vertical = false;
};
std::optional<Flip> flip_named(std::string_view word);

// The word of each value, as the options take it.
const char* word_of(qvk::prep::Fit fit);
const char* word_of(qvk::prep::Kernel kernel);
const char* word_of(qvk::prep::Dither dither);
const char* word_of(qvk::prep::Kind kind);
const char* word_of(qvk::prep::LevelRule rule);

// Every word of an option, in alphabetical order and joined by ", ", for a
// message that lists the choices.
enum class Choice { fit, kernel, dither, kind, levels };
std::string words_of(Choice choice);

// A whole decimal number from min to max, with nothing around it.
std::optional<int> parse_int(std::string_view text, int min, int max);
// The same, or why text is none, in the options' words: "'0' is no whole
// number from 1 to 1024" (noun "percent": "is no percent from ...").
Result<int> whole_number(std::string_view text, int min, int max, std::string_view noun = "whole number");

// The parts of text between separators (one part for text without any).
std::vector<std::string_view> split(std::string_view text, char separator);

// A tile's side: as large as a decoded picture may be.
constexpr int max_tile_side = 65535;

struct Size {
    int width = 0;
    int height = 0;
};
// Each gives the value, or nothing when text is malformed or out of range.
std::optional<Size> parse_size(std::string_view text);                     // WxH, up to 100 x 160
std::optional<Size> parse_tile(std::string_view text);                     // WxH, up to max_tile_side each
std::optional<qvk::prep::Greys> parse_greys(std::string_view text);        // G0,...,G4, rising, 0 to 255
std::optional<qvk::prep::FixedColour> parse_fixed_colour(std::string_view text);  // #rrggbb=LEVEL

// --frames: all, first, N or N-M (frames counted from 0, N at most M), as
// the first and the last frame; all ends at the largest int.
struct Frames {
    int first = 0;
    int last = 0;
};
constexpr int max_frame_number = 65535;
std::optional<Frames> parse_frames(std::string_view text);

// --crop X,Y: cover's share of the overflow cut from the left and the top,
// each a decimal number from 0 to 1 (0, 0.25, 1.0).
struct Crop {
    double x = qvk::prep::centre_crop;
    double y = qvk::prep::centre_crop;
};
std::optional<Crop> parse_crop(std::string_view text);

// #rrggbb=LEVEL,... and at most one level of background=LEVEL: the colours
// and the background, or what is wrong with the text ("'PART' is no
// #rrggbb=LEVEL", "'#rrggbb' is given two levels").
struct MapEntries {
    std::vector<qvk::prep::FixedColour> colours;
    std::optional<int> background;  // the level of transparent pixels, when given
};
Result<MapEntries> parse_map(std::string_view text);

// The map that --print-map prints: the colours' levels, then, when
// transparent pixels took it, background=LEVEL (the picture's own colours
// only, so the entry stands for what no colour of the picture shows).
std::string map_line(std::span<const qvk::prep::FixedColour> colours, std::optional<int> background);

// How qvkprep's report line ends ("..., 6456 bytes packed").
constexpr std::string_view report_end = " bytes packed";

// What --print-map prints of a picture that has no map, after "no map ":
// its colours are dithered or take qvkconv's formula.
constexpr std::string_view no_map_prefix = "no map (";

// What --print-map prints of a conversion: map_line of its colours, or for
// a dithered or classic one "no map (dithered)", "no map (classic levels)".
std::string printed_map(std::span<const qvk::prep::FixedColour> colours, bool dithered, bool classic,
                        std::optional<int> background);

// The text --print-map prints, read back (--map @FILE): a map a line, each
// line after "NAME: " when it names its input; blank lines, "no map
// (...)" lines and the report lines among them are passed over. Every line's entries together, a colour
// given one level only, or what is wrong ("line 3: ..."); a text with no
// entry at all is wrong too.
Result<MapEntries> parse_printed_map(std::string_view text);

// ---------------------------------------------------------------- the table

// What the picture options set: the pipeline's options and what a
// conversion takes beside them.
struct PictureSettings {
    qvk::prep::Options options;
    Size tile;  // --tile; 0 x 0: the picture whole
    Frames frames{0, std::numeric_limits<int>::max()};  // --frames; all
    std::optional<int> map_background;  // --map's background=LEVEL
};

// What an option's value is; a caller that has values of its own kinds
// (Python's numbers and tuples) turns them into the option's text by it.
enum class ValueType {
    flag,    // no value: given or not
    word,    // one of a set of words
    whole,   // a decimal whole number
    number,  // a decimal number
    parts,   // parts joined by PictureOption::joins ("64x64", "0.5,0.5")
    text,    // text of its own grammar (--map's, --frames')
};

struct PictureOption {
    std::string_view name;        // qvkprep's long name without its dashes: "dither-strength"
    ValueType type;
    char joins;                   // between the parts of a parts value (and of N-M in --frames); else 0
    std::string_view value_name;  // in the help: "WxH"; empty for a flag
    std::string_view default_text;  // the text that gives the default; empty where none does (--size, a flag)
    std::string_view help;
    std::string_view group;       // of the help
    // Reads text into settings (a flag's text is empty): "" or what is wrong
    // with it ("'0x5' is no size WxH from 1x1 to 100x160").
    std::string (*read)(std::string_view text, PictureSettings& settings);
    std::span<const std::string_view> needs;     // options it means nothing without
    std::span<const std::string_view> excludes;  // options it cannot be given with (each way)
};

// Every picture option, in the order qvkprep's parser takes them (its help
// shows them by group, in this order within each).
std::span<const PictureOption> picture_options();

// The option of a name, with '_' for '-' too (Python's dither_strength), or none.
const PictureOption* picture_option(std::string_view name);

// The name as a caller spells it in a message ("--crop", "crop="); value,
// when not empty, as given with it ("--background 3", "background=3").
using Spelling = std::string (*)(std::string_view name, std::string_view value);
std::string command_line_spelling(std::string_view name, std::string_view value);

// The first rule that the options given break, in qvkprep's order and words
// ("--fit requires --size", "--dither excludes --classic"), or "".
std::string broken_rule(std::span<const std::string_view> given, Spelling spell);

// Once every option is read: a map's background=LEVEL becomes the
// background, or what is wrong when --background (given as background_text)
// gives another ("--map gives background=2, but --background 3").
std::string settle_map_background(PictureSettings& settings, std::optional<std::string_view> background_text, Spelling spell);

// The picture options as a caller is given them, one by one, then the rules
// between them: one reading for qvkprep's command line, Python's keywords
// and the page's settings, each with its own spelling of the names.
class OptionReader {
public:
    explicit OptionReader(Spelling spell) : spell_(spell) {}
    // Reads option's text (a flag's: empty) into settings(): "" or what is
    // wrong with it, the option unnamed ("'0x5' is no size WxH from 1x1 to 100x160").
    std::string read(const PictureOption& option, std::string_view text);
    // Once every option is read: the first rule that they break, or a map's
    // background=LEVEL against --background, in the caller's spelling; "" for none.
    std::string finish();
    PictureSettings& settings() { return settings_; }

private:
    Spelling spell_;
    PictureSettings settings_;
    std::vector<std::string_view> given_;
    std::optional<std::string> background_text_;
};

}  // namespace qvk::tooling
