// SPDX-License-Identifier: MIT
#include "input_job.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>

#include "tooling/cli.h"
#include "convert/outputs.h"
#include "convert/picture_file.h"
#include "decode/decode.h"
#include "os/os.h"
#include "tooling/option_words.h"
#include "report.h"

namespace qvkprep {

using namespace qvk::convert;
namespace {

using qvk::os::FileIdentity;

// Gives one whole line, newline included, as main prints it with fputs: "a.png" and "out of
// memory" become "qvkprep: a.png: out of memory". Warnings among the notes take the same form.
std::string error_line(const std::string& name, const std::string& reason)
{
    return "qvkprep: " + name + ": " + reason + "\n";
}

// Only the exit code and the error line are filled. The empty file list makes main keep the
// input's planned names as targets of the Make rule.
Outcome failure(ExitCode exit_code, const std::string& name, const std::string& reason)
{
    return {exit_code, {}, error_line(name, reason), {}, {}, {}, {}};
}

// What --print-map prints of a conversion: its colours' levels as a --map
// text, or why it has none.
std::string printed_map(const Conversion& conversion, const Settings& settings)
{
    // The dither is the one the conversion used, not the one asked for. The background goes along
    // only when the conversion shows it.
    return qvk::tooling::printed_map(conversion.mapping, conversion.dither_used != qvk::prep::Dither::none,
                                conversion.classic_bitmap || settings.pipeline.classic,
                                conversion.shows_background ? std::optional<int>(settings.pipeline.background) : std::nullopt);
}

Outcome converted(const InputJob& job, const Settings& settings, const std::vector<FileIdentity>& inputs)
{
    Conversion conversion;
    // Standard input as a file: its signature first, then the cap.
    qvk::os::InputFile input = qvk::tooling::open_input(job.input);
    if (!input.opened()) return failure(ExitCode::failed, job.input, input.opened().message());
    try {
        // std::ref has the conversion read through this very input object, not a copy of it. A
        // read error arrives as an exception and counts as failed, while a picture that cannot be
        // converted counts as invalid.
        conversion = convert_stream(std::ref(input), input.regular_file_size(), settings.pipeline, settings.tile, settings.frames);
    } catch (const qvk::os::InputFile::ReadError& error) {
        return failure(ExitCode::failed, job.input, error.message);
    }
    if (!conversion.ok) return failure(ExitCode::invalid, job.input, conversion.reason);

    Outcome outcome;
    if (!conversion.warning.empty()) outcome.notes += error_line(job.input, conversion.warning);
    if (!settings.check) {
        const std::vector<qvk::os::OutputName>& names = job.names;
        // A loop of its own, so that every planned name is compared before the first output is
        // written.
        for (const qvk::os::OutputName& name : names) {
            if (name.is_one_of(inputs)) return failure(ExitCode::failed, name.path, "is an input file; give another name");
        }
        for (std::size_t i = 0; i < job.outputs.size(); ++i) {
            const Output& output = job.outputs[i];
            // All files of this output are made in memory before its first write.
            const qvk::Result<std::vector<OutputFile>> made = output_files(
                conversion, output.kind, output.path, settings.pipeline.greys, settings.scale, settings.pipeline.background);
            if (!made) return failure(ExitCode::failed, output.path, "cannot make the PNG: " + made.message());
            const std::vector<OutputFile>& files = *made;
            for (const OutputFile& written : files) {
                // Listed before the write is tried, so a file kept by --no-clobber or one that
                // failed is still a target in the Make rule.
                outcome.files.push_back(written.path);
                const bool to_standard_output = written.path == qvk::tooling::standard_stream;
                if (to_standard_output && files.size() > 1) {
                    return failure(ExitCode::failed, written.path, "standard output takes one file, and --tile makes several");
                }
                // Frames write numbered names beside the one looked at above.
                std::optional<qvk::os::OutputName> numbered;
                // The emplace runs only when there are several files, and then also supplies the
                // name to write to. A single file leaves numbered empty and uses the name looked
                // at before the batch.
                if (files.size() > 1 && numbered.emplace(written.path).is_one_of(inputs)) {
                    return failure(ExitCode::failed, written.path, "is an input file; give another name");
                }
                const qvk::os::OutputName& name = numbered ? *numbered : names[i];
                // A kept file is only a note: the exit code stays as it was.
                if (settings.no_clobber && !to_standard_output && qvk::tooling::exists_already(written.path)) {
                    outcome.notes += "qvkprep: " + written.path + ": exists; kept as it is (--no-clobber)\n";
                    continue;
                }
                const qvk::Result<> done = to_standard_output ? qvk::tooling::write_standard_output(written.bytes)
                                                                  : qvk::os::write_file_atomically(name, written.bytes);
                // A failed write does not end the loop: the remaining files are still tried, and
                // each failure adds its own line.
                if (!done) {
                    outcome.exit_code = ExitCode::failed;
                    outcome.errors += error_line(written.path, done.message());
                } else {
                    outcome.details += "  wrote " + (to_standard_output ? std::string("standard output") : written.path) +
                                       " (" + std::to_string(written.bytes.size()) + " bytes)\n";
                }
            }
        }
        // After a failed write the errors and details are returned, but no report or map.
        if (outcome.exit_code != ExitCode::ok) return outcome;
    }
    // Only a report that is printed is made.
    if (!settings.quiet) {
        outcome.report = report_line(job.input, conversion, conversion.classic_bitmap || settings.pipeline.classic);
    }
    if (settings.print_map) {
        // Named when there are several; the name ends at the line's last ": ".
        const std::string name = settings.inputs.size() > 1 ? job.input + ": " : std::string();
        outcome.map = name + printed_map(conversion, settings);
    }
    return outcome;
}

}  // namespace

Outcome run_input_job(const InputJob& job, const Settings& settings, const std::vector<FileIdentity>& inputs)
{
    try {
        // Running out of memory becomes this input's own failure; other exceptions pass through to
        // the caller.
        return converted(job, settings, inputs);
    } catch (const std::bad_alloc&) {
        return failure(ExitCode::failed, job.input, "out of memory");
    }
}

}  // namespace qvkprep
