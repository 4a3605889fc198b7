// SPDX-License-Identifier: MIT
// Many independent inputs converted on worker threads and delivered in the
// order given, with a progress bar for a terminal.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tooling/exit_code.h"

namespace qvkprep {

using qvk::tooling::ExitCode;

// What one input's conversion leaves for the console.
struct Outcome {
    ExitCode exit_code = ExitCode::ok;
    std::string report;  // the report line, without its newline; empty for a failure
    std::string errors;  // whole lines for standard error
    std::string notes;   // whole lines for standard error unless -q: outputs kept by -n, warnings
    std::string details; // whole lines for -v: the files written
    std::string map;     // --print-map: the --map string, without its newline
    std::vector<std::string> files;  // every file of the outputs, numbered ones included; empty for a failure
};

// Runs work(i) for every i below count on up to threads threads (each i
// exactly once, in any order) and hands each outcome to deliver(i, outcome)
// on the calling thread, in the order of i, as soon as it and all before it
// are done. work must be safe to run on several threads at once.
void run_batch(std::size_t count, int threads, const std::function<Outcome(std::size_t)>& work,
               const std::function<void(std::size_t, Outcome&)>& deliver);

// "[#####.....]  5/10" on one line of a terminal, redrawn in place.
class ProgressBar {
public:
    ProgressBar(std::FILE* terminal, std::size_t total, bool shown);
    // Shows that done inputs are finished.
    void show(std::size_t done);
    // Takes the bar off its line, for another line or the end of the run.
    void clear();

private:
    std::FILE* terminal_;
    std::size_t total_;
    bool shown_;
    bool drawn_ = false;
};

}  // namespace qvkprep
