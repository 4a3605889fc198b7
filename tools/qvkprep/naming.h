// SPDX-License-Identifier: MIT
// Which files qvkprep writes for an input: the kinds of output and their names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvkprep {

enum class OutputKind : unsigned char {
    packed,    // .QVK
    band,      // .QVR
    bitmap,    // .BMP, 4-bit, that qvkconv turns into the same .QVK
    c_header,  // .h holding the .QVK bytes
    preview,   // .png in the device's greys
};

struct Output {
    std::string path;
    OutputKind kind = OutputKind::packed;
};

// The kind that a file name's extension picks, in any case; none for an
// extension qvkprep does not write.
std::optional<OutputKind> kind_for_path(std::string_view path);

// The kind that a --format word names: qvk, qvr, bmp, h or png, in any case.
std::optional<OutputKind> kind_for_format(std::string_view word);

// The extension qvkprep gives a kind's file, the dot included: .QVK, .QVR,
// .BMP (as qvkconv's own names), .h, .png.
std::string_view extension_of(OutputKind kind);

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
