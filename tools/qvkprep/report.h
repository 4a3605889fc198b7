// SPDX-License-Identifier: MIT
// The one line qvkprep prints for each converted input.
#pragma once

#include <string>

#include "conversion.h"

namespace qvkprep {

// "NAME: W x H -> w x h, DITHER, levels A% B% C% D% E%, P bytes packed"
// DITHER is the method used (classic for qvkconv's formula); the shares are
// of levels 0 (darkest) to 4, each rounded to the nearest whole percent.
std::string report_line(const std::string& name, const Conversion& conversion, bool classic);

}  // namespace qvkprep
