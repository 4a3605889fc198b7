// SPDX-License-Identifier: MIT
// libFuzzer target for qvkprep's depfile writer: any names give either a
// refusal that names a character the name holds (or that it is an archive's
// member, NAME(MEMBER)), or a rule that reads back,
// as GNU Make splits and unescapes it, into exactly the names given.
//
// Input: one byte, the number of targets (its low two bits, plus one), then
// the names, each ended by a zero byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tooling/depfile.h"
#include "fuzz_check.h"

namespace {

using qvk::fuzz::check;

// The names of one side of a rule, as Make reads them: blanks end a name
// unless escaped; a backslash run before a blank or '#' halves, and an odd
// one escapes it; "$$" is '$'. Any other backslash is itself.
std::vector<std::string> read_back(std::string_view side)
{
    std::vector<std::string> names;
    std::string name;
    std::size_t backslashes = 0;
    const auto flush_backslashes = [&] { name.append(backslashes, '\\'); backslashes = 0; };
    for (std::size_t i = 0; i < side.size(); ++i) {
        const char c = side[i];
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        const bool blank = c == ' ' || c == '\t';
        if (blank || c == '#') {
            name.append(backslashes / 2, '\\');
            const bool escaped = backslashes % 2 == 1;
            backslashes = 0;
            check(escaped || blank, "a '#' is always escaped");
            if (escaped) {
                name += c;
            } else if (!name.empty()) {
                names.push_back(name);
                name.clear();
            }
            continue;
        }
        flush_backslashes();
        if (c == '$') {
            check(i + 1 < side.size() && side[i + 1] == '$', "a '$' is always doubled");
            ++i;
        }
        name += c;
    }
    flush_backslashes();
    if (!name.empty()) names.push_back(name);
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t target_count = (data[0] & 3u) + 1;
    std::vector<std::string> names;
    std::string name;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            if (!name.empty()) names.push_back(name);  // qvkprep never has an empty name
            name.clear();
        } else {
            name += static_cast<char>(data[i]);
        }
    }
    if (!name.empty()) names.push_back(name);
    if (names.size() <= target_count) return 0;
    const std::vector<std::string> targets(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(target_count));
    const std::vector<std::string> prerequisites(names.begin() + static_cast<std::ptrdiff_t>(target_count), names.end());

    const qvk::tooling::MakeRule rule = qvk::tooling::make_rule(targets, prerequisites);
    if (rule.refused) {
        check(rule.text.empty(), "a refusal leaves no text");
        const std::string& c = rule.refused->character;
        const std::string& refused = rule.refused->name;
        if (c == "archive member") {
            check(refused.ends_with(')') && refused.find('(') != std::string::npos, "an archive member is NAME(MEMBER)");
            return 0;
        }
        const std::string character = c == "newline" ? "\n" : c == "tab" ? "\t" : c;
        check(refused.find(character) != std::string::npos, "the refused character is in the refused name");
        return 0;
    }
    const std::string& text = rule.text;
    check(!text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1, "one line");
    const std::size_t colon = text.find(':');
    check(colon != std::string::npos && text.find(':', colon + 1) == std::string::npos, "one colon");
    check(text.find_first_of(";=%|*?[") == std::string::npos,
          "nothing Make reads as a recipe, variable, pattern, order or wildcard");
    const std::string_view body(text.data(), text.size() - 1);
    check(read_back(body.substr(0, colon)) == targets, "the targets read back");
    check(read_back(body.substr(colon + 1)) == prerequisites, "the prerequisites read back");
    return 0;
}
