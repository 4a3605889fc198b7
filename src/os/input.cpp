// SPDX-License-Identifier: MIT
// Input files read whole or in steps (os.h), on every system over its
// handles and reads.
#include <cerrno>
#include <cstring>
#include <utility>

#include "os/capped_read.h"
#include "os/os.h"

namespace qvk::os {

qvk::Failure with_reason(const char* what, int error_number)
{
    std::string message = what;
    message.append(" (").append(std::strerror(error_number)).append(")");
    return {message};
}

InputFile::InputFile(const std::string& path) : InputFile(open_file(path, Access::read)) {}

InputFile::InputFile(File file) : file_(std::move(file))
{
    if (!file_.is_open()) {
        open_error_ = last_error();
        opened_ = with_reason("cannot open", open_error_);
        return;
    }
    identity_ = identity_of(file_);
}

std::optional<std::uint64_t> InputFile::regular_file_size() const
{
    if (!identity_.is_regular) return std::nullopt;
    return identity_.size;
}

std::size_t InputFile::operator()(std::span<std::uint8_t> out)
{
    // As POSIX's read says it of a folder, where Windows opens one for
    // reading and fails its reads without such a reason.
    if (identity_.is_folder) throw ReadError{with_reason("cannot read", EISDIR).message};
    const ReadResult got = read_some(file_.handle(), out);
    if (got.failed) throw ReadError{with_reason("cannot read", got.error).message};
    return got.size;
}

qvk::Result<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t max_size)
{
    InputFile input(path);
    if (!input.opened()) return qvk::Failure{input.opened().message()};
    std::vector<std::uint8_t> bytes;
    try {
        read_capped(bytes, input, max_size, input.regular_file_size());
    } catch (const InputFile::ReadError& error) {
        return qvk::Failure{error.message};
    }
    return bytes;
}

}  // namespace qvk::os
