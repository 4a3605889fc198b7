// SPDX-License-Identifier: MIT
// The tools' files come from the one OS layer (src/os): these are its names
// as the tools have always called them.
#pragma once

#include "os/os.h"

namespace tooling {

using qvk::platform::FileIdentity;
using qvk::platform::identity_of;
using qvk::platform::InputFile;
using qvk::platform::OutputFolders;
using qvk::platform::OutputName;
using qvk::platform::read_file;
using qvk::platform::remove_temporaries_on_signals;
using qvk::platform::report_file_size_limit_as_error;
using qvk::platform::same_file;
using qvk::platform::write_file_atomically;

}  // namespace tooling
