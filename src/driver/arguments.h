// SPDX-License-Identifier: MIT
// The command line: which files a run reads and writes.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qvk::driver {

constexpr std::string_view keep_work_switch = "/s";  // exact, case included
constexpr std::string_view packed_extension = ".QVK";
constexpr std::string_view work_extension = ".QVR";

enum class Request { usage_error, help, convert };

struct Arguments {
    Request request = Request::usage_error;
    std::string in_name;
    std::string out_name;
    std::string work_name;
    bool keep_work = false;
};

// The part of source before its first dot (the whole of it when that part is
// empty), followed by extension. Dots in folder names count as well.
[[nodiscard]] std::string derive_name(std::string_view source, std::string_view extension);

// args are the arguments after the program's name.
[[nodiscard]] Arguments parse_arguments(std::span<const std::string_view> args);

}  // namespace qvk::driver
