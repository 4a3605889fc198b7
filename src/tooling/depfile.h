// SPDX-License-Identifier: MIT
// The Make rule of qvkprep's --depfile: every output depends on every input.
// Pure: the text of the rule, no files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace qvk::tooling {

enum class MakeRole { target, prerequisite };

// The character of name that GNU Make cannot read back exactly in that role,
// as the refusal names it: the character itself, "newline" or "tab"; or
// nothing when name can be written.
std::optional<std::string> unwritable_in_make(const std::string& name, MakeRole role);

// One name as Make reads it back: space, tab and '#' escaped with a
// backslash (and backslashes before them doubled), '$' as "$$". name must be
// writable in that role.
std::string make_escaped(const std::string& name, MakeRole role);

struct Unwritable {
    std::string name;
    std::string character;
};

// "OUT1 OUT2: IN1 IN2\n", or the first name that cannot be written.
struct MakeRule {
    std::string text;
    std::optional<Unwritable> refused;
};
MakeRule make_rule(const std::vector<std::string>& targets, const std::vector<std::string>& prerequisites);

}  // namespace qvk::tooling
