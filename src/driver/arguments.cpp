// SPDX-License-Identifier: MIT
#include "driver/arguments.h"

namespace qvk::driver {
namespace {

bool is_help_request(std::string_view first)
{
    return first == "-h" || first == "--help" || (!first.empty() && first[0] == '?') ||
           (first.size() > 1 && first[1] == '?');
}

}  // namespace

std::string derive_name(std::string_view source, std::string_view extension)
{
    std::size_t base_length = source.find('.');
    if (base_length == 0 || base_length == std::string_view::npos) base_length = source.size();
    std::string name(source.substr(0, base_length));
    name += extension;
    return name;
}

Arguments parse_arguments(std::span<const std::string_view> args)
{
    Arguments result;
    if (args.empty()) return result;
    if (is_help_request(args[0])) {
        result.request = Request::help;
        return result;
    }
    result.request = Request::convert;
    result.in_name = args[0];
    result.keep_work = args.back() == keep_work_switch;
    // Two arguments name the out-file unless the second is the switch;
    // three always do; one, or four and more, derive it from the in-file.
    const bool out_given = (args.size() == 2 && !result.keep_work) || args.size() == 3;
    result.out_name = out_given ? std::string(args[1]) : derive_name(args[0], packed_extension);
    result.work_name = derive_name(result.out_name, work_extension);
    return result;
}

}  // namespace qvk::driver
