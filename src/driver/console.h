// SPDX-License-Identifier: MIT
// The converter's console: text goes out in as few writes as it can (one
// for a whole run), the one answer comes in as a single character.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "os/os.h"

namespace qvk::driver {

class Console {
public:
    Console() = default;
    Console(os::Handle out, os::Handle in) : out_(out), in_(in) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console() { flush(); }

    // format with each "%s" and "%ld" replaced by the next of args, in order.
    void print(std::string_view format, std::initializer_list<std::string_view> args = {});

    // Shows what was printed, then reads one character: the character, or
    // -1 at the end of the input.
    [[nodiscard]] int read_answer();

    // Writes out what was printed; a console that cannot be written to loses it.
    void flush();

private:
    void append(std::string_view text);

    os::Handle out_ = os::standard_output();
    os::Handle in_ = os::standard_input();
    // A whole run's text fits; a longer one (long file names) goes out in parts.
    std::array<char, 1024> buffer_;
    std::size_t used_ = 0;
};

}  // namespace qvk::driver
