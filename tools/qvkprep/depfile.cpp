// SPDX-License-Identifier: MIT
#include "depfile.h"

namespace qvk::prep::cli {

std::string make_escaped(const std::string& name)
{
    std::string escaped;
    std::size_t backslashes = 0;  // just before the current character
    for (const char c : name) {
        if (c == ' ' || c == '\t' || c == '#') {
            // Backslashes before a blank or '#' would escape the escape: double them.
            escaped.append(backslashes, '\\');
            escaped += '\\';
        } else if (c == '$') {
            escaped += '$';
        }
        escaped += c;
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return escaped;
}

std::string make_rule(const std::vector<std::string>& targets, const std::vector<std::string>& prerequisites)
{
    std::string rule;
    for (const std::string& target : targets) {
        if (!rule.empty()) rule += ' ';
        rule += make_escaped(target);
    }
    rule += ":";
    for (const std::string& prerequisite : prerequisites) {
        rule += ' ';
        rule += make_escaped(prerequisite);
    }
    return rule + "\n";
}

}  // namespace qvk::prep::cli
