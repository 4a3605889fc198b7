// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "cli.h"
#include "files.h"
#include "option_words.h"

namespace qvkprep {
namespace {

using qvk::prep::full_strength;
using qvk::prep::level_count;
using qvk::prep::max_gamma;
using qvk::prep::max_sharpen;
using qvk::prep::max_tone_step;
using qvk::prep::min_gamma;
using qvk::prep::Tone;
using tooling::Choice;
using tooling::parse_greys;
using tooling::parse_int;
using tooling::parse_size;
using tooling::split;

constexpr std::string_view program_name = "qvkprep";

// A validator for one option's text: the check returns "" or what is wrong.
template <typename Check>
CLI::Validator checked(Check check, std::string description)
{
    return CLI::Validator([check](std::string& text) { return check(text); }, std::move(description));
}

// A word of the choice, checked by the function that reads it.
template <typename Named>
CLI::Validator one_of(Named named, Choice choice)
{
    return checked(
        [named, choice](const std::string& text) {
            return named(text) ? std::string{} : "'" + text + "' is none of " + tooling::words_of(choice);
        },
        "");
}

// A number as shown in a message: its shortest form (0.25, 4).
template <typename Number>
std::string number_text(Number number)
{
    constexpr std::size_t longest = 32;  // a double's shortest form takes at most 24 characters
    std::array<char, longest> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), number);
    return std::string(text.data(), end);
}

// A number from min to max, refused in the words of the other checks. The
// text becomes the number's own, which the parser converts once this has
// passed: a whole number is decimal, as every other number of the command
// line (the parser alone would read 010 as octal).
template <typename Number>
CLI::Validator number_from(Number min, Number max, std::string_view what)
{
    return CLI::Validator(
        [min, max, noun = std::string(what)](std::string& text) {
            std::optional<Number> value;
            if constexpr (std::is_integral_v<Number>) {
                value = parse_int(text, min, max);
            } else {
                Number read{};
                if (CLI::detail::lexical_cast(text, read) && read >= min && read <= max) value = read;
            }
            if (!value) return "'" + text + "' is no " + noun + " from " + number_text(min) + " to " + number_text(max);
            text = number_text(*value);
            return std::string{};
        },
        "");
}

// --rotate: the quarter turns.
constexpr std::array<int, 4> rotations = {0, 90, 180, 270};

struct Texts {
    std::string size, fit, kernel, background, greys, dither, map, format, dir, depfile, kind, levels, tile, frames, flip,
        crop;
    int rotate = 0;
};

const char* const description =
    "Converts pictures (PNG, JPEG, GIF, BMP) into five-grey packed images (.QVK) for the\n"
    "100 x 160 display, and into bitmaps, C headers, band images and previews.";

const char* const footer =
    "Outputs: without -o, NAME.QVK beside each input (the last extension replaced);\n"
    "with -d DIR, DIR/NAME.EXT for each --format. The kind of an -o file is its\n"
    "extension, in any case: .QVK packed image, .QVR band image, .BMP 4-bit bitmap\n"
    "(qvkconv gives the same .QVK), .h C header, .png preview. INPUT \"-\" is\n"
    "standard input (with -o); -o - writes the packed image to standard output.\n"
    "Exit status: 0 all converted, 1 some input invalid or undecodable, 2 usage or\n"
    "I/O error.";

// The help shows each option with its value's name alone: none of the
// parser's own notes (its checks, what an option needs or excludes).
void plain_option_texts(CLI::App& app)
{
    for (CLI::Option* option : app.get_options()) {
        if (option->get_positional() || !option->get_option_text().empty()) continue;
        std::string name = option->get_type_size() == 0 ? std::string() : option->get_type_name();
        name = name.substr(0, name.find(':'));
        // A flag's text must not be empty, or the parser writes its own.
        option->option_text(name.empty() ? " " : name);
    }
}

constexpr std::size_t help_width = 80;         // a terminal's columns
constexpr std::size_t help_name_column = 30;   // where the descriptions begin

// Words of text in lines of at most width characters, joined by newlines
// (the formatter indents what follows a newline to the description column).
std::string wrapped(const std::string& text, std::size_t width)
{
    std::string lines, line;
    for (const std::string_view word : split(text, ' ')) {
        for (const std::string_view piece : split(word, '\n')) {
            if (piece.empty()) continue;
            if (!line.empty() && line.size() + 1 + piece.size() > width) {
                lines += line + "\n";
                line.clear();
            }
            if (!line.empty()) line += ' ';
            line.append(piece);
        }
    }
    return lines + line;
}

