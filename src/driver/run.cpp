// SPDX-License-Identifier: MIT
#include "driver/run.h"

#include <array>
#include <charconv>
#include <ctime>

#include "driver/arguments.h"
#include "qvk/qvk.hpp"

namespace qvk {
namespace {

using platform::Access;
using platform::File;
using platform::FileIdentity;

// A bitmap of the largest picture, palette and pixel rows behind its
// headers, comes in one read; the pieces an odd header puts elsewhere come
// with one read each.
constexpr std::size_t first_read_size = bitmap_header_size + max_palette_bytes + max_pixel_bytes;

struct BitmapBytes {
    std::array<std::uint8_t, first_read_size> start;
    std::array<std::uint8_t, max_palette_bytes> palette;
    std::array<std::uint8_t, max_pixel_bytes> pixels;
    std::size_t start_size = 0;
    bool whole_file = false;  // start holds the file to its end

    // The file's bytes from offset on, at most length of them (length at
    // most buffer's size).
    std::span<const std::uint8_t> range(const File& file, std::uint64_t offset, std::size_t length,
                                        std::span<std::uint8_t> buffer) const
    {
        if (length == 0) return {};
        if (offset < start_size && (whole_file || length <= start_size - offset)) {
            const auto at = static_cast<std::size_t>(offset);
            return std::span<const std::uint8_t>(start).subspan(at, std::min(length, start_size - at));
        }
        if (whole_file) return {};
        return buffer.first(platform::read_at(file.handle(), offset, buffer.first(length)));
    }
};

bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// Asks before an existing out-file is overwritten; true for an answer that
// begins with Y or y. Only the first character is read.
bool overwrite_confirmed(Console& console, const std::string& out_name)
{
    console.print(overwrite_format, {out_name});
    const int answer = console.read_answer();
    return answer == 'Y' || answer == 'y';
}

std::string_view seconds_text(long seconds, std::array<char, 24>& digits)
{
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), seconds).ptr;
    return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

// Header check, conversion, work-file round trip and packing; returns the
// exit code after printing the outcome.
int convert_and_report(RunState& state, const Arguments& names, const File& in, const FileIdentity& in_file,
                       const File& out, std::time_t start_time)
{
    BitmapBytes bytes;
    // A regular file's size says how much there is, so no read finds the end.
    const std::size_t wanted = in_file.is_regular && in_file.size < first_read_size
                                   ? static_cast<std::size_t>(in_file.size)
                                   : first_read_size;
    bytes.start_size = platform::read_some(in.handle(), std::span(bytes.start).first(wanted));
    bytes.whole_file = bytes.start_size < first_read_size;

    const HeaderResult parsed = parse_bitmap_header(std::span(bytes.start).first(bytes.start_size));
    if (parsed.status != HeaderStatus::accepted) {
        state.console.print(header_message(parsed.status).format, {names.in_name});
        return header_message(parsed.status).exit_code;
    }
    const BitmapHeader& header = parsed.header;
    const BandImageBuffer image =
        bitmap_band_image(header, bytes.range(in, header.palette_offset, header.palette_bytes(), bytes.palette),
                          bytes.range(in, header.pixel_offset, header.pixel_bytes(), bytes.pixels));

    const ConversionStatus status = convert_through_work_file(state, names.work_name, image.view(), out);
    if (status != ConversionStatus::success) {
        state.console.print(conversion_message(status).format, {names.in_name});
        return conversion_message(status).exit_code;
    }
    state.console.print(completed_text);
    const std::time_t end_time = std::time(nullptr);
    std::array<char, 24> digits;
    state.console.print(process_time_format, {seconds_text(static_cast<long>(end_time - start_time), digits)});
    return exit_success;
}

int run(RunState& state, std::span<const std::string_view> args)
{
    const std::time_t start_time = std::time(nullptr);
    Console& console = state.console;
    console.print(banner_text);
    console.print(banner_second_line);
    console.print("\n");

    const Arguments arguments = parse_arguments(args);
    if (arguments.request == Request::usage_error) console.print(parameter_error_text);
    if (arguments.request != Request::convert) {
        console.print(usage_text);
        return exit_usage;
    }
    console.print(names_format, {arguments.in_name, arguments.out_name});

    File in = platform::open_file(arguments.in_name, Access::read);
    if (!in.is_open()) {
        console.print(not_found_format, {arguments.in_name});
        return exit_not_done;
    }
    // Writing the out-file or the work file must never destroy the bitmap,
    // nor the work file the out-file. An out-file that did not exist is
    // created at once, which also says it is none of the others and needs
    // no question; for one that exists, one stat answers both tests.
    const FileIdentity in_file = platform::identity_of(in);
    const FileIdentity work_file = platform::identity_of(arguments.work_name);
    File out;
    if (!platform::same_name(arguments.out_name, arguments.in_name)) {
        out = platform::open_file(arguments.out_name, Access::create_new);
    }
    const bool out_is_new = out.is_open();
    const FileIdentity out_file = out_is_new ? FileIdentity{} : platform::identity_of(arguments.out_name);
    if (platform::same_name(arguments.out_name, arguments.in_name) || same_file(out_file, in_file)) {
        console.print(same_file_text);
        return exit_failed;
    }
    if (platform::same_name(arguments.work_name, arguments.in_name) ||
        platform::same_name(arguments.work_name, arguments.out_name) ||
        same_file(work_file, in_file) || same_file(work_file, out_file)) {
        console.print(work_same_file_format, {arguments.work_name});
        if (out_is_new) {
            // Refused runs leave nothing behind.
            (void)out.close();
            platform::remove_file(arguments.out_name);
        }
        return exit_failed;
    }
    if (!out_is_new) {
        if (out_file.exists && !overwrite_confirmed(console, arguments.out_name)) {
            console.print(abort_text);
            return exit_not_done;
        }
        out = platform::open_file(arguments.out_name, Access::create);
    }
    if (!out.is_open()) {
        console.print(out_not_created_text);
        return exit_failed;
    }

    const int exit_code = convert_and_report(state, arguments, in, in_file, out, start_time);

    // A failed close changes neither the output nor the exit code.
    (void)out.close();
    (void)in.close();
    if (arguments.keep_work) {
        console.print(work_saved_text);
    } else {
        // The work file of this or an earlier run; a folder of that name is
        // never the work file, and remove_file leaves folders alone.
        platform::remove_file(arguments.work_name);
    }
    return exit_code;
}

}  // namespace

