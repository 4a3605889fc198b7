// SPDX-License-Identifier: MIT
#include "input_job.h"

#include <algorithm>
#include <exception>
#include <new>

#include "conversion.h"
#include "exit_codes.h"
#include "report.h"

namespace qvk::prep::cli {
namespace {

std::string error_line(const std::string& name, const std::string& reason)
{
    return "qvkprep: " + name + ": " + reason + "\n";
}

Outcome failure(int exit_code, const std::string& name, const std::string& reason)
{
    return {exit_code, {}, error_line(name, reason), {}};
}

bool names_an_input(const std::string& path, const std::vector<FileIdentity>& inputs)
{
    const std::optional<FileIdentity> identity = identity_of(path);
    return identity && std::find(inputs.begin(), inputs.end(), *identity) != inputs.end();
}

Outcome converted(const InputJob& job, const Settings& settings, const std::vector<FileIdentity>& inputs)
{
    std::vector<std::uint8_t> file;
    std::string error;
    if (!read_whole_file(job.input, file, error)) return failure(exit_failed, job.input, error);

    const Conversion conversion = convert_file(file, settings.pipeline, settings.tile);
    if (!conversion.ok) return failure(exit_invalid, job.input, conversion.reason);

    if (!settings.check) {
        for (const Output& output : job.outputs) {
            if (names_an_input(output.path, inputs)) {
                return failure(exit_failed, output.path, "is an input file; give another name");
            }
        }
        Outcome outcome;
        for (const Output& output : job.outputs) {
            for (const FileBytes& written : output_files(conversion, output.kind, output.path, settings.pipeline.greys,
                                                         settings.scale, settings.pipeline.background)) {
                if (conversion.frames.size() > 1 && names_an_input(written.path, inputs)) {
                    return failure(exit_failed, written.path, "is an input file; give another name");
                }
                if (!write_file_atomically(written.path, written.bytes, error)) {
                    outcome.exit_code = exit_failed;
                    outcome.errors += error_line(written.path, error);
                }
            }
        }
        if (outcome.exit_code != exit_converted) return outcome;
    }
    Outcome outcome{exit_converted, report_line(job.input, conversion, conversion.classic_bitmap || settings.pipeline.classic), {}, {}};
    if (settings.print_map) outcome.map = map_text(conversion.mapping);
    return outcome;
}

}  // namespace

Outcome run_input_job(const InputJob& job, const Settings& settings, const std::vector<FileIdentity>& inputs)
{
    try {
        return converted(job, settings, inputs);
    } catch (const std::bad_alloc&) {
        return failure(exit_failed, job.input, "out of memory");
    }
}

}  // namespace qvk::prep::cli
