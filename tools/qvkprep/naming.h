// SPDX-License-Identifier: MIT
// Which files qvkprep writes for an input: the kinds of output and their names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/outputs.h"

namespace qvkprep {

// The kinds of output, their --format words and extensions: the page's too.
using qvk::convert::extension_of;
using qvk::convert::kind_for_format;
using qvk::convert::OutputKind;

struct Output {
    std::string path;
    OutputKind kind = OutputKind::packed;
};

// The kind that a file name's extension picks, in any case; none for an
// extension qvkprep does not write.
std::optional<OutputKind> kind_for_path(std::string_view path);

// input with its last extension (if any) replaced by the kind's extension:
// the default name, beside the input.
std::string beside_input(const std::string& input, OutputKind kind);

// DIR/NAME.EXT, NAME being the input's file name without its last extension.
std::string in_folder(const std::string& folder, const std::string& input, OutputKind kind);

// Where the files of one input go. With explicit outputs (-o) those; with a
// folder, one file per format there; otherwise one file per format beside the
// input (the packed image when no format is given).
struct OutputPlan {
    std::vector<std::string> explicit_outputs;  // each with a known extension
    std::optional<std::string> folder;
    std::vector<OutputKind> formats;
};
std::vector<Output> outputs_for(const std::string& input, const OutputPlan& plan);

}  // namespace qvkprep
