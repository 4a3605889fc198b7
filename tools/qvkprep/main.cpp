// SPDX-License-Identifier: MIT
// qvkprep: pictures to five-grey packed images (.QVK) and the files made from
// them. The command line, the plan of outputs, the conversions on worker
// threads, the reports in the order given, the Make rule.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "convert/picture_file.h"
#include "batch.h"
#include "command_line.h"
#include "tooling/cli.h"
#include "tooling/depfile.h"
#include "tooling/exit_code.h"
#include "os/os.h"
#include "input_job.h"
#include "naming.h"
#include "tooling/utf8_path.h"

namespace qvkprep {

using namespace qvk::convert;
namespace {

using qvk::os::FileIdentity;

// A name for comparing output paths: two inputs must not name one output.
// The working folder is asked for once, not once a name.
std::string comparable(const std::filesystem::path& working_folder, const std::string& path)
{
    const std::filesystem::path name = qvk::tooling::utf8_path(path);
    return qvk::tooling::utf8_name((name.is_absolute() ? name : working_folder / name).lexically_normal());
}

// Every output of every input; false, with a message, when one is named twice.
bool plan_jobs(const Settings& settings, std::vector<InputJob>& jobs)
{
    std::error_code ec;
    const std::filesystem::path working_folder = std::filesystem::current_path(ec);
    std::map<std::string, std::string> writer;  // output -> its input
    if (settings.depfile) writer[comparable(working_folder, *settings.depfile)] = "--depfile";
    for (const std::string& input : settings.inputs) {
        InputJob job{input, outputs_for(input, settings.plan), {}};
        for (const Output& output : job.outputs) {
            const auto [at, added] = writer.emplace(comparable(working_folder, output.path), input);
            if (!added) {
                std::fprintf(stderr, "qvkprep: %s: written for both %s and %s\n", output.path.c_str(),
                             at->second.c_str(), input.c_str());
                return false;
            }
        }
        jobs.push_back(std::move(job));
    }
    return true;
}

// -d DIR is created when missing, as build rules expect of an output folder.
bool make_folder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(qvk::tooling::utf8_path(folder), ec);
    if (!ec) return true;
    std::fprintf(stderr, "qvkprep: %s: cannot create the folder (%s)\n", folder.c_str(), ec.message().c_str());
    return false;
}

// The Make rule, or the first name it cannot hold, refused before anything is
// written: a name Make reads otherwise would make a build run what no one asked.
qvk::Result<std::string> depfile_rule(const Settings& settings, const std::vector<std::vector<std::string>>& outputs)
{
    std::vector<std::string> targets;
    for (const std::vector<std::string>& names : outputs) targets.insert(targets.end(), names.begin(), names.end());
    qvk::tooling::MakeRule rule = qvk::tooling::make_rule(targets, settings.inputs);
    if (rule.refused) {
        return qvk::Failure{rule.refused->name + ": cannot be written in a depfile (" + rule.refused->character + ")"};
    }
    return std::move(rule.text);
}

ExitCode write_depfile(const std::string& path, const std::string& rule, const std::vector<FileIdentity>& inputs)
{
    const FileIdentity identity = qvk::os::identity_of(path);
    if (std::any_of(inputs.begin(), inputs.end(), [&](const FileIdentity& input) { return qvk::os::same_file(input, identity); })) {
        std::fprintf(stderr, "qvkprep: %s: is an input file; give another name\n", path.c_str());
        return ExitCode::failed;
    }
    const qvk::Result<> written =
        qvk::os::write_file_atomically(path, {reinterpret_cast<const std::uint8_t*>(rule.data()), rule.size()});
    if (!written) {
        std::fprintf(stderr, "qvkprep: %s: %s\n", path.c_str(), written.message().c_str());
        return ExitCode::failed;
    }
    return ExitCode::ok;
}

// --shared-map: every input decoded and fitted once more, all their colours
// given one decision, which each input's conversion then follows. Nothing,
// with a message and the exit code in failure, when an input gives no picture.
std::optional<Settings> shared(const Settings& settings, ExitCode& failure)
{
    failure = ExitCode::failed;
    std::vector<qvk::prep::RgbaImage> pictures;
    for (const std::string& input : settings.inputs) {
        const qvk::Result<std::vector<std::uint8_t>> read = qvk::tooling::read_input(input, qvk::decode::max_input_bytes);
        if (!read) {
            std::fprintf(stderr, "qvkprep: %s: %s\n", input.c_str(), read.message().c_str());
            return std::nullopt;
        }
        qvk::Result<std::vector<qvk::prep::RgbaImage>> got =
            qvk::convert::file_pictures(*read, settings.pipeline, settings.tile, settings.frames);
        if (!got) {
            std::fprintf(stderr, "qvkprep: %s: %s\n", input.c_str(), got.message().c_str());
            failure = ExitCode::invalid;
            return std::nullopt;
        }
        for (qvk::prep::RgbaImage& picture : *got) pictures.push_back(std::move(picture));
    }
    const qvk::Result<qvk::prep::Options> decision = qvk::convert::shared_decision(pictures, settings.pipeline);
    if (!decision) {
        std::fprintf(stderr, "qvkprep: --shared-map: %s\n", decision.message().c_str());
        failure = ExitCode::invalid;
        return std::nullopt;
    }
    Settings decided = settings;
    decided.pipeline = *decision;
    return decided;
}

ExitCode run(const Settings& given)
{
    std::optional<Settings> decided;
    if (given.shared_map) {
        ExitCode failure = ExitCode::failed;
        decided = shared(given, failure);
        if (!decided) return failure;
    }
    const Settings& settings = decided ? *decided : given;
    std::vector<InputJob> jobs;
    if (!plan_jobs(settings, jobs)) return ExitCode::failed;
    // Each input's outputs as planned; frames and tiles name their numbered
    // files once they are known.
    std::vector<std::vector<std::string>> targets;
    for (const InputJob& job : jobs) {
        std::vector<std::string>& names = targets.emplace_back();
        for (const Output& output : job.outputs) names.push_back(output.path);
    }
    if (settings.depfile) {
        const qvk::Result<std::string> made = depfile_rule(settings, targets);
        if (!made) {
            std::fprintf(stderr, "qvkprep: %s\n", made.message().c_str());
            return ExitCode::failed;
        }
    }
    if (settings.plan.folder && !settings.check && !make_folder(*settings.plan.folder)) return ExitCode::failed;
    // Taken before anything is written, so that no output can replace an input.
    std::vector<FileIdentity> inputs;
    for (const std::string& input : settings.inputs) {
        if (const FileIdentity identity = qvk::os::identity_of(input); identity.exists) inputs.push_back(identity);
    }

    // Every output name looked at here, before any write takes its folder's
    // lock (a look at a missing name waits on it).
    if (!settings.check) {
        for (InputJob& job : jobs) {
            for (const Output& output : job.outputs) job.names.emplace_back(output.path);
        }
    }

    // The report never goes into a stream that holds an output.
    const bool output_to_standard_output =
        std::find(settings.plan.explicit_outputs.begin(), settings.plan.explicit_outputs.end(),
                  std::string(qvk::tooling::standard_stream)) != settings.plan.explicit_outputs.end();
    std::FILE* const console = output_to_standard_output ? stderr : stdout;
    ProgressBar progress(stderr, jobs.size(), !settings.quiet && jobs.size() > 1 && ::isatty(STDERR_FILENO) == 1);
    ExitCode exit_code = ExitCode::ok;
    run_batch(
        jobs.size(), settings.jobs, [&](std::size_t i) { return run_input_job(jobs[i], settings, inputs); },
        [&](std::size_t i, Outcome& outcome) {
            progress.clear();
            std::fputs(outcome.errors.c_str(), stderr);
            if (!settings.quiet) {
                std::fputs(outcome.notes.c_str(), stderr);
                if (!outcome.report.empty()) std::fprintf(console, "%s\n", outcome.report.c_str());
                if (settings.verbose) std::fputs(outcome.details.c_str(), console);
            }
            // Under -q no report is made, but the map of a converted input is printed.
            if (settings.print_map && outcome.exit_code == ExitCode::ok) std::fprintf(console, "%s\n", outcome.map.c_str());
            exit_code = worst(exit_code, outcome.exit_code);
            if (!outcome.files.empty()) targets[i] = std::move(outcome.files);
            // Each input's lines reach the console before the next one's, also
            // where standard output and error go to one file.
            std::fflush(console);
            progress.show(i + 1);
        });
    progress.clear();

    if (settings.depfile && !settings.check) {
        // The numbered names hold no character that their planned name does not.
        const qvk::Result<std::string> rule = depfile_rule(settings, targets);
        if (!rule) {
            std::fprintf(stderr, "qvkprep: %s\n", rule.message().c_str());
            return worst(exit_code, ExitCode::failed);
        }
        exit_code = worst(exit_code, write_depfile(*settings.depfile, *rule, inputs));
    }
    return exit_code;
}

}  // namespace
}  // namespace qvkprep

int main(int argc, char** argv)
{
    using namespace qvkprep;
    qvk::os::report_file_size_limit_as_error();
    qvk::os::remove_temporaries_on_signals();
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const Parsed parsed = parse_command_line(argc, argv, cores);
    std::fputs(parsed.out_text.c_str(), stdout);
    std::fputs(parsed.err_text.c_str(), stderr);
    if (!parsed.run) return static_cast<int>(parsed.exit_code);

    ExitCode exit_code = run(parsed.settings);
    // A write that failed before, at an input's flush, leaves the error flag.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) exit_code = ExitCode::failed;
    return static_cast<int>(exit_code);
}