// Groups one blank line apart, the inputs in the usage line alone, the
// descriptions wrapped to the terminal's width.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_desc(const CLI::Option* option) const override
    {
        return wrapped(option->get_description(), help_width - help_name_column);
    }
    std::string make_usage(const CLI::App* app, std::string name) const override
    {
        return CLI::Formatter::make_usage(app, std::move(name)) + "\n";
    }
    std::string make_positionals(const CLI::App*) const override { return {}; }
    std::string make_description(const CLI::App* app) const override { return CLI::Formatter::make_description(app) + "\n"; }
    std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> options) const override
    {
        std::string text = CLI::Formatter::make_group(std::move(group), positional, std::move(options));
        if (text.starts_with("\n")) text.erase(0, 1);
        return text;
    }
};

// The help's groups, by the options' long names.
const std::map<std::string, std::string, std::less<>> group_of = {
    {"size", "Size and fit"}, {"fit", "Size and fit"}, {"rotate", "Size and fit"}, {"kernel", "Size and fit"},
    {"background", "Size and fit"}, {"tile", "Size and fit"}, {"frames", "Size and fit"}, {"flip", "Size and fit"},
    {"crop", "Size and fit"},
    {"kind", "Levels"}, {"levels", "Levels"}, {"greys", "Levels"}, {"dither", "Levels"}, {"dither-strength", "Levels"},
    {"map", "Levels"}, {"shared-map", "Levels"}, {"strict", "Levels"}, {"classic", "Levels"}, {"auto-level", "Levels"}, {"brightness", "Levels"},
    {"contrast", "Levels"}, {"gamma", "Levels"}, {"sharpen", "Levels"}, {"invert", "Levels"},
    {"output", "Outputs"}, {"scale", "Outputs"}, {"directory", "Outputs"}, {"format", "Outputs"}, {"depfile", "Outputs"},
    {"no-clobber", "Outputs"}, {"check", "Outputs"}, {"print-map", "Outputs"},
    {"jobs", "Console and run"}, {"quiet", "Console and run"}, {"verbose", "Console and run"},
    {"help", "Console and run"}, {"version", "Console and run"},
};

void group_options(CLI::App& app)
{
    for (CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            if (const auto group = group_of.find(name); group != group_of.end()) option->group(group->second);
        }
    }
}

// Whether the outputs asked for (the -o files or the --format words) hold a
// .png preview.
bool writes_preview(const std::vector<std::string>& outputs, std::string_view formats)
{
    const auto preview = [](std::optional<OutputKind> kind) { return kind == OutputKind::preview; };
    for (const std::string& output : outputs) {
        if (preview(kind_for_path(output))) return true;
    }
    for (const std::string_view word : split(formats, ',')) {
        if (preview(kind_for_format(word))) return true;
    }
    return false;
}

// Every option's names, as a mistyped one is compared with them.
std::vector<std::string> option_names(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

}  // namespace

