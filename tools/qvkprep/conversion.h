// SPDX-License-Identifier: MIT
// One input's outputs: the bytes of each file written for a conversion
// (src/convert, the file's bytes to the levels, the band image and the
// packed image).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/picture_file.h"
#include "naming.h"
#include "qvk/prep.hpp"
#include "result.h"

namespace qvkprep {

using qvk::convert::Conversion;
using qvk::convert::convert_file;
using qvk::convert::convert_stream;
using qvk::convert::Frame;
using qvk::convert::FrameRange;
using qvk::convert::level_counts;
using qvk::convert::TileSize;

// The bytes of one output of a successful conversion; output_path's file
// name gives the C header's identifier. A failure is the PNG writer's.
tooling::Result<std::vector<std::uint8_t>> output_bytes(const Conversion& conversion, OutputKind kind, const std::string& output_path,
                                       const qvk::prep::Greys& greys, int scale);

// Each file written for one output: with several frames NAME-000.EXT,
// NAME-001.EXT, ... for .QVK, .QVR and .BMP, and the one path with all
// frames for .h and the .png sheet; else the path and its bytes.
struct FileBytes {
    std::string path;
    std::vector<std::uint8_t> bytes;
};
tooling::Result<std::vector<FileBytes>> output_files(const Conversion& conversion, OutputKind kind, const std::string& output_path,
                                    const qvk::prep::Greys& greys, int scale, int background);

// path with -NNN (three digits at least) before its extension.
std::string numbered_path(const std::string& path, std::size_t number);

}  // namespace qvkprep
