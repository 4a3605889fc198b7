// SPDX-License-Identifier: MIT
#include "tooling/depfile.h"

#include <string_view>

namespace qvk::tooling {
namespace {

// What GNU Make gives a meaning in a rule line that no escape takes away:
// ';' starts a recipe, ':' ends the targets (or makes a static pattern), '='
// an assignment, '%' a pattern, '|' the order-only prerequisites, a newline
// the line. The wildcards '*', '?' and '[' are matched against the files
// there are when Make reads the rule: escaped, Make keeps the backslash in a
// target's name, and in a prerequisite's whenever no file matches. A name
// that ends in a backslash would escape what follows (the next line, at the
// end); one that begins with '~' is a home folder.
constexpr std::string_view never_in_a_rule = "\n;:=%|*?[";

// Make reads an escaped tab in a target's name as a space; a target ending
// in '&' groups the targets.
constexpr std::string_view never_in_a_target = "\t";

// Make reads these as the end of a name or a comment unless they are escaped
// with a backslash.
constexpr std::string_view escaped_with_backslash = " \t#";

std::string shown(char c)
{
    if (c == '\n') return "newline";
    if (c == '\t') return "tab";
    return std::string(1, c);
}

}  // namespace

std::optional<std::string> unwritable_in_make(const std::string& name, MakeRole role)
{
    for (const char c : name) {
        if (never_in_a_rule.find(c) != std::string_view::npos) return shown(c);
        if (role == MakeRole::target && never_in_a_target.find(c) != std::string_view::npos) return shown(c);
    }
    if (name.ends_with('\\')) return "\\";
    // "lib(member)" names a member of the archive lib: Make would run ar on it.
    if (name.ends_with(')') && name.find('(') != std::string::npos) return "archive member";
    if (name.starts_with('~')) return "~";
    if (role == MakeRole::target && name.ends_with('&')) return "&";
    return std::nullopt;
}

std::string make_escaped(const std::string& name, MakeRole)
{
    std::string escaped;
    std::size_t backslashes = 0;  // just before the current character
    for (const char c : name) {
        if (escaped_with_backslash.find(c) != std::string_view::npos) {
            // Backslashes before an escaped character would escape the escape: double them.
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

MakeRule make_rule(const std::vector<std::string>& targets, const std::vector<std::string>& prerequisites)
{
    MakeRule rule;
    const auto add = [&rule](const std::string& name, MakeRole role) {
        if (rule.refused) return;
        if (const auto character = unwritable_in_make(name, role)) {
            rule.refused = Unwritable{name, *character};
            return;
        }
        rule.text += make_escaped(name, role);
    };
    for (const std::string& target : targets) {
        if (!rule.text.empty()) rule.text += ' ';
        add(target, MakeRole::target);
    }
    rule.text += ":";
    for (const std::string& prerequisite : prerequisites) {
        rule.text += ' ';
        add(prerequisite, MakeRole::prerequisite);
    }
    rule.text += "\n";
    if (rule.refused) rule.text.clear();
    return rule;
}

}  // namespace qvk::tooling
