// SPDX-License-Identifier: MIT
// qvkconv: 4/8-bit BMP to Quorvel Packed Graphics (.QVK).
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "driver/run.h"

int main(int argc, char** argv)
{
    // The arguments after the program's name. The usual few stay off the
    // heap: a run that allocates nothing makes no system calls for it.
    constexpr std::size_t usual_count = 8;
    const std::size_t count = argc > 1 ? static_cast<std::size_t>(argc - 1) : 0;
    std::array<std::string_view, usual_count> few;
    std::vector<std::string_view> many;
    std::span<const std::string_view> args;
    if (count <= usual_count) {
        for (std::size_t i = 0; i < count; ++i) few[i] = argv[i + 1];
        args = std::span(few).first(count);
    } else {
        many.assign(argv + 1, argv + argc);
        args = many;
    }
    qvk::platform::open_missing_standard_handles();
    qvk::platform::report_file_size_limit_as_error();
    qvk::RunState state;
    return qvk::run_converter(state, args);
}
