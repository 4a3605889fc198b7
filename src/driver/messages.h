// SPDX-License-Identifier: MIT
// Everything the converter says at the console, and the exit codes.
#pragma once

#include <cstdint>

#include "qvk/qvk.hpp"

namespace qvk::driver {

// qvkconv's exit codes; scoped, so that no tool's exit codes meet them.
enum class ConverterExit : int {
    success = 0,
    failed = 1,     // out-file or work file cannot be created, header rejected, a write failed
    not_done = 2,   // in-file not found, overwrite declined, work file cannot be reopened or read, in-file read error
    usage = 255,    // no argument, or a request for help
};

// How reading the bitmap, the work-file round trip and the packing end.
enum class ConversionStatus : std::uint8_t {
    success = 0,
    work_not_created = 1,   // the work file cannot be created
    work_write_error = 2,   // a write to the work file, or its close, failed
    out_write_error = 3,    // a write to the out-file, or its close, failed
    work_not_reopened = 4,  // the work file cannot be reopened for reading
    in_read_error = 5,      // reading the bitmap failed after its header was accepted
    work_read_error = 6,    // reading the work file back failed, or gave other bytes than were written
};
constexpr std::size_t conversion_status_count = 7;

constexpr const char banner_text[] = "Bitmap To Quorvel Packed Graphics (QVK) File Converter Ver.0.1\n";
constexpr const char banner_second_line[] = "4/8-bit BMP up to 100 x 160 pixels -> 5-level grey packed image\n";
constexpr const char parameter_error_text[] = "Parameter Error.\n";
constexpr const char usage_text[] = "Usage : QVKCONV [in-file] ([out-file])\n";
constexpr const char names_format[] = "In-File  : %s\nOut-File : %s\n";
constexpr const char not_found_format[] = "%s not Found\n";
constexpr const char same_file_text[] = "In-File and Out-File are the same file.\n";
constexpr const char work_same_file_format[] = "Work File %s is the same file as In-File or Out-File.\n";
// "is already exist." is the program's text since its first version, kept
// as users and their scripts know it: not a typo to fix.
constexpr const char overwrite_format[] = "\n%s is already exist.\nOverwrite? (y/n)";
constexpr const char abort_text[] = "Abort.\n";
constexpr const char out_not_created_text[] = "Out-File Cannot Create.\n";
constexpr const char converting_text[] = "Converting.... ";
constexpr const char compressing_text[] = "Completed.\nCompressing... ";
constexpr const char completed_text[] = "Completed.\n";
constexpr const char process_time_format[] = "\nProcess Time : %lds\n";
constexpr const char work_saved_text[] = "QVR File Saved.\n";

// A status's message; it may hold one "%s", the first argument.
struct StatusMessage {
    const char* format;
    ConverterExit exit_code;
};

// The header check's refusals (not ok).
[[nodiscard]] StatusMessage header_message(Status status);
// Conversion statuses other than success (which prints its run time).
[[nodiscard]] StatusMessage conversion_message(ConversionStatus status);

}  // namespace qvk::driver
