// SPDX-License-Identifier: MIT
// The converter's run from the command line to the exit code: the one place
// that opens, reads, writes, closes and deletes files and prints.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "driver/console.h"
#include "driver/messages.h"
#include "os/os.h"

namespace qvk::driver {

// Opens the work file, or the in-file. Tests hand the run another, to make a
// create, a reopen or a read fail where permissions cannot (the test suite
// runs as root).
using FileOpener = os::File (*)(const std::string& name, os::Access access);
using WorkFileOpener = FileOpener;

struct RunState {
    Console console;
    FileOpener open_work_file = os::open_file;
    FileOpener open_in_file = os::open_file;
};

// Runs the converter on args (the arguments after the program's name) with
// the console and the work-file opener that state holds; returns the exit code.
[[nodiscard]] int run_converter(RunState& state, std::span<const std::string_view> args);

// The work-file round trip and the packing, for an accepted bitmap's band
// image: writes the work file, closes it, reopens it, reads it back and
// writes the packed image into out. Prints the progress words.
[[nodiscard]] ConversionStatus convert_through_work_file(RunState& state, const std::string& work_name,
                                                         std::span<const std::uint8_t> band_image,
                                                         const os::File& out);

// The same, leaving the work file open for writing in work (when it was
// created): its lock then keeps other runs out until the caller has deleted
// or kept it and closed it.
[[nodiscard]] ConversionStatus convert_through_work_file(RunState& state, const std::string& work_name,
                                                         std::span<const std::uint8_t> band_image,
                                                         const os::File& out, os::File& work);

// Closes the out-file once the packed image is in it: a close that fails
// lost what was written, as a failed write does.
[[nodiscard]] ConversionStatus close_out_file(os::File& out);

}  // namespace qvk::driver
