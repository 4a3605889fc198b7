// SPDX-License-Identifier: MIT
// One input from its file to its written outputs and its report.
#pragma once

#include <string>
#include <vector>

#include "batch.h"
#include "command_line.h"
#include "os/os.h"
#include "naming.h"

namespace qvkprep {

struct InputJob {
    std::string input;
    std::vector<Output> outputs;
    // The outputs' names as they were looked at before the batch began (none
    // under --check): a look at a name that is missing waits on its folder's
    // lock, which every worker's write takes while it names its file.
    std::vector<qvk::os::OutputName> names;
};

// Reads, converts and (unless settings.check) writes every output of job.
// No output is written over a file in inputs (by identity), and none at all
// when the conversion fails or an output would overwrite an input.
Outcome run_input_job(const InputJob& job, const Settings& settings, const std::vector<qvk::os::FileIdentity>& inputs);

}  // namespace qvkprep
