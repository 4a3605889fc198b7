// SPDX-License-Identifier: MIT
// The files written for a conversion, as qvkprep writes them and the web page
// offers them: each kind of output, its bytes, and for an animation or a
// sprite sheet the numbered file of each frame. Pure: names and bytes, no files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "qvk/prep.hpp"
#include "core/result.h"

namespace qvk::convert {

enum class OutputKind : unsigned char {
    packed,    // .QVK
    band,      // .QVR
    bitmap,    // .BMP, 4-bit, that qvkconv turns into the same .QVK
    c_header,  // .h holding the .QVK bytes
    preview,   // .png in the device's greys
};

// The kind that a --format word names: qvk, qvr, bmp, h or png, in any case.
std::optional<OutputKind> kind_for_format(std::string_view word);

// The extension qvkprep gives a kind's file, the dot included: .QVK, .QVR,
// .BMP (as qvkconv's own names), .h, .png.
std::string_view extension_of(OutputKind kind);

// The bytes of one output of a successful conversion; output_path's file
// name gives the C header's identifier. A failure is the PNG writer's.
qvk::Result<std::vector<std::uint8_t>> output_bytes(const Conversion& conversion, OutputKind kind,
                                                        const std::string& output_path, const prep::Greys& greys,
                                                        int scale);

// Each file written for one output: with several frames NAME-000.EXT,
// NAME-001.EXT, ... for .QVK, .QVR and .BMP, and the one path with all
// frames for .h and the .png sheet (its frames apart on the background
// level); else the path and its bytes.
struct OutputFile {
    std::string path;
    std::vector<std::uint8_t> bytes;
};
qvk::Result<std::vector<OutputFile>> output_files(const Conversion& conversion, OutputKind kind,
                                                      const std::string& output_path, const prep::Greys& greys,
                                                      int scale, int background);

// path with -NNN (three digits at least) before its extension.
std::string numbered_path(const std::string& path, std::size_t number);

}  // namespace qvk::convert
