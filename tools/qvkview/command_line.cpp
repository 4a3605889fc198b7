// SPDX-License-Identifier: MIT
#include "command_line.h"

#include "option_words.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace qvkview {

const char usage_text[] =
    "Usage: qvkview FILE [OUT.png [--scale N]]\n"
    "       qvkview FILE OUT.png [--greys G0,G1,G2,G3,G4]\n"
    "       qvkview FILE OUT.bmp\n"
    "       qvkview --unpack FILE OUT\n"
    "Checks a packed image (.QVK) or a band image (.QVR) and prints one summary line.\n"
    "  OUT.png      also write a preview: an 8-bit grey PNG of the five grey levels\n"
    "  --scale N    enlarge the preview N times, 1 to 16 (default 1)\n"
    "  --greys G0,G1,G2,G3,G4\n"
    "               the preview's five shades, darkest first, rising, 0 to 255\n"
    "               (default 0,64,128,191,255)\n"
    "  OUT.bmp      also write a 4-bit bitmap of the picture (any case of .bmp),\n"
    "               which qvkconv converts back into the same packed image\n"
    "  --unpack     write the band image that the packed image FILE holds into OUT\n"
    "  -h, --help   print this help\n"
    "  --version    print the version\n"
    "A file that begins with \"QVK\" is a packed image, any other a band image.\n"
    "Exit code: 0 success, 1 invalid file content, 2 a file cannot be opened, read\n"
    "or written, or a wrong command line. Nothing is written for an invalid file.\n";

namespace {

// OUT.bmp, in any case, asks for a bitmap; every other name for a PNG.
bool names_bitmap(std::string_view name)
{
    constexpr std::string_view bitmap_extension = ".bmp";
    return name.size() >= bitmap_extension.size() &&
           std::equal(bitmap_extension.begin(), bitmap_extension.end(), name.end() - bitmap_extension.size(),
                      [](char e, char c) { return e == std::tolower(static_cast<unsigned char>(c)); });
}

}  // namespace

tooling::Result<CommandLine> parse_command_line(int argc, const char* const* argv)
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
            command.action = Action::help;
            return command;
        } else if (arg == "--version") {
            command.action = Action::version;
            return command;
        } else if (arg == "--unpack") {
            unpack = true;
        } else if (arg == "--scale" || arg.starts_with("--scale=")) {
            std::string_view value;
            if (arg != "--scale") {
                value = arg.substr(std::string_view{"--scale="}.size());
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return tooling::Failure{"--scale needs a number from 1 to 16"};
            }
            const auto scale = tooling::parse_int(value, min_scale, max_scale);
            if (!scale) return tooling::Failure{"--scale takes a number from 1 to 16, not '" + std::string(value) + "'"};
            command.scale = *scale;
            scale_given = true;
        } else if (arg == "--greys" || arg.starts_with("--greys=")) {
            std::string_view value;
            if (arg != "--greys") {
                value = arg.substr(std::string_view{"--greys="}.size());
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return tooling::Failure{"--greys needs five values G0,G1,G2,G3,G4"};
            }
            const auto greys = tooling::parse_greys(value);
            if (!greys) {
                return tooling::Failure{"--greys takes five rising values from 0 to 255, not '" + std::string(value) + "'"};
            }
            command.greys = *greys;
            greys_given = true;
        } else {
            return tooling::Failure{"unknown option '" + std::string(arg) + "'"};
        }
    }

    if (names.empty()) {
        return tooling::Failure{"no FILE given"};
    }
    if (names.size() > 2) {
        return tooling::Failure{"too many arguments ('" + names[2] + "')"};
    }
    command.file = names[0];
    if (unpack) {
        if (names.size() != 2) {
            return tooling::Failure{"--unpack needs FILE and OUT"};
        }
        if (scale_given || greys_given) {
            return tooling::Failure{std::string(scale_given ? "--scale" : "--greys") + " applies to a preview, not to --unpack"};
        }
        command.action = Action::unpack;
        command.out = names[1];
        return command;
    }
    if (names.size() == 2 && names_bitmap(names[1])) {
        if (scale_given || greys_given) {
            return tooling::Failure{std::string(scale_given ? "--scale" : "--greys") + " applies to a preview, not to a bitmap"};
        }
        command.action = Action::bitmap;
        command.out = names[1];
        return command;
    }
    if (names.size() == 2) {
        command.action = Action::preview;
        command.out = names[1];
        return command;
    }
    if (scale_given || greys_given) {
        return tooling::Failure{std::string(scale_given ? "--scale" : "--greys") + " needs OUT.png"};
    }
    command.action = Action::check;
    return command;
}

}  // namespace qvkview
