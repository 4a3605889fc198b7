// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tooling/cli.h"
#include "os/os.h"
#include "tooling/option_words.h"

namespace qvkprep {

using namespace qvk::convert;
namespace {

using qvk::tooling::split;

// Turns argv into a Parsed in two stages. CLI11 first fills Settings directly with numbers, flags
// and paths, and keeps in Texts what needs reading by a parser of this program; the check on such
// a text calls the same parser that later converts it. Once the parse has succeeded, the second
// stage turns the texts into pipeline options and the output plan. Help, version and usage errors
// return in between, with run still false and the text to print filled in.
constexpr std::string_view program_name = "qvkprep";

// A validator for one option's text: the check returns "" or what is wrong.
template <typename Check>
CLI::Validator checked(Check check, std::string description)
{
    // The check is captured by value because the validator is kept by the option and runs later,
    // inside app.parse. CLI11 takes a non-empty result as the error message.
    return CLI::Validator([check](std::string& text) { return check(text); }, std::move(description));
}

// A whole number from min to max into target, refused in the words of the
// picture options' numbers: decimal, as every number of the command line
// (the parser alone would read 010 as octal).
CLI::Validator whole_into(int& target, int min, int max)
{
    return CLI::Validator(
        [&target, min, max](std::string& text) {
            const qvk::Result<int> value = qvk::tooling::whole_number(text, min, max);
            if (!value) return value.message();
            target = *value;
            return std::string{};
        },
        "");
}

struct Texts {
    std::string format, dir, depfile;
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

// The help's groups of qvkprep's own options, by their long names (the
// picture options' are in their table).
const std::map<std::string, std::string, std::less<>> group_of = {
    {"shared-map", "Levels"},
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

    // The picture options, from their table, each value read once into
    // picture as the parser checks it; qvkprep's own options among them where
    // the help has always shown them.
    qvk::tooling::OptionReader picture(qvk::tooling::command_line_spelling);
    std::string map_file;  // --map @FILE
    std::map<std::string_view, CLI::Option*> picture_option;
    for (const qvk::tooling::PictureOption& entry : qvk::tooling::picture_options()) {
        if (entry.name == "tile") {
            app.add_flag("--print-map", settings.print_map, "Print the picture's colours' levels as a --map string on standard output (NAME: first with several inputs; no map for a dithered one)");
        }
        if (entry.name == "strict") {
            picture_option["shared-map"] = app.add_flag("--shared-map", settings.shared_map,
                                                        "One assignment of colours to levels over all inputs' colours, as an animation's frames share one");
        }
        const std::string name = "--" + std::string(entry.name);
        const std::string help(entry.help);
        CLI::Option* option = nullptr;
        if (entry.type == qvk::tooling::ValueType::flag) {
            option = app.add_flag_callback(name, [&entry, &picture] { (void)picture.read(entry, {}); }, help)
                         ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        } else {
            option = app.add_option(name, CLI::callback_t{}, help)
                         ->type_name(std::string(entry.value_name))
                         ->check(CLI::Validator(
                             [&entry, &picture, &map_file](std::string& text) {
                                 // @FILE is read once the command line has passed.
                                 if (entry.name == "map" && text.starts_with('@')) {
                                     map_file = text.substr(1);
                                     return std::string{};
                                 }
                                 return picture.read(entry, text);
                             },
                             ""));
        }
        option->group(std::string(entry.group));
        picture_option[entry.name] = option;
    }
    for (const qvk::tooling::PictureOption& entry : qvk::tooling::picture_options()) {
        for (const std::string_view needed : entry.needs) picture_option[entry.name]->needs(picture_option.at(needed));
        for (const std::string_view excluded : entry.excludes) picture_option[entry.name]->excludes(picture_option.at(excluded));
    }
    // Over all inputs, which --classic's formula never shares.
    picture_option["classic"]->excludes(picture_option["shared-map"]);
    auto* out = app.add_option("-o,--output", settings.plan.explicit_outputs, "Write FILE; its extension picks the kind (repeatable)")
                    ->type_name("FILE")
                    ->allow_extra_args(false)
                    ->check(checked([](const std::string& t) { return t == qvk::tooling::standard_stream || kind_for_path(t) ? "" : "'" + t + "' does not end in .QVK, .QVR, .BMP, .h or .png"; }, ""))
                    ->option_text("FILE");
    auto* scale = app.add_option("--scale", CLI::callback_t{}, "Enlarge the .png preview N times, 1 to 16 (default 1)")
        ->type_name("N")
        ->check(whole_into(settings.scale, min_scale, max_scale));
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
    app.add_option("-j,--jobs", CLI::callback_t{}, "Convert N inputs at a time (default: the number of cores)")
        ->type_name("N")
        ->check(whole_into(settings.jobs, 1, max_jobs));
    app.add_flag("-q,--quiet", settings.quiet, "Print nothing but errors (no report lines, no progress bar)");
    app.add_flag("-v,--verbose", settings.verbose, "Also name every file written");
    app.set_help_flag("-h,--help", "Print this help");
    app.set_version_flag("--version", std::string(program_name) + " " + QVKPREP_VERSION, "Print the version");
    plain_option_texts(app);
    group_options(app);

    try {
        app.parse(argc, argv);
        for (const std::string& extra : app.remaining()) {
            // The parser leaves its mark where "--" ended the options; every
            // word after it was an input, whatever its first letter.
            if (extra == "--") break;
            if (extra.starts_with("-")) throw CLI::ExtrasError(qvk::tooling::unknown_option(extra, option_names(app)), CLI::ExitCodes::ExtrasError);
        }
        if (!settings.plan.explicit_outputs.empty() && settings.inputs.size() > 1) {
            throw CLI::ValidationError("-o", "names the files of one input; give -d DIR for several");
        }
        const auto standard = [](const std::vector<std::string>& names) {
            return std::count(names.begin(), names.end(), std::string(qvk::tooling::standard_stream));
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
        parsed.err_text = qvk::tooling::usage_error(program_name, error.what());
        return parsed;
    }

    if (!map_file.empty()) {
        // A map file read as any file is, but at a map's size.
        const auto fail = [&parsed, &map_file](const std::string& reason) {
            parsed.exit_code = ExitCode::failed;
            parsed.err_text = std::string(program_name) + ": " + map_file + ": " + reason + "\n";
            return parsed;
        };
        const qvk::Result<std::vector<std::uint8_t>> read = qvk::os::read_file(map_file, max_map_file_bytes);
        if (!read) return fail(read.message());
        if (read->size() > max_map_file_bytes) return fail("too large for a map (more than " + std::to_string(max_map_file_bytes) + " bytes)");
        qvk::Result<qvk::tooling::MapEntries> given =
            qvk::tooling::parse_printed_map(std::string_view(reinterpret_cast<const char*>(read->data()), read->size()));
        if (!given) return fail(given.message());
        picture.settings().options.map = std::move(given->colours);
        picture.settings().map_background = given->background;
    }
    // The parser has checked the rules between the options; left is --map's background.
    if (const std::string wrong = picture.finish(); !wrong.empty()) {
        parsed.exit_code = ExitCode::failed;
        parsed.err_text = qvk::tooling::usage_error(program_name, wrong);
        return parsed;
    }
    const qvk::tooling::PictureSettings& taken = picture.settings();
    settings.pipeline = taken.options;
    settings.tile = {taken.tile.width, taken.tile.height};
    settings.frames = {taken.frames.first, taken.frames.last};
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
