// SPDX-License-Identifier: MIT
// qvkprep's command line (GNU style, through CLI11) into the settings of a run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "tooling/exit_code.h"
#include "naming.h"
#include "qvk/prep.hpp"

namespace qvkprep {

using qvk::tooling::ExitCode;

constexpr int min_scale = qvk::prep::min_preview_scale;  // the preview's own (qvk::prep::preview_pixels)
constexpr int max_scale = qvk::prep::max_preview_scale;
constexpr int max_jobs = 1024;  // far above any machine's cores, well below a thread limit
// --map @FILE: far above any printed map (a line of 16 colours is some 180
// bytes), small enough to refuse a file that is no map at once.
constexpr std::size_t max_map_file_bytes = std::size_t{1} << 20;

struct Settings {
    std::vector<std::string> inputs;  // "-": standard input
    OutputPlan plan;
    qvk::prep::Options pipeline;
    int scale = min_scale;  // of the .png preview
    int jobs = 1;
    bool quiet = false;       // -q: nothing but errors
    bool verbose = false;     // -v: also every file written
    bool no_clobber = false;  // -n: existing outputs are kept
    bool check = false;  // convert, write nothing
    bool print_map = false;
    bool shared_map = false;  // one assignment of colours to levels for all inputs
    qvk::convert::TileSize tile;  // --tile: the picture cut into frames
    qvk::convert::FrameRange frames;  // --frames: an animation's frames to convert
    std::optional<std::string> depfile;
};

// What the command line asks: a run with settings, or an answer already made
// (--help, --version, a usage error) to print before exiting with exit_code.
struct Parsed {
    bool run = false;
    Settings settings;
    ExitCode exit_code = ExitCode::ok;
    std::string out_text;  // for standard output
    std::string err_text;  // for standard error
};

// Parses argv[1..]; cores is the default of -j.
Parsed parse_command_line(int argc, const char* const* argv, int cores);

}  // namespace qvkprep
