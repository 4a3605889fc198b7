// SPDX-License-Identifier: MIT
// The Make rule of --depfile: every output depends on every input.
#pragma once

#include <string>
#include <vector>

namespace qvk::prep::cli {

// "OUT1 OUT2: IN1 IN2\n", with the characters that Make gives a meaning in a
// file name escaped (space, tab, '#', '$', a backslash before them).
std::string make_rule(const std::vector<std::string>& targets, const std::vector<std::string>& prerequisites);

// One name as Make reads it back.
std::string make_escaped(const std::string& name);

}  // namespace qvk::prep::cli
