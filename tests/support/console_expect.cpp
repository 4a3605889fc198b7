// SPDX-License-Identifier: MIT
#include "console_expect.h"

#include <cstddef>

namespace qvk::test {

namespace {

// A short run may cross a second boundary, and a loaded machine may take a
// few seconds; a number beyond that means the clock readings were mixed up.
constexpr int plausible_run_seconds = 60;
constexpr std::size_t max_run_time_digits = 2;

}  // namespace

std::string names(const std::string& in, const std::string& out)
{
    return "In-File  : " + in + "\nOut-File : " + out + "\n";
}

std::string question(const std::string& out) { return "\n" + out + " is already exist.\nOverwrite? (y/n)"; }

std::string masked_run_time(const std::string& console)
{
    const std::string label = "Process Time : ";
    const std::size_t at = console.find(label);
    if (at == std::string::npos) return console;
    const std::size_t digits = at + label.size();
    const std::size_t end = console.find_first_not_of("0123456789", digits);
    if (end == std::string::npos || end == digits || end - digits > max_run_time_digits) return console;
    if (std::stoi(console.substr(digits, end - digits)) > plausible_run_seconds) return console;
    return console.substr(0, digits) + "#" + console.substr(end);
}

}  // namespace qvk::test
