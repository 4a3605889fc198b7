// The converter's run from the command line to the exit code.
#pragma once

#include <span>
#include <string_view>

#include "common/run_state.h"

namespace qvk {

// Runs the converter on args (the arguments after the program's name) with
// the console and the work-file opener that state holds; returns the exit code.
int run_converter(RunState& state, std::span<const std::string_view> args);

}  // namespace qvk
