// SPDX-License-Identifier: MIT
// The hidden name a file is written under before it takes its own, beside
// it (posix_output.cpp, windows_output.cpp). Pure: names, no files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace qvk::os {

// Every file system the tools write to takes names this long (most take 255
// units, eCryptfs 143), so a temporary name up to this length is whole:
// ".NAME.UNIQUE", which says whose it is.
constexpr std::size_t name_units_everywhere = 64;

// Whether a name may not be cut before unit: inside a UTF-8 sequence, or
// between the two halves of a UTF-16 surrogate pair.
constexpr bool continues(char unit) { return (static_cast<unsigned char>(unit) & 0xC0) == 0x80; }
constexpr bool continues(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// ".NAME.UNIQUE" for a file named name; unique makes it one of its own. It
// is never longer than name itself where that is longer than
// name_units_everywhere: a name the file system took has room for its
// temporary, whatever the file system's limit. NAME is then cut short, at
// a character's start.
template <typename Char>
std::basic_string<Char> temporary_name(std::basic_string_view<Char> name, std::basic_string_view<Char> unique)
{
    const std::size_t most = std::max(name.size(), name_units_everywhere);
    const std::size_t room = most - std::min(most, unique.size() + 2);
    std::size_t kept = std::min(name.size(), room);
    while (kept > 0 && kept < name.size() && continues(name[kept])) --kept;
    std::basic_string<Char> temporary(1, Char('.'));
    temporary.append(name.substr(0, kept)).append(1, Char('.')).append(unique);
    return temporary;
}

}  // namespace qvk::os