ConversionStatus convert_through_work_file(RunState& state, const std::string& work_name,
                                           std::span<const std::uint8_t> band_image, const File& out)
{
    constexpr std::array<std::uint8_t, packed_header_size> packed_header = {
        packed_magic[0], packed_magic[1], packed_magic[2], packed_format_version};

    File work = state.open_work_file(work_name, Access::create);
    if (!work.is_open()) return ConversionStatus::work_not_created;
    state.console.print(converting_text);
    const bool written = platform::write_all(work.handle(), band_image);
    // The out-file stays empty when the band image did not reach the disk.
    if (!work.close() || !written) return ConversionStatus::work_write_error;

    File reopened = state.open_work_file(work_name, Access::read);
    if (!reopened.is_open()) {
        // What a reader of the out-file finds: a packed image that the
        // packer never began.
        (void)platform::write_all(out.handle(), packed_header);
        return ConversionStatus::work_not_reopened;
    }
    state.console.print(compressing_text);
    // The work file holds the bytes just written; as many are read back.
    std::array<std::uint8_t, max_band_image_size> work_bytes;
    const std::size_t got = platform::read_some(reopened.handle(), std::span(work_bytes).first(band_image.size()));
    (void)reopened.close();

    std::array<std::uint8_t, packed_bound(max_band_image_size)> packed;
    std::size_t packed_size = 0;
    // packed_bound is room enough for any band image.
    if (pack(std::span(work_bytes).first(got), packed, packed_size) != Status::ok) {
        return ConversionStatus::out_write_error;
    }
    if (!platform::write_all(out.handle(), std::span(packed).first(packed_size))) {
        return ConversionStatus::out_write_error;
    }
    return ConversionStatus::success;
}

int run_converter(RunState& state, std::span<const std::string_view> args)
{
    const int exit_code = run(state, args);
    state.console.flush();
    return exit_code;
}

}  // namespace qvk
