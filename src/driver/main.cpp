// SPDX-License-Identifier: MIT
// qvkconv: 4/8-bit BMP to Quorvel Packed Graphics (.QVK).
#include <algorithm>
#include <string_view>
#include <vector>

#include "driver/run.h"

int main(int argc, char** argv)
{
    // The arguments after the program's name.
    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    qvk::os::open_missing_standard_handles();
    qvk::os::report_file_size_limit_as_error();
    qvk::driver::RunState state;
    return qvk::driver::run_converter(state, args);
}
