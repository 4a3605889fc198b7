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
#include "tooling/cli.h"
#include "editable_bitmap.h"
#include "tooling/exit_code.h"
#include "os/os.h"
#include "tooling/png_writer.h"
#include "tooling/utf8_path.h"
#include "qvk/qvk.hpp"
#include "qvk/version.h"
#include "summary.h"

namespace qvkview {

using qvk::tooling::ExitCode;
namespace {

using qvk::Status;

// Hands the code back instead of exiting, so a caller reports and returns in one statement and
// main still flushes standard output afterwards.
ExitCode fail(const std::string& name, const std::string& reason, ExitCode exit_code)
{
    std::fprintf(stderr, "qvkview: %s: %s\n", name.c_str(), reason.c_str());
    return exit_code;
}

// What -v says was written.
std::string what_is_written(const CommandLine& command, const qvk::GreyPicture& picture)
{
    // Only the preview is enlarged: a picture 64 wide at scale 3 is reported as 192 wide, while a
    // bitmap is reported at the picture's own size.
    switch (command.action) {
    case Action::preview:
        return "a grey PNG of " + std::to_string(picture.width * command.scale) + " x " +
               std::to_string(picture.height * command.scale) + " pixels";
    case Action::bitmap: return "a 4-bit bitmap of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) + " pixels";
    case Action::unpack: return "the band image";
    default: return {};
    }
}

// Reads, checks and encodes in memory and writes OUT last, so a failure in an earlier step returns
// before OUT is written. The summary follows the write, so a failed run prints none.
ExitCode run(const CommandLine& command)
{
    qvk::Result<std::vector<std::uint8_t>> read = qvk::tooling::read_input(command.file, qvk::max_packed_file_size);
    if (!read) return fail(command.file, read.message(), ExitCode::failed);
    // Refers into read, which has to live until the summary because file.size() is the packed size
    // given there.
    const std::vector<std::uint8_t>& file = *read;
    // A preview written over its own source would destroy the only copy.
    std::error_code ec;
    const bool to_standard_output = command.out == qvk::tooling::standard_stream;
    // equivalent compares the files themselves, so another spelling of the path or a link to the
    // input is caught too. With ec passed, an OUT that does not exist yet gives false instead of
    // an exception, and the run goes on.
    if (command.action != Action::check && command.file != qvk::tooling::standard_stream && !to_standard_output &&
        std::filesystem::equivalent(qvk::tooling::utf8_path(command.file), qvk::tooling::utf8_path(command.out), ec)) {
        return fail(command.out, "is the input file; give another name", ExitCode::failed);
    }

    // Unpacking needs a packed image to start from, so a band image is refused for it; the other
    // actions take both kinds.
    const qvk::ImageFile image = qvk::read_image_file(
        file, command.action == Action::unpack ? qvk::ImageFileKinds::packed_only : qvk::ImageFileKinds::packed_or_band);
    if (image.status != Status::ok) return fail(command.file, qvk::image_file_reason(image), ExitCode::invalid);
    const bool packed = image.packed;
    const std::vector<std::uint8_t>& band_image = image.band_image;
    const qvk::GreyPicture& picture = image.picture;

    std::vector<std::uint8_t> output;
    if (command.action == Action::preview || command.action == Action::bitmap) {
        // Checking and unpacking skip this test, so an empty picture is no error for them; a
        // preview or bitmap of it stops here as invalid.
        const std::string empty = qvk::empty_picture_reason(picture, command.action == Action::preview ? "preview" : "bitmap");
        if (!empty.empty()) return fail(command.file, empty, ExitCode::invalid);
    }
    if (command.action == Action::bitmap) {
        output = qvk::prep::encode_bitmap(editable_levels(picture));
    } else if (command.action == Action::preview) {
        qvk::Result<std::vector<std::uint8_t>> png =
            qvk::tooling::encode_preview_png({picture.width, picture.height, picture.levels}, command.greys, command.scale);
        // The input has passed its checks by now, so the failure names OUT and counts as failed,
        // not invalid.
        if (!png) return fail(command.out, "cannot make the PNG: " + png.message(), ExitCode::failed);
        output = std::move(*png);
    } else if (command.action == Action::unpack) {
        output = band_image;
    }
    // The console text never goes into a stream that holds the output.
    std::FILE* const console = to_standard_output ? stderr : stdout;
    const bool quiet = command.verbosity == Verbosity::quiet;
    std::string detail;
    if (command.action != Action::check) {
        // A kept file is no failure: the run goes on to the summary and ends with ok, and detail
        // stays empty so that -v does not claim a write. Standard output has nothing to overwrite
        // and skips the test.
        if (command.no_clobber && !to_standard_output && qvk::tooling::exists_already(command.out)) {
            if (!quiet) std::fprintf(stderr, "qvkview: %s: exists; kept as it is (--no-clobber)\n", command.out.c_str());
        } else {
            const qvk::Result<> written = to_standard_output ? qvk::tooling::write_standard_output(output)
                                                                 : qvk::os::write_file_atomically(command.out, output);
            if (!written) return fail(to_standard_output ? "-" : command.out, written.message(), ExitCode::failed);
            detail = "wrote " + (to_standard_output ? std::string("standard output") : command.out) + ": " +
                     what_is_written(command, picture) + ", " + std::to_string(output.size()) + " bytes";
        }
    }

    // Quiet leaves only after the write, so it drops the text and not the work.
    if (quiet) return ExitCode::ok;
    const std::string line = packed ? packed_image_summary(command.file, picture, band_image.size(), file.size())
                                    : band_image_summary(command.file, picture);
    std::fprintf(console, "%s\n", line.c_str());
    if (command.verbosity == Verbosity::verbose && !detail.empty()) std::fprintf(console, "%s\n", detail.c_str());
    return ExitCode::ok;
}

// A console that cannot take the output is a failure like any failed write.
int flush_standard_output(ExitCode exit_code)
{
    // fflush reports what was still buffered, ferror an earlier write that already failed; either
    // one replaces the exit code given, even that of an invalid file.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return static_cast<int>(exit_code);
    const int error_number = errno;
    std::fprintf(stderr, "qvkview: cannot write to standard output (%s)\n", std::strerror(error_number));
    return static_cast<int>(ExitCode::failed);
}

}  // namespace
}  // namespace qvkview

int main(int argc, char** argv)
{
    using namespace qvkview;
    qvk::os::report_file_size_limit_as_error();
    qvk::os::remove_temporaries_on_signals();
    const qvk::Result<CommandLine> parsed = parse_command_line(argc, argv);
    if (!parsed) {
        std::fputs(qvk::tooling::usage_error("qvkview", parsed.message()).c_str(), stderr);
        return static_cast<int>(ExitCode::failed);
    }
    const CommandLine& command = *parsed;
    if (command.action == Action::help) {
        std::fputs(usage_text, stdout);
        return flush_standard_output(ExitCode::ok);
    }
    if (command.action == Action::version) {
        std::fputs("qvkview " QVK_VERSION "\n", stdout);
        return flush_standard_output(ExitCode::ok);
    }
    // The buffers that run fills grow with the image, so memory can run out there; the message is
    // a literal and needs no string built.
    try {
        return flush_standard_output(run(command));
    } catch (const std::bad_alloc&) {
        // Never an abort: one line and the exit code of a failure.
        std::fputs("qvkview: out of memory\n", stderr);
        return static_cast<int>(ExitCode::failed);
    }
}
