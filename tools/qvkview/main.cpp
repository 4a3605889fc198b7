// SPDX-License-Identifier: MIT
// qvkview: checks a packed image (.QVK) or a band image (.QVR), prints one
// summary line and, when asked, writes a grey PNG preview, a 4-bit bitmap or
// the band image.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "editable_bitmap.h"
#include "file_io.h"
#include "png_writer.h"
#include "utf8_path.h"
#include "qvk/qvk.hpp"
#include "qvk/version.h"
#include "summary.h"

namespace {

using namespace qvk;
using namespace qvk::view;

enum ExitCode : int {
    exit_success = 0,
    exit_invalid = 1,    // the file's content is not a valid image
    exit_file_error = 2, // a file cannot be opened, read or written, or a wrong command line
};

// The largest file that can be valid. A band image's header describes at
// most 256 bands (a count of 255 and a partial last band) of at most 255
// bytes; a packed image holds one at most packed_bound of that. Nothing
// larger is read, nor unpacked, so no file makes qvkview run out of memory.
constexpr std::size_t max_band_file_size = band_image_header_size + 256 * 255;
constexpr std::size_t max_packed_file_size = packed_bound(max_band_file_size);
static_assert(max_band_file_size == 65282);

int fail(const std::string& name, const std::string& reason, int exit_code)
{
    std::fprintf(stderr, "qvkview: %s: %s\n", name.c_str(), reason.c_str());
    return exit_code;
}

int run(const CommandLine& command)
{
    std::vector<std::uint8_t> file;
    std::string error;
    if (!read_whole_file(command.file, max_packed_file_size, file, error)) {
        return fail(command.file, error, exit_file_error);
    }
    // A preview written over its own source would destroy the only copy.
    std::error_code ec;
    if (command.action != Action::check && std::filesystem::equivalent(qvk::tools::utf8_path(command.file), qvk::tools::utf8_path(command.out), ec)) {
        return fail(command.out, "is the input file; give another name", exit_file_error);
    }

    // Only a file that begins with the magic is packed; everything else is
    // taken for a band image and checked as one.
    const bool packed = has_packed_magic(file);
    const std::size_t max_size = packed ? max_packed_file_size : max_band_file_size;
    if (file.size() > max_size) {
        return fail(command.file,
                    "larger than any valid " + std::string(packed ? "packed" : "band") + " image (more than " +
                        std::to_string(max_size) + " bytes)",
                    exit_invalid);
    }
    std::vector<std::uint8_t> band_image;
    if (packed) {
        const Status status = unpack(file, band_image, UnpackLimit{max_band_file_size});
        if (status == Status::output_too_small) {
            return fail(command.file,
                        "unpacks to more than any band image holds (" + std::to_string(max_band_file_size) + " bytes)",
                        exit_invalid);
        }
        if (status != Status::ok) return fail(command.file, status_text(status), exit_invalid);
    } else if (command.action == Action::unpack) {
        return fail(command.file, status_text(Status::bad_magic), exit_invalid);
    } else {
        band_image = file;
    }

    GreyPicture picture;
    const Status decoded = decode_band_image(band_image, picture);
    if (decoded != Status::ok) {
        const std::string reason = status_text(decoded);
        // Say which reading failed: a file without the magic may have been
        // meant as a packed image (or be no image at all).
        return fail(command.file,
                    (packed ? "holds an invalid band image: " : "no \"QVK\" magic, and not a band image: ") + reason,
                    exit_invalid);
    }

    std::vector<std::uint8_t> output;
    if (command.action == Action::preview || command.action == Action::bitmap) {
        const char* const made = command.action == Action::preview ? "preview" : "bitmap";
        if (picture.width == 0) return fail(command.file, std::string("picture has width 0, no ") + made + " can be made", exit_invalid);
        if (picture.height == 0) return fail(command.file, std::string("picture has height 0, no ") + made + " can be made", exit_invalid);
    }
    if (command.action == Action::bitmap) {
        output = prep::encode_bitmap(editable_levels(picture));
    } else if (command.action == Action::preview) {
        if (!encode_grey_preview(picture, command.scale, command.greys, output, error)) {
            return fail(command.out, "cannot make the PNG: " + error, exit_file_error);
        }
    } else if (command.action == Action::unpack) {
        output = band_image;
    }
    if (command.action != Action::check && !write_whole_file(command.out, output, error)) {
        return fail(command.out, error, exit_file_error);
    }

    const std::string line = packed ? packed_image_summary(command.file, picture, band_image.size(), file.size())
                                    : band_image_summary(command.file, picture);
    std::printf("%s\n", line.c_str());
    return exit_success;
}

// A console that cannot take the output is a failure like any failed write.
int flush_standard_output(int exit_code)
{
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return exit_code;
    const int error_number = errno;
    std::fprintf(stderr, "qvkview: cannot write to standard output (%s)\n", std::strerror(error_number));
    return exit_file_error;
}

}  // namespace

int main(int argc, char** argv)
{
    CommandLine command;
    std::string error;
    if (!parse_command_line(argc, argv, command, error)) {
        std::fprintf(stderr, "qvkview: %s\n%s", error.c_str(), usage_text);
        return exit_file_error;
    }
    if (command.action == Action::help) {
        std::fputs(usage_text, stdout);
        return flush_standard_output(exit_success);
    }
    if (command.action == Action::version) {
        std::fputs("qvkview " QVK_VERSION "\n", stdout);
        return flush_standard_output(exit_success);
    }
    try {
        return flush_standard_output(run(command));
    } catch (const std::bad_alloc&) {
        // Never an abort: one line and the exit code of a failure.
        std::fputs("qvkview: out of memory\n", stderr);
        return exit_file_error;
    }
}
