// SPDX-License-Identifier: MIT
// qvkprep: pictures to five-grey packed images (.QVK) and the files made from
// them. The command line, the plan of outputs, the conversions on worker
// threads, the reports in the order given, the Make rule.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "convert/picture_file.h"
#include "decode/decode.h"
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

// Outputs compared by what they are: the folder's identity and the name in
// it, so that other spellings and links of a folder name one output. A
// folder that does not exist yet (-d makes it) is compared by its spelling.
class OutputPlaces {
public:
    OutputPlaces()
    {
        std::error_code ec;
        working_folder_ = std::filesystem::current_path(ec);
    }

    // The place that path names, as a key; the folder is looked at once.
    std::string place(const std::string& path)
    {
        if (path == qvk::tooling::standard_stream) return path;
        const std::filesystem::path name = qvk::tooling::utf8_path(path);
        const std::filesystem::path absolute = (name.is_absolute() ? name : working_folder_ / name).lexically_normal();
        const std::string folder = qvk::tooling::utf8_name(absolute.parent_path());
        auto [at, added] = folders_.try_emplace(folder);
        if (added) {
            const FileIdentity identity = qvk::os::identity_of(folder);
            at->second = identity.exists && identity.is_folder
                             ? std::to_string(identity.device) + ":" + std::to_string(identity.inode)
                             : "spelled " + folder;
        }
        return at->second + "/" + qvk::tooling::utf8_name(absolute.filename());
    }

private:
    std::filesystem::path working_folder_;
    std::map<std::string, std::string> folders_;  // spelling -> its key
};

// The kinds whose file an animation's or a sheet's frames each get, numbered
// (qvk::convert::output_files).
bool numbered_kind(OutputKind kind)
{
    return kind == OutputKind::packed || kind == OutputKind::band || kind == OutputKind::bitmap;
}

// The place a numbered output's frames are numbered from: "F/a.QVK" for
// "F/a-001.QVK", as qvk::convert::numbered_path writes it (three digits at
// least, no leading zero beyond three); none for a name no frame takes.
std::optional<std::string> numbered_from(const std::string& place)
{
    const std::size_t slash = place.rfind('/');
    const std::size_t dot = place.rfind('.');
    const std::size_t end = dot != std::string::npos && dot > slash ? dot : place.size();
    std::size_t start = end;
    while (start > slash + 1 && std::isdigit(static_cast<unsigned char>(place[start - 1])) != 0) --start;
    const std::size_t digits = end - start;
    constexpr std::size_t fewest_digits = 3;
    if (digits < fewest_digits || (digits > fewest_digits && place[start] == '0')) return std::nullopt;
    if (place[start - 1] != '-') return std::nullopt;
    return place.substr(0, start - 1) + place.substr(end);
}

// Whether an input may give several frames, each its numbered file: with
// --tile any, else an animation (a GIF, by its signature). Standard input
// cannot be looked at before it is read, so it may.
bool may_give_frames(const std::string& input, const Settings& settings)
{
    if (settings.tile.width > 0 || input == qvk::tooling::standard_stream) return true;
    qvk::os::InputFile file(input);
    if (!file.opened()) return false;  // refused when it is read
    std::array<std::uint8_t, qvk::decode::signature_bytes> first{};
    try {
        const std::size_t got = file(first);
        return std::string_view(qvk::decode::format_of({first.data(), got})) == "GIF";
    } catch (const qvk::os::InputFile::ReadError&) {
        return false;
    }
}

// Every output of every input; false, with a message, when one is named
// twice, or when a numbered frame of one output may take another's name.
bool plan_jobs(const Settings& settings, std::vector<InputJob>& jobs)
{
    OutputPlaces places;
    std::map<std::string, std::string> writer;  // output's place -> its input
    std::map<std::string, std::size_t> numbered;  // a numbered kind's place -> its input's index
    if (settings.depfile) writer[places.place(*settings.depfile)] = "--depfile";
    std::vector<std::pair<std::string, std::string>> planned;  // each output's place and name
    std::vector<std::size_t> planned_input;
    for (const std::string& input : settings.inputs) {
        InputJob job{input, outputs_for(input, settings.plan), {}};
        for (const Output& output : job.outputs) {
            std::string place = places.place(output.path);
            const auto [at, added] = writer.emplace(place, input);
            if (!added) {
                std::fprintf(stderr, "qvkprep: %s: written for both %s and %s\n", output.path.c_str(),
                             at->second.c_str(), input.c_str());
                return false;
            }
            if (numbered_kind(output.kind)) numbered.emplace(place, jobs.size());
            planned.emplace_back(std::move(place), output.path);
            planned_input.push_back(jobs.size());
        }
        jobs.push_back(std::move(job));
    }
    // The frames' count shows only once an input is decoded, so any name
    // that a frame could take is refused while nothing is written.
    std::map<std::size_t, bool> gives_frames;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const std::optional<std::string> from = numbered_from(planned[i].first);
        if (!from) continue;
        const auto owner = numbered.find(*from);
        if (owner == numbered.end()) continue;
        const std::string& input = settings.inputs[owner->second];
        const auto [known, added] = gives_frames.try_emplace(owner->second, false);
        if (added) known->second = may_give_frames(input, settings);
        if (!known->second) continue;
        std::fprintf(stderr, "qvkprep: %s: written for both %s (a numbered frame) and %s\n", planned[i].second.c_str(),
                     input.c_str(), settings.inputs[planned_input[i]].c_str());
        return false;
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
        // Its signature first, then the cap, as a conversion reads it.
        qvk::os::InputFile file = qvk::tooling::open_input(input);
        if (!file.opened()) {
            std::fprintf(stderr, "qvkprep: %s: %s\n", input.c_str(), file.opened().message().c_str());
            return std::nullopt;
        }
        qvk::Result<qvk::decode::FileBytes> read = qvk::Failure{};
        try {
            read = qvk::decode::read_stream(std::ref(file), file.regular_file_size());
        } catch (const qvk::os::InputFile::ReadError& error) {
            std::fprintf(stderr, "qvkprep: %s: %s\n", input.c_str(), error.message.c_str());
            return std::nullopt;
        }
        if (!read) {
            std::fprintf(stderr, "qvkprep: %s: %s\n", input.c_str(), read.message().c_str());
            failure = ExitCode::invalid;
            return std::nullopt;
        }
        qvk::Result<std::vector<qvk::prep::RgbaImage>> got =
            qvk::convert::file_pictures(read->bytes(), settings.pipeline, settings.tile, settings.frames);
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
