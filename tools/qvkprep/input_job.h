// SPDX-License-Identifier: MIT
// One input from its file to its written outputs and its report.
#pragma once

#include <string>
#include <vector>

#include "batch.h"
#include "command_line.h"
#include "files.h"
#include "naming.h"

namespace qvkprep {

struct InputJob {
    std::string input;
    std::vector<Output> outputs;
};

// Reads, converts and (unless settings.check) writes every output of job.
// No output is written over a file in inputs (by identity), and none at all
// when the conversion fails or an output would overwrite an input.
Outcome run_input_job(const InputJob& job, const Settings& settings, const std::vector<tooling::FileIdentity>& inputs);

}  // namespace qvkprep
