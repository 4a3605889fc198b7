// SPDX-License-Identifier: MIT
#include "input_job.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>

#include <sys/stat.h>

#include "console.h"
#include "conversion.h"
#include "decode/decode.h"
#include "report.h"
#include "utf8_path.h"

namespace qvkprep {
namespace {

using tooling::FileIdentity;

// An input file open for reading in steps, closed when it goes.
class InputFile {
public:
    explicit InputFile(const std::string& path) : file_(open(path)), open_error_(errno)
    {
        // The decoders' reads are large: the stream's own buffer would only copy.
        if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile()
    {
        if (file_ != nullptr) std::fclose(file_);
    }
    [[nodiscard]] bool is_open() const { return file_ != nullptr; }
    [[nodiscard]] int open_error() const { return open_error_; }
    // The size of a regular file, so that one too large is refused unread;
    // nothing for a pipe or a device, whose end shows only when read.
    [[nodiscard]] std::optional<std::uint64_t> regular_file_size() const
    {
        struct stat info {};
        if (::fstat(::fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        return static_cast<std::uint64_t>(info.st_size);
    }

    // A ReadStep: fills out but at the end; a read error is thrown.
    std::size_t operator()(std::span<std::uint8_t> out)
    {
        const std::size_t got = std::fread(out.data(), 1, out.size(), file_);
        if (got < out.size() && std::ferror(file_) != 0) throw ReadError{errno};
        return got;
    }

    struct ReadError {
        int error_number;
    };

private:
    static std::FILE* open(const std::string& path)
    {
#ifdef _WIN32
        return ::_wfopen(tooling::utf8_path(path).c_str(), L"rb");  // the name is UTF-8
#else
        return std::fopen(path.c_str(), "rb");
#endif
    }

    std::FILE* file_;
    int open_error_;
};

std::string with_reason(const char* what, int error_number)
{
    return std::string(what) + " (" + std::strerror(error_number) + ")";
}

std::string error_line(const std::string& name, const std::string& reason)
{
    return "qvkprep: " + name + ": " + reason + "\n";
}

Outcome failure(ExitCode exit_code, const std::string& name, const std::string& reason)
{
    return {exit_code, {}, error_line(name, reason), {}, {}, {}};
}

Outcome converted(const InputJob& job, const Settings& settings, const std::vector<FileIdentity>& inputs)
{
    Conversion conversion;
    if (job.input == tooling::standard_stream) {
        // Standard input is read whole, as far as the largest picture allows.
        const tooling::Result<std::vector<std::uint8_t>> read = tooling::read_input(job.input, qvk::prep::max_input_bytes);
        if (!read) return failure(ExitCode::failed, job.input, read.message());
        if (read->size() > qvk::prep::max_input_bytes) {
            return failure(ExitCode::invalid, job.input, qvk::prep::too_large_reason());
        }
        conversion = convert_file(*read, settings.pipeline, settings.tile, settings.frames);
    } else {
        InputFile input(job.input);
        if (!input.is_open()) return failure(ExitCode::failed, job.input, with_reason("cannot open", input.open_error()));
        try {
            conversion =
                convert_stream(std::ref(input), input.regular_file_size(), settings.pipeline, settings.tile, settings.frames);
        } catch (const InputFile::ReadError& error) {
            return failure(ExitCode::failed, job.input, with_reason("cannot read", error.error_number));
        }
    }
    if (!conversion.ok) return failure(ExitCode::invalid, job.input, conversion.reason);

    Outcome outcome;
    if (!settings.check) {
        std::vector<tooling::OutputName> names;
        names.reserve(job.outputs.size());
        for (const Output& output : job.outputs) {
            if (names.emplace_back(output.path).is_one_of(inputs)) {
                return failure(ExitCode::failed, output.path, "is an input file; give another name");
            }
        }
        for (std::size_t i = 0; i < job.outputs.size(); ++i) {
            const Output& output = job.outputs[i];
            const std::vector<FileBytes> files = output_files(conversion, output.kind, output.path, settings.pipeline.greys,
                                                              settings.scale, settings.pipeline.background);
            for (const FileBytes& written : files) {
                const bool to_standard_output = written.path == tooling::standard_stream;
                if (to_standard_output && files.size() > 1) {
                    return failure(ExitCode::failed, written.path, "standard output takes one file, and --tile makes several");
                }
                // Frames write numbered names beside the one looked at above.
                std::optional<tooling::OutputName> numbered;
                if (files.size() > 1 && numbered.emplace(written.path).is_one_of(inputs)) {
                    return failure(ExitCode::failed, written.path, "is an input file; give another name");
                }
                const tooling::OutputName& name = numbered ? *numbered : names[i];
                if (settings.no_clobber && !to_standard_output && tooling::exists_already(written.path)) {
                    outcome.notes += "qvkprep: " + written.path + ": exists; kept as it is (--no-clobber)\n";
                    continue;
                }
                const tooling::Result<> done = to_standard_output ? tooling::write_standard_output(written.bytes)
                                                                  : tooling::write_file_atomically(name, written.bytes);
                if (!done) {
                    outcome.exit_code = ExitCode::failed;
                    outcome.errors += error_line(written.path, done.message());
                } else {
                    outcome.details += "  wrote " + (to_standard_output ? std::string("standard output") : written.path) +
                                       " (" + std::to_string(written.bytes.size()) + " bytes)\n";
                }
            }
        }
        if (outcome.exit_code != ExitCode::converted) return outcome;
    }
    // Only a report that is printed is made.
    if (!settings.quiet) {
        outcome.report = report_line(job.input, conversion, conversion.classic_bitmap || settings.pipeline.classic);
    }
    if (settings.print_map) outcome.map = map_text(conversion.mapping);
    return outcome;
}

}  // namespace

Outcome run_input_job(const InputJob& job, const Settings& settings, const std::vector<FileIdentity>& inputs)
{
    try {
        return converted(job, settings, inputs);
    } catch (const std::bad_alloc&) {
        return failure(ExitCode::failed, job.input, "out of memory");
    }
}

}  // namespace qvkprep
