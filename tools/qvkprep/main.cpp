// SPDX-License-Identifier: MIT
// qvkprep: pictures to five-grey packed images (.QVK) and the files made from
// them. The command line, the plan of outputs, the conversions on worker
// threads, the reports in the order given, the Make rule.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "batch.h"
#include "command_line.h"
#include "depfile.h"
#include "exit_codes.h"
#include "file_io.h"
#include "input_job.h"
#include "naming.h"
#include "utf8_path.h"

namespace {

using namespace qvk::prep::cli;

// A name for comparing output paths: two inputs must not name one output.
std::string comparable(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(qvk::tools::utf8_path(path), ec);
    return qvk::tools::utf8_name((ec ? qvk::tools::utf8_path(path) : absolute).lexically_normal());
}

// Every output of every input; false, with a message, when one is named twice.
bool plan_jobs(const Settings& settings, std::vector<InputJob>& jobs)
{
    std::map<std::string, std::string> writer;  // output -> its input
    if (settings.depfile) writer[comparable(*settings.depfile)] = "--depfile";
    for (const std::string& input : settings.inputs) {
        InputJob job{input, outputs_for(input, settings.plan)};
        for (const Output& output : job.outputs) {
            const auto [at, added] = writer.emplace(comparable(output.path), input);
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
    std::filesystem::create_directories(qvk::tools::utf8_path(folder), ec);
    if (!ec) return true;
    std::fprintf(stderr, "qvkprep: %s: cannot create the folder (%s)\n", folder.c_str(), ec.message().c_str());
    return false;
}

int write_depfile(const Settings& settings, const std::vector<InputJob>& jobs, const std::vector<FileIdentity>& inputs)
{
    std::vector<std::string> targets;
    for (const InputJob& job : jobs) {
        for (const Output& output : job.outputs) targets.push_back(output.path);
    }
    const std::string& path = *settings.depfile;
    const std::optional<FileIdentity> identity = identity_of(path);
    if (identity && std::find(inputs.begin(), inputs.end(), *identity) != inputs.end()) {
        std::fprintf(stderr, "qvkprep: %s: is an input file; give another name\n", path.c_str());
        return exit_failed;
    }
    const std::string rule = make_rule(targets, settings.inputs);
    std::string error;
    if (!write_file_atomically(path, {reinterpret_cast<const std::uint8_t*>(rule.data()), rule.size()}, error)) {
        std::fprintf(stderr, "qvkprep: %s: %s\n", path.c_str(), error.c_str());
        return exit_failed;
    }
    return exit_converted;
}

}  // namespace

int main(int argc, char** argv)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const Parsed parsed = parse_command_line(argc, argv, cores);
    std::fputs(parsed.out_text.c_str(), stdout);
    std::fputs(parsed.err_text.c_str(), stderr);
    if (!parsed.run) return parsed.exit_code;
    const Settings& settings = parsed.settings;

    std::vector<InputJob> jobs;
    if (!plan_jobs(settings, jobs)) return exit_failed;
    if (settings.plan.folder && !settings.check && !make_folder(*settings.plan.folder)) return exit_failed;
    // Taken before anything is written, so that no output can replace an input.
    std::vector<FileIdentity> inputs;
    for (const std::string& input : settings.inputs) {
        if (const auto identity = identity_of(input)) inputs.push_back(*identity);
    }

    ProgressBar progress(stderr, jobs.size(), jobs.size() > 1 && ::isatty(STDERR_FILENO) == 1);
    int exit_code = exit_converted;
    run_batch(
        jobs.size(), settings.jobs, [&](std::size_t i) { return run_input_job(jobs[i], settings, inputs); },
        [&](std::size_t i, Outcome& outcome) {
            progress.clear();
            std::fputs(outcome.errors.c_str(), stderr);
            if (!settings.quiet && !outcome.report.empty()) std::printf("%s\n", outcome.report.c_str());
            exit_code = std::max(exit_code, outcome.exit_code);
            progress.show(i + 1);
        });
    progress.clear();

    if (settings.depfile && !settings.check) exit_code = std::max(exit_code, write_depfile(settings, jobs, inputs));
    if (std::fflush(stdout) != 0) exit_code = exit_failed;
    return exit_code;
}
