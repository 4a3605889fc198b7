#include "driver/run.h"

#include <cstdio>
#include <ctime>

#include <sys/stat.h>

#include "bitmap/bitmap_header.h"
#include "bitmap/convert.h"
#include "driver/arguments.h"
#include "driver/messages.h"

namespace qvk {
namespace {

// Which file a name stands for, so that other spellings and links of one
// file count as that file.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool is_folder = false;
};

FileIdentity identity_of(const struct stat& info)
{
    return {.exists = true, .device = info.st_dev, .inode = info.st_ino, .is_folder = S_ISDIR(info.st_mode)};
}

FileIdentity identity_of(const std::string& name)
{
    struct stat info;
    return ::stat(name.c_str(), &info) == 0 ? identity_of(info) : FileIdentity{};
}

FileIdentity identity_of(const ByteStream& stream)
{
    struct stat info;
    return ::fstat(fileno(stream.file()), &info) == 0 ? identity_of(info) : FileIdentity{};
}

bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// The work file of this or an earlier run; a folder of that name is never
// the work file, so it is left alone.
void remove_work_file(const std::string& name)
{
    if (!identity_of(name).is_folder) std::remove(name.c_str());
}

bool file_exists_for_reading(const std::string& name)
{
    ByteStream probe;
    return probe.open(name.c_str(), "rb");
}

// Asks before an existing out-file is overwritten; true for an answer that
// begins with Y or y. Only the first character is read.
bool overwrite_confirmed(RunState& state)
{
    std::fprintf(state.console_out, overwrite_format, state.out_name.c_str());
    std::fflush(state.console_out);
    const int answer = std::fgetc(state.console_in);
    return answer == 'Y' || answer == 'y';
}

// Header check and conversion; returns the exit code after printing the outcome.
int convert_and_report(RunState& state, std::time_t start_time)
{
    const HeaderStatus header = check_bitmap_header(state);
    if (header != HeaderStatus::accepted) {
        std::fprintf(state.console_out, header_message(header).format, state.in_name.c_str());
        return header_message(header).exit_code;
    }
    const ConversionStatus conversion = convert_bitmap(state);
    if (conversion != ConversionStatus::success) {
        std::fprintf(state.console_out, conversion_message(conversion).format, state.in_name.c_str());
        return conversion_message(conversion).exit_code;
    }
    std::fprintf(state.console_out, completed_text);
    const std::time_t end_time = std::time(nullptr);
    std::fprintf(state.console_out, process_time_format, static_cast<long>(end_time - start_time));
    return exit_success;
}

}  // namespace

int run_converter(RunState& state, std::span<const std::string_view> args)
{
    const std::time_t start_time = std::time(nullptr);
    std::fprintf(state.console_out, "%s%s\n", banner_text, banner_second_line);

    const Arguments arguments = parse_arguments(args);
    if (arguments.request == Request::usage_error) std::fprintf(state.console_out, parameter_error_text);
    if (arguments.request != Request::convert) {
        std::fprintf(state.console_out, usage_text);
        return exit_usage;
    }
    state.in_name = arguments.in_name;
    state.out_name = arguments.out_name;
    state.work_name = arguments.work_name;
    std::fprintf(state.console_out, names_format, state.in_name.c_str(), state.out_name.c_str());

    if (!state.in.open(state.in_name.c_str(), "rb")) {
        std::fprintf(state.console_out, not_found_format, state.in_name.c_str());
        return exit_not_done;
    }
    // Writing the out-file or the work file must never destroy the bitmap,
    // nor the work file the out-file.
    const FileIdentity in_file = identity_of(state.in);
    const FileIdentity out_file = identity_of(state.out_name);
    const FileIdentity work_file = identity_of(state.work_name);
    if (state.out_name == state.in_name || same_file(out_file, in_file)) {
        std::fprintf(state.console_out, same_file_text);
        state.in.close();
        return exit_failed;
    }
    if (state.work_name == state.in_name || state.work_name == state.out_name || same_file(work_file, in_file) ||
        same_file(work_file, out_file)) {
        std::fprintf(state.console_out, work_same_file_format, state.work_name.c_str());
        state.in.close();
        return exit_failed;
    }
    if (file_exists_for_reading(state.out_name) && !overwrite_confirmed(state)) {
        std::fprintf(state.console_out, abort_text);
        state.in.close();
        return exit_not_done;
    }
    if (!state.out.open(state.out_name.c_str(), "wb")) {
        std::fprintf(state.console_out, out_not_created_text);
        return exit_failed;
    }

    const int exit_code = convert_and_report(state, start_time);

    state.out.close();
    state.in.close();
    state.work.close();
    if (arguments.keep_work) {
        std::fprintf(state.console_out, work_saved_text);
    } else {
        remove_work_file(state.work_name);
    }
    return exit_code;
}

}  // namespace qvk
