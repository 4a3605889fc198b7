// SPDX-License-Identifier: MIT
// One input's conversion and the bytes of each file written for it, in
// qvkprep's names for them (src/convert: the file's bytes to the levels, the
// band image and the packed image, and the files made of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/outputs.h"
#include "convert/picture_file.h"
#include "naming.h"
#include "qvk/prep.hpp"

namespace qvkprep {

using qvk::convert::Conversion;
using qvk::convert::convert_file;
using qvk::convert::convert_stream;
using qvk::convert::Frame;
using qvk::convert::FrameRange;
using qvk::convert::level_counts;
using qvk::convert::TileSize;

// The files of each output, as the page offers them too.
using qvk::convert::numbered_path;
using qvk::convert::output_bytes;
using qvk::convert::output_files;
using qvk::convert::OutputFile;

}  // namespace qvkprep
