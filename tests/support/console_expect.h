// SPDX-License-Identifier: MIT
// What qvkconv prints, as the end-to-end tests expect it: the fixed texts
// and the lines built from the file names.
#pragma once

#include <string>

namespace qvk::test {

// The title every run starts with.
inline constexpr char banner[] =
    "Bitmap To Quorvel Packed Graphics (QVK) File Converter Ver.0.1\n"
    "4/8-bit BMP up to 100 x 160 pixels -> 5-level grey packed image\n"
    "\n";

// A conversion to its end; the run time stands as "#" (see masked_run_time).
inline constexpr char converted[] = "Converting.... Completed.\nCompressing... Completed.\n\nProcess Time : #s\n";

// The last line of a run with the switch that keeps the work file.
inline constexpr char saved[] = "QVR File Saved.\n";

// The two name lines that follow the banner.
std::string names(const std::string& in, const std::string& out);

// The question before an existing out-file is overwritten, up to the answer.
std::string question(const std::string& out);

// console with the run time's number replaced by "#". A number that is
// missing, too long or beyond a plausible run stays, so the comparison with
// `converted` fails on it.
std::string masked_run_time(const std::string& console);

}  // namespace qvk::test
