// SPDX-License-Identifier: MIT
#include "command_line.h"

#include "tooling/cli.h"
#include "tooling/option_words.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace qvkview {

// Turns qvkview's arguments into a CommandLine or a Failure that holds the message for the user.
// Parsing has two stages: a loop collects options and names in whatever order they come, then the
// number of names, --unpack and OUT's extension select the action. Checks that depend on the
// action therefore wait until the loop has ended. The limits and defaults in this help text are
// written out by hand and must be kept in step with the parser.
const char usage_text[] =
    "Usage: qvkview [OPTIONS] FILE [OUT]\n"
    "       qvkview --unpack [OPTIONS] FILE OUT\n"
    "Checks a packed image (.QVK) or a band image (.QVR) and prints one summary line;\n"
    "with OUT, also writes what OUT's extension names. FILE or OUT \"-\": standard\n"
    "input or output (OUT \"-\" is a PNG preview, with --unpack the band image).\n"
    "\n"
    "Outputs:\n"
    "  OUT.png                 a preview: an 8-bit grey PNG of the five grey levels\n"
    "  OUT.bmp                 a 4-bit bitmap that qvkconv turns back into FILE\n"
    "  --unpack FILE OUT.QVR   the band image that the packed image FILE holds\n"
    "\n"
    "Preview:\n"
    "  --scale N               enlarge the preview N times, 1 to 16 (default 1)\n"
    "  --greys G0,G1,G2,G3,G4  the preview's five shades, darkest first, rising,\n"
    "                          0 to 255 (default 0,64,128,191,255)\n"
    "\n"
    "Console and files:\n"
    "  -n, --no-clobber        keep an existing OUT as it is\n"
    "  -q, --quiet             print nothing but errors\n"
    "  -v, --verbose           also say what was written\n"
    "  -h, --help              print this help\n"
    "      --version           print the version\n"
    "\n"
    "A file that begins with \"QVK\" is a packed image, any other a band image.\n"
    "Exit status: 0 success, 1 invalid file content, 2 a file cannot be opened,\n"
    "read or written, or a wrong command line. Nothing is written for an invalid file.\n";

namespace {

// Whether name ends in extension, in any case.
bool has_extension(std::string_view name, std::string_view extension)
{
    // Only name is lowered, so extension must be passed in lower case. The size test comes first
    // because it keeps name.end() - extension.size() inside name. The cast matters for bytes above
    // 127, since tolower is undefined for negative values.
    return name.size() >= extension.size() &&
           std::equal(extension.begin(), extension.end(), name.end() - extension.size(),
                      [](char e, char c) { return e == std::tolower(static_cast<unsigned char>(c)); });
}

bool is_standard_stream(std::string_view name) { return name == qvk::tooling::standard_stream; }

// Passed to unknown_option along with an argument that no branch recognised. A new long option
// needs an entry here as well as a branch in the loop.
const std::vector<std::string> option_names = {"--unpack", "--scale", "--greys", "--no-clobber", "--quiet",
                                               "--verbose", "--help", "--version"};

}  // namespace

// The first error found ends parsing. File names are judged by their text alone; no file is opened
// here.
qvk::Result<CommandLine> parse_command_line(int argc, const char* const* argv)
{
    CommandLine command;
    std::vector<std::string> names;
    bool unpack = false;
    bool scale_given = false;
    bool greys_given = false;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // "-" alone is a file name like any other; "--" lets names begin with "-".
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            names.emplace_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "-h" || arg == "--help") {
            // Help and version return at once, so later arguments and missing names don't matter,
            // but an error earlier on the line has already been returned.
            command.action = Action::help;
            return command;
        } else if (arg == "--version") {
            command.action = Action::version;
            return command;
        } else if (arg == "--unpack") {
            unpack = true;
        } else if (arg == "-q" || arg == "--quiet") {
            // Quiet and verbose set the same field, so the last one given wins.
            command.verbosity = Verbosity::quiet;
        } else if (arg == "-v" || arg == "--verbose") {
            command.verbosity = Verbosity::verbose;
        } else if (arg == "-n" || arg == "--no-clobber") {
            command.no_clobber = true;
        } else if (arg == "--scale" || arg.starts_with("--scale=")) {
            std::string_view value;
            if (arg != "--scale") {
                value = arg.substr(std::string_view{"--scale="}.size());
            } else if (i + 1 < argc) {
                // The separate form takes the next argument whatever it looks like, so "--scale
                // --quiet" reports '--quiet' as a bad number. Advancing i keeps the value from
                // being read again as a name or option.
                value = argv[++i];
            } else {
                return qvk::Failure{"--scale needs a number from 1 to 16"};
            }
            const auto scale = qvk::tooling::parse_int(value, min_scale, max_scale);
            if (!scale) return qvk::Failure{"--scale takes a number from 1 to 16, not '" + std::string(value) + "'"};
            command.scale = *scale;
            // Recorded apart from the value so that even "--scale 1" is refused where no preview
            // is made.
            scale_given = true;
        } else if (arg == "--greys" || arg.starts_with("--greys=")) {
            std::string_view value;
            if (arg != "--greys") {
                value = arg.substr(std::string_view{"--greys="}.size());
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return qvk::Failure{"--greys needs five values G0,G1,G2,G3,G4"};
            }
            const auto greys = qvk::tooling::parse_greys(value);
            if (!greys) {
                return qvk::Failure{"--greys takes five rising values from 0 to 255, not '" + std::string(value) + "'"};
            }
            command.greys = *greys;
            greys_given = true;
        } else {
            return qvk::Failure{qvk::tooling::unknown_option(arg, option_names)};
        }
    }

    if (names.empty()) {
        return qvk::Failure{"no FILE given"};
    }
    if (names.size() > 2) {
        return qvk::Failure{"too many arguments ('" + names[2] + "')"};
    }
    command.file = names[0];
    if (unpack) {
        if (names.size() != 2) {
            return qvk::Failure{"--unpack needs FILE and OUT"};
        }
        if (scale_given || greys_given) {
            // With both options given, the message names only --scale.
            return qvk::Failure{std::string(scale_given ? "--scale" : "--greys") + " applies to a preview, not to --unpack"};
        }
        // "-" has no extension, so it has to be let through separately.
        if (!is_standard_stream(names[1]) && !has_extension(names[1], ".qvr")) {
            return qvk::Failure{"'" + names[1] + "' is no name for a band image (.QVR)"};
        }
        command.action = Action::unpack;
        command.out = names[1];
        return command;
    }
    // Tested before the preview case, which would reject .bmp. "-" doesn't match here and goes on
    // to become a preview.
    if (names.size() == 2 && has_extension(names[1], ".bmp")) {
        if (scale_given || greys_given) {
            return qvk::Failure{std::string(scale_given ? "--scale" : "--greys") + " applies to a preview, not to a bitmap"};
        }
        command.action = Action::bitmap;
        command.out = names[1];
        return command;
    }
    if (names.size() == 2) {
        if (!is_standard_stream(names[1]) && !has_extension(names[1], ".png")) {
            return qvk::Failure{"'" + names[1] + "' is no name for a preview (.png) or a bitmap (.bmp)"};
        }
        command.action = Action::preview;
        command.out = names[1];
        return command;
    }
    // Only FILE is left at this point, so there is no picture for a scale or greys to apply to.
    if (scale_given || greys_given) {
        return qvk::Failure{std::string(scale_given ? "--scale" : "--greys") + " needs OUT.png"};
    }
    command.action = Action::check;
    return command;
}

}  // namespace qvkview
