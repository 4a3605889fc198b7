// SPDX-License-Identifier: MIT
// The one line qvkprep prints for each converted input.
#pragma once

#include <string>

#include "convert/conversion.h"

namespace qvkprep {

// "NAME: W x H -> w x h, KIND, DITHER, levels A% B% C% D% E%, P bytes packed"
// w x h is the stored size, padding rows included; KIND, DITHER is the kind
// and the method used (both "classic" for qvkconv's formula); the shares are
// of levels 0 (darkest) to 4, each rounded to the nearest whole percent.
std::string report_line(const std::string& name, const qvk::convert::Conversion& conversion, bool classic);

}  // namespace qvkprep
