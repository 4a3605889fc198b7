// SPDX-License-Identifier: MIT
// qvkview's command line: what to do, with which files.
#pragma once

#include <string>

#include "qvk/prep.hpp"
#include "core/result.h"

namespace qvkview {

// The preview's own (qvk::prep::preview_pixels), as qvkprep takes them.
constexpr int min_scale = qvk::prep::min_preview_scale;
constexpr int max_scale = qvk::prep::max_preview_scale;

enum class Action {
    help,     // -h or --help: print the usage
    version,  // --version: print the version
    check,    // FILE: the summary line only
    preview,  // FILE OUT.png: the summary line and a grey PNG
    bitmap,   // FILE OUT.bmp: the summary line and a 4-bit bitmap that qvkconv turns back into FILE's picture
    unpack,   // --unpack FILE OUT: the summary line and the band image
};

// How much qvkview prints besides its errors.
enum class Verbosity {
    quiet,    // -q: errors only
    normal,   // the summary line
    verbose,  // -v: also what was written
};

struct CommandLine {
    Action action = Action::check;
    std::string file;  // "-": standard input
    std::string out;   // "-": standard output
    int scale = min_scale;
    qvk::prep::Greys greys = qvk::prep::default_greys;  // of the preview
    Verbosity verbosity = Verbosity::normal;
    bool no_clobber = false;  // -n: an existing OUT is kept
};

// Parses argv[1..]; a wrong command line gives a reason for the user.
qvk::Result<CommandLine> parse_command_line(int argc, const char* const* argv);

extern const char usage_text[];

}  // namespace qvkview
