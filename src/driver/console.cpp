// SPDX-License-Identifier: MIT
#include "driver/console.h"

#include <cstdint>
#include <cstring>
#include <span>

namespace qvk::driver {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Text that doesn't fit in the space left first pushes out what is buffered, so the order holds:
// with 1000 of 1024 bytes used, 30 more flush the 1000 and start at the front. Text longer than
// the whole buffer skips it.
void Console::append(std::string_view text)
{
    if (buffer_.size() - used_ < text.size()) {
        flush();
        if (text.size() > buffer_.size()) {
            (void)os::write_all(out_, bytes_of(text));
            return;
        }
    }
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
}

void Console::print(std::string_view format, std::initializer_list<std::string_view> args)
{
    const std::string_view* arg = args.begin();
    // Only format is searched for marks, so a "%s" inside a file name prints as it stands. A lone
    // "%", or a mark left without an argument, is printed literally.
    while (!format.empty()) {
        const std::size_t mark = format.find('%');
        append(format.substr(0, mark));
        if (mark == std::string_view::npos) break;
        format.remove_prefix(mark);
        std::size_t length = 1;
        if (format.starts_with("%s")) length = 2;
        if (format.starts_with("%ld")) length = 3;
        if (length > 1 && arg != args.end()) {
            append(*arg++);
        } else {
            append(format.substr(0, length));
        }
        format.remove_prefix(length);
    }
}

int Console::read_answer()
{
    flush();
    std::uint8_t answer = 0;
    if (os::read_some(in_, {&answer, 1}).size != 1) return -1;
    // Unsigned, so byte 0xFF returns 255 and can't be mistaken for -1.
    return answer;
}

void Console::flush()
{
    if (used_ == 0) return;
    (void)os::write_all(out_, {reinterpret_cast<const std::uint8_t*>(buffer_.data()), used_});
    used_ = 0;
}

}  // namespace qvk::driver
