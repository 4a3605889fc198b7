// SPDX-License-Identifier: MIT
// What qvkprep's and qvkview's command lines have in common: "-" for
// standard input and output, the usage error's two lines, "did you mean",
// --no-clobber's test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "os/os.h"

namespace qvk::tooling {

// The name that stands for standard input (as an input) or standard output
// (as an output).
constexpr std::string_view standard_stream = "-";

// The input at path read in steps, "-" being standard input (a file
// redirected to it has its size, as a named one).
os::InputFile open_input(const std::string& path);

// read_file, with "-" read from standard input.
Result<std::vector<std::uint8_t>> read_input(const std::string& path, std::size_t max_size);

// bytes to standard output, flushed; "cannot write to standard output (reason)".
Result<> write_standard_output(std::span<const std::uint8_t> bytes);

// A usage error as both tools print it: "PROGRAM: REASON" and
// "Try 'PROGRAM --help'.", each on its line.
std::string usage_error(std::string_view program, std::string_view reason);

// The option of options nearest to a mistyped one, when it is near enough
// to be what was meant: at most two edits, and fewer than half the letters.
std::optional<std::string> nearest_option(std::string_view typed, std::span<const std::string> options);

// "unknown option 'TYPED'", with "; did you mean 'NEAREST'?" when one is near.
std::string unknown_option(std::string_view typed, std::span<const std::string> options);

// Whether a name stands for something already (a dangling link included),
// which --no-clobber keeps.
bool exists_already(const std::string& path);

}  // namespace qvk::tooling