Parsed parse_command_line(int argc, const char* const* argv, int cores)
{
    Parsed parsed;
    Settings& settings = parsed.settings;
    settings.jobs = std::clamp(cores, 1, max_jobs);
    Texts texts;

    CLI::App app(description, std::string(program_name));
    app.footer(footer);
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(help_name_column);
    app.allow_extras();  // an unknown option is answered below, with the nearest known one
    app.add_option("INPUT", settings.inputs, "Pictures to convert")->required();

    auto* size = app.add_option("--size", texts.size, "Target size, up to 100x160 (default: the picture's, shrunk to fit the screen)")
                     ->type_name("WxH")
                     ->check(checked([](const std::string& t) { return parse_size(t) ? "" : "'" + t + "' is no size WxH from 1x1 to 100x160"; }, ""));
    app.add_option("--fit", texts.fit, "With --size: contain (letterbox), cover (crop the centre) or stretch")
        ->type_name("MODE")
        ->check(one_of(tooling::fit_named, Choice::fit))
        ->needs(size);
    app.add_option("--rotate", texts.rotate, "Turn the picture clockwise first: 0, 90, 180 or 270")
        ->type_name("DEGREES")
        ->transform(CLI::Validator(
            [](std::string& t) {
                const auto degrees = parse_int(t, rotations.front(), rotations.back());
                if (degrees && std::find(rotations.begin(), rotations.end(), *degrees) != rotations.end()) {
                    t = std::to_string(*degrees);  // decimal, as number_from gives it
                    return std::string{};
                }
                std::string words;
                for (const int turn : rotations) words += (words.empty() ? "" : ", ") + std::to_string(turn);
                return "'" + t + "' is none of " + words;
            },
            ""));
    app.add_option("--flip", texts.flip, "Mirror the picture after turning it: h (left to right), v (top to bottom) or hv")
        ->type_name("h|v|hv")
        ->check(checked([](const std::string& t) { return tooling::flip_named(t) ? "" : "'" + t + "' is none of h, v, hv"; }, ""));
    app.add_option("--crop", texts.crop, "With --fit cover: the share of the overflow cut from the left and the top, 0 to 1 each (default 0.5,0.5)")
        ->type_name("X,Y")
        ->check(checked([](const std::string& t) { return tooling::parse_crop(t) ? "" : "'" + t + "' is no X,Y of two numbers from 0 to 1"; }, ""))
        ->needs(size);
    app.add_option("--kernel", texts.kernel, "Resampling: auto (default: for art nearest, or an area average in sRGB where it shrinks; lanczos3 for photos), nearest, box, linear or lanczos3")
        ->type_name("KERNEL")
        ->check(one_of(tooling::kernel_named, Choice::kernel));
    app.add_option("--background", texts.background, "Level under transparent pixels and in letterbox bars, 0 to 4 (default 4)")
        ->type_name("LEVEL")
        ->check(checked([](const std::string& t) { return parse_int(t, 0, level_count - 1) ? "" : "'" + t + "' is no level from 0 to 4"; }, ""));
    auto* greys = app.add_option("--greys", texts.greys, "The panel's five shades as sRGB values (default 0,64,128,191,255)")
        ->type_name("G0,G1,G2,G3,G4")
        ->check(checked([](const std::string& t) { return parse_greys(t) ? "" : "'" + t + "' are not five rising values from 0 to 255"; }, ""));
    auto* dither = app.add_option("--dither", texts.dither,
                                  "auto (default: none for art, floyd-steinberg for photos), none, ordered, blue-noise,\n"
                                  "floyd-steinberg, atkinson, jarvis, stucki, sierra or sierra-lite")
                       ->type_name("METHOD")
                       ->check(one_of(tooling::dither_named, Choice::dither));
    auto* strength = app.add_option("--dither-strength", settings.pipeline.dither_strength,
                                    "Percent of the error diffused or of the pattern's swing, 0 to 100 (default 100)")
                         ->type_name("PERCENT")
                         ->transform(number_from(0, full_strength, "percent"));
    auto* kind_option = app.add_option("--kind", texts.kind, "auto (default: art for at most 16 colours, an anti-aliased drawing of at most 16 and their blends, or a JPEG of at most 16 tight clusters), art or photo")
                     ->type_name("KIND")
                     ->check(one_of(tooling::kind_named, Choice::kind));
    auto* levels_option = app.add_option("--levels", texts.levels,
                                  "Colours to levels without dither: auto (default: an artist's choice for art), nearest or spread")
                       ->type_name("RULE")
                       ->check(one_of(tooling::levels_named, Choice::levels));
    Tone& tone = settings.pipeline.tone;
    std::vector<CLI::Option*> tone_options = {
        app.add_flag("--auto-level", tone.auto_level, "Stretch the 0.5% and 99.5% lightness percentiles to black and white"),
        app.add_option("--brightness", tone.brightness, "Add N to the lightness (L*), -100 to 100")
            ->type_name("N")
            ->transform(number_from(-max_tone_step, max_tone_step, "whole number")),
        app.add_option("--contrast", tone.contrast, "Lightness away from mid grey by (100 + N)%, -100 to 100")
            ->type_name("N")
            ->transform(number_from(-max_tone_step, max_tone_step, "whole number")),
        app.add_option("--gamma", tone.gamma, "Lightness to the power 1/G, 0.25 to 4 (above 1 lighter)")
            ->type_name("G")
            ->transform(number_from(min_gamma, max_gamma, "number")),
        app.add_option("--sharpen", tone.sharpen, "Unsharp mask of radius 1, 0 to 300 percent")
            ->type_name("AMOUNT")
            ->transform(number_from(0, max_sharpen, "percent")),
        app.add_flag("--invert", tone.invert, "Dark for light, after the other tone controls")};
    app.add_flag("--print-map", settings.print_map, "Print the picture's colours' levels as a --map string on standard output (NAME: first with several inputs; no map for a dithered one)");
    auto* tile = app.add_option("--tile", texts.tile, "Cut the picture into WxH tiles, each a frame fitted on its own: NAME-000.QVK, ...")
                     ->type_name("WxH")
                     ->check(checked([](const std::string& t) { return tooling::parse_tile(t) ? "" : "'" + t + "' is no tile size WxH"; }, ""));
    app.add_option("--frames", texts.frames, "An animation's frames, counted from 0: all (default), first, N or N-M")
        ->type_name("FRAMES")
        ->check(checked([](const std::string& t) { return tooling::parse_frames(t) ? "" : "'" + t + "' is none of all, first, N, N-M"; }, ""))
        ->excludes(tile);
    auto* map = app.add_option("--map", texts.map,
                               "Colours that take a level exactly, never dithered (background=LEVEL: the level of transparent "
                               "pixels); @FILE reads the text --print-map printed")
                    ->type_name("#rrggbb=LEVEL,...|@FILE")
                    ->check(checked([](const std::string& t) { return t.starts_with('@') ? std::string{} : tooling::parse_map(t).error; }, ""));
    auto* shared_map = app.add_flag("--shared-map", settings.shared_map,
                                    "One assignment of colours to levels over all inputs' colours, as an animation's frames share one");
    auto* strict = app.add_flag("--strict", settings.pipeline.strict, "Refuse any colour that is neither mapped nor an exact grey");
    auto* classic = app.add_flag("--classic", settings.pipeline.classic, "Levels by qvkconv's palette formula: qvkconv's very .QVK for its bitmaps");
    for (CLI::Option* option : tone_options) classic->excludes(option);
    classic->excludes(strength)
        ->excludes(tile)
        ->excludes(kind_option)
        ->excludes(levels_option)
        ->excludes(dither)
        ->excludes(map)
        ->excludes(strict)
        ->excludes(shared_map)
        ->excludes(greys);
    auto* out = app.add_option("-o,--output", settings.plan.explicit_outputs, "Write FILE; its extension picks the kind (repeatable)")
                    ->type_name("FILE")
                    ->allow_extra_args(false)
                    ->check(checked([](const std::string& t) { return t == tooling::standard_stream || kind_for_path(t) ? "" : "'" + t + "' does not end in .QVK, .QVR, .BMP, .h or .png"; }, ""))
                    ->option_text("FILE");
    auto* scale = app.add_option("--scale", settings.scale, "Enlarge the .png preview N times, 1 to 16 (default 1)")
        ->type_name("N")
        ->transform(number_from(min_scale, max_scale, "whole number"));
    auto* dir = app.add_option("-d,--directory", texts.dir, "Write DIR/NAME.EXT for every input and --format")->type_name("DIR");
    app.add_option("--format", texts.format, "With -d or beside the inputs: kinds to write (default qvk)")
        ->type_name("qvk,bmp,h,png,qvr")
        ->check(checked(
            [](const std::string& t) {
                for (const std::string_view part : split(t, ',')) {
                    if (!kind_for_format(part)) return "'" + std::string(part) + "' is none of qvk, qvr, bmp, h, png";
                }
                return std::string{};
            },
            ""))
        ->excludes(out);
    dir->excludes(out);
    app.add_option("--depfile", texts.depfile, "Write a Make rule from the outputs to the inputs into FILE")
        ->type_name("FILE");
    app.add_flag("-n,--no-clobber", settings.no_clobber, "Keep every output that exists already as it is");
    app.add_flag("--check", settings.check, "Convert, and write nothing");
    app.add_option("-j,--jobs", settings.jobs, "Convert N inputs at a time (default: the number of cores)")
        ->type_name("N")
        ->transform(number_from(1, max_jobs, "whole number"));
    app.add_flag("-q,--quiet", settings.quiet, "Print nothing but errors (no report lines, no progress bar)");
    app.add_flag("-v,--verbose", settings.verbose, "Also name every file written");
    app.set_help_flag("-h,--help", "Print this help");
    app.set_version_flag("--version", std::string(program_name) + " " + QVKPREP_VERSION, "Print the version");
    plain_option_texts(app);
    group_options(app);

    try {
        app.parse(argc, argv);
        for (const std::string& extra : app.remaining()) {
            if (extra.starts_with("-")) throw CLI::ExtrasError(tooling::unknown_option(extra, option_names(app)), CLI::ExitCodes::ExtrasError);
        }
        if (!settings.plan.explicit_outputs.empty() && settings.inputs.size() > 1) {
            throw CLI::ValidationError("-o", "names the files of one input; give -d DIR for several");
        }
        const auto standard = [](const std::vector<std::string>& names) {
            return std::count(names.begin(), names.end(), std::string(tooling::standard_stream));
        };
        if (standard(settings.plan.explicit_outputs) > 1) {
            throw CLI::ValidationError("-o", "- names standard output once");
        }
        if (scale->count() > 0 && !writes_preview(settings.plan.explicit_outputs, texts.format)) {
            throw CLI::ValidationError("--scale", "enlarges the .png preview, and none is written; give -o FILE.png or --format png");
        }
        if (standard(settings.inputs) > 0 && settings.shared_map) {
            throw CLI::ValidationError("--shared-map", "reads every input twice, and standard input only once");
        }
        if (standard(settings.inputs) > 0 && settings.plan.explicit_outputs.empty() && !settings.check) {
            throw CLI::ValidationError("-", "standard input needs -o FILE to name its outputs");
        }
    } catch (const CLI::CallForHelp&) {
        parsed.out_text = app.help();
        return parsed;
    } catch (const CLI::CallForVersion& version) {
        parsed.out_text = std::string(version.what()) + "\n";
        return parsed;
    } catch (const CLI::ParseError& error) {
        parsed.exit_code = ExitCode::failed;
        parsed.err_text = tooling::usage_error(program_name, error.what());
        return parsed;
    }

    qvk::prep::Options& options = settings.pipeline;
    if (const auto target = parse_size(texts.size)) {
        options.width = target->width;
        options.height = target->height;
    }
    if (!texts.fit.empty()) options.fit = *tooling::fit_named(texts.fit);
    if (!texts.kernel.empty()) options.kernel = *tooling::kernel_named(texts.kernel);
    if (!texts.dither.empty()) options.dither = *tooling::dither_named(texts.dither);
    if (!texts.kind.empty()) options.kind = *tooling::kind_named(texts.kind);
    if (!texts.levels.empty()) options.levels = *tooling::levels_named(texts.levels);
    if (const auto cut = tooling::parse_tile(texts.tile)) settings.tile = {cut->width, cut->height};
    if (const auto range = tooling::parse_frames(texts.frames)) settings.frames = {range->first, range->last};
    options.rotate = texts.rotate;
    if (const auto flip = tooling::flip_named(texts.flip)) {
        options.flip_h = flip->horizontal;
        options.flip_v = flip->vertical;
    }
    if (const auto crop = tooling::parse_crop(texts.crop)) {
        options.crop_x = crop->x;
        options.crop_y = crop->y;
    }
    if (!texts.background.empty()) options.background = *parse_int(texts.background, 0, level_count - 1);
    if (!texts.greys.empty()) options.greys = *parse_greys(texts.greys);
    if (!texts.map.empty()) {
        tooling::ParsedMap given;
        if (texts.map.starts_with('@')) {
            // A map file read as any file is, but at a map's size.
            const std::string path = texts.map.substr(1);
            const auto fail = [&parsed, &path](const std::string& reason) {
                parsed.exit_code = ExitCode::failed;
                parsed.err_text = std::string(program_name) + ": " + path + ": " + reason + "\n";
                return parsed;
            };
            const tooling::Result<std::vector<std::uint8_t>> read = tooling::read_file(path, max_map_file_bytes);
            if (!read) return fail(read.message());
            if (read->size() > max_map_file_bytes) return fail("too large for a map (more than " + std::to_string(max_map_file_bytes) + " bytes)");
            given = tooling::parse_printed_map(std::string_view(reinterpret_cast<const char*>(read->data()), read->size()));
            if (!given.error.empty()) return fail(given.error);
        } else {
            given = tooling::parse_map(texts.map);
        }
        options.map = std::move(given.colours);
        if (given.background) {
            if (!texts.background.empty() && options.background != *given.background) {
                parsed.exit_code = ExitCode::failed;
                parsed.err_text = tooling::usage_error(program_name, "--map gives background=" + std::to_string(*given.background) +
                                                                         ", but --background " + texts.background);
                return parsed;
            }
            options.background = *given.background;
        }
    }
    if (!texts.dir.empty()) settings.plan.folder = texts.dir;
    if (!texts.format.empty()) {
        for (const std::string_view part : split(texts.format, ',')) {
            const OutputKind kind = *kind_for_format(part);
            if (std::find(settings.plan.formats.begin(), settings.plan.formats.end(), kind) == settings.plan.formats.end()) {
                settings.plan.formats.push_back(kind);
            }
        }
    }
    if (!texts.depfile.empty()) settings.depfile = texts.depfile;
    parsed.run = true;
    return parsed;
}

}  // namespace qvkprep
