// SPDX-License-Identifier: MIT
#include "input_job.h"

#include <algorithm>
#include <exception>
#include <new>

#include "console.h"
#include "conversion.h"
#include "report.h"

namespace qvkprep {
namespace {

using tooling::FileIdentity;

// The largest input read: twice what a picture at the decoders' pixel cap
// (64 megapixels) takes as 8-bit RGBA, so that any picture within the cap,
// in any format that stores it, fits with room to spare.
constexpr std::size_t max_input_size = std::size_t{512} << 20;

std::string error_line(const std::string& name, const std::string& reason)
{
    return "qvkprep: " + name + ": " + reason + "\n";
}

Outcome failure(ExitCode exit_code, const std::string& name, const std::string& reason)
{
    return {exit_code, {}, error_line(name, reason), {}, {}, {}};
}

bool names_an_input(const std::string& path, const std::vector<FileIdentity>& inputs)
{
    if (path == tooling::standard_stream) return false;
    const std::optional<FileIdentity> identity = tooling::identity_of(path);
    return identity && std::find(inputs.begin(), inputs.end(), *identity) != inputs.end();
}

Outcome converted(const InputJob& job, const Settings& settings, const std::vector<FileIdentity>& inputs)
{
    const tooling::Result<std::vector<std::uint8_t>> read = tooling::read_input(job.input, max_input_size);
    if (!read) return failure(ExitCode::failed, job.input, read.message());
    const std::vector<std::uint8_t>& file = *read;
    if (file.size() > max_input_size) {
        return failure(ExitCode::invalid, job.input,
                       "larger than any picture qvkprep converts (more than " + std::to_string(max_input_size) + " bytes)");
    }

    const Conversion conversion = convert_file(file, settings.pipeline, settings.tile, settings.frames);
    if (!conversion.ok) return failure(ExitCode::invalid, job.input, conversion.reason);

    Outcome outcome;
    if (!settings.check) {
        for (const Output& output : job.outputs) {
            if (names_an_input(output.path, inputs)) {
                return failure(ExitCode::failed, output.path, "is an input file; give another name");
            }
        }
        for (const Output& output : job.outputs) {
            const std::vector<FileBytes> files = output_files(conversion, output.kind, output.path, settings.pipeline.greys,
                                                              settings.scale, settings.pipeline.background);
            for (const FileBytes& written : files) {
                const bool to_standard_output = written.path == tooling::standard_stream;
                if (to_standard_output && files.size() > 1) {
                    return failure(ExitCode::failed, written.path, "standard output takes one file, and --tile makes several");
                }
                if (conversion.frames.size() > 1 && names_an_input(written.path, inputs)) {
                    return failure(ExitCode::failed, written.path, "is an input file; give another name");
                }
                if (settings.no_clobber && !to_standard_output && tooling::exists_already(written.path)) {
                    outcome.notes += "qvkprep: " + written.path + ": exists; kept as it is (--no-clobber)\n";
                    continue;
                }
                const tooling::Result<> done = to_standard_output ? tooling::write_standard_output(written.bytes)
                                                                  : tooling::write_file_atomically(written.path, written.bytes);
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
    outcome.report = report_line(job.input, conversion, conversion.classic_bitmap || settings.pipeline.classic);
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
