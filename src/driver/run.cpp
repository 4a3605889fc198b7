// SPDX-License-Identifier: MIT
#include "driver/run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <memory>
#include <utility>

#include "driver/arguments.h"
#include "qvk/qvk.hpp"

namespace qvk::driver {
namespace {

using os::Access;
using os::File;
using os::FileIdentity;
using os::same_file;

// What the header check and the band loop get of the in-file.
struct PictureBytes {
    HeaderResult parsed;
    std::span<const std::uint8_t> palette;  // as much of the palette as the file holds
    std::span<const std::uint8_t> pixels;   // and of the pixel rows
    bool failed = false;                    // a read error
};

// A file that cannot seek is read in blocks of this size: a pipe's whole
// buffer (Linux), so that each read can empty it.
constexpr std::size_t stream_block_size = std::size_t{64} << 10;

// Where the in-file's header, palette and pixel rows are read to.
struct PictureBuffers {
    std::array<std::uint8_t, bitmap_header_size> header;
    std::array<std::uint8_t, max_palette_bytes> palette;
    std::array<std::uint8_t, max_pixel_bytes> pixels;
};

// The bytes of the in-file from offset on that the picture needs.
struct Piece {
    std::uint64_t offset;
    std::span<std::uint8_t> into;
    std::size_t got = 0;

    // Takes what falls within it of bytes, which stand at offset at of the
    // file: a file that cannot seek hands its bytes over front to back.
    void take(std::span<const std::uint8_t> bytes, std::uint64_t at)
    {
        const std::uint64_t from = std::max(at, offset);
        const std::uint64_t to = std::min(at + bytes.size(), offset + into.size());
        if (from >= to) return;
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from - at), bytes.begin() + static_cast<std::ptrdiff_t>(to - at),
                  into.begin() + static_cast<std::ptrdiff_t>(from - offset));
        got = static_cast<std::size_t>(to - offset);
    }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return into.first(got); }
};

// Reads the in-file's header, then its palette and its pixel rows where the
// header puts them, each once: a regular file at their offsets, a file that
// cannot seek (a pipe, a FIFO, a device) front to back as far as the
// further of the two ends, the bytes outside both let go.
PictureBytes read_picture(const File& in, const FileIdentity& identity, PictureBuffers& buffers)
{
    PictureBytes result;
    const os::ReadResult header = os::read_some(in.handle(), buffers.header);
    result.failed = header.failed;
    // The header decides on what arrived: a folder, which fails at its
    // first read, is no bitmap.
    const std::span<const std::uint8_t> header_bytes = std::span(buffers.header).first(header.size);
    result.parsed = parse_bitmap_header(header_bytes);
    if (result.parsed.status != Status::ok) return result;
    const BitmapHeader& h = result.parsed.header;
    Piece palette{h.palette_offset, std::span(buffers.palette).first(h.palette_bytes())};
    Piece pixels{h.pixel_offset, std::span(buffers.pixels).first(h.pixel_bytes())};
    if (identity.is_regular) {
        for (Piece* piece : {&palette, &pixels}) {
            const os::ReadResult read = os::read_at(in.handle(), piece->offset, piece->into);
            piece->got = read.size;
            result.failed = result.failed || read.failed;
        }
    } else {
        const std::uint64_t end = std::max(palette.offset + palette.into.size(), pixels.offset + pixels.into.size());
        const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(stream_block_size);
        std::uint64_t at = 0;
        std::span<const std::uint8_t> bytes = header_bytes;
        bool ended = header.size < buffers.header.size();
        for (;;) {
            palette.take(bytes, at);
            pixels.take(bytes, at);
            at += bytes.size();
            if (ended || result.failed || at >= end) break;
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(stream_block_size, end - at));
            const os::ReadResult read = os::read_some(in.handle(), {block.get(), want});
            bytes = {block.get(), read.size};
            ended = read.size < want;
            result.failed = result.failed || read.failed;
        }
    }
    result.palette = palette.bytes();
    result.pixels = pixels.bytes();
    return result;
}

enum class NameCheck : std::uint8_t {
    distinct,       // the run may go on
    out_is_in,      // the out-file is the bitmap
    work_is_other,  // the work file is the bitmap or the out-file
};

struct NameCheckResult {
    NameCheck verdict = NameCheck::distinct;
    bool out_exists = false;  // before this run: the overwrite question is asked
    FileIdentity out_file;
};

// The same-file and link policy. Writing the out-file or the work file must
// never destroy the bitmap, nor the work file the out-file: not through
// another spelling of a name, a link, or a link that leads to a file not made
// yet. An out-file that does not exist is created at once (into out), so that
// the work name's stat then finds it under any spelling; the bitmap is open,
// so its stat finds it too. An existing out-file (as stat sees it: also one
// that cannot be read, or a FIFO) is left for the question. An out-file name
// that stat cannot follow (a link to a file not made yet) is compared by the
// place it leads to. A refused run leaves nothing behind: an out-file it
// created goes again.
NameCheckResult check_names(const Arguments& names, const FileIdentity& in_file, File& out)
{
    if (!os::same_name(names.out_name, names.in_name)) {
        out = os::open_file(names.out_name, Access::create_new);
    }
    const bool out_is_new = out.is_open();
    const FileIdentity out_file = os::identity_of(names.out_name);
    const FileIdentity work_file = os::identity_of(names.work_name);
    if (os::same_name(names.out_name, names.in_name) || same_file(out_file, in_file)) {
        return {NameCheck::out_is_in, out_file.exists, out_file};
    }
    const bool out_leads_to_work = !out_file.exists && !work_file.exists && !out_is_new && [&] {
        const std::string place = os::resolved_path(names.out_name);
        return !place.empty() && os::same_name(place, os::resolved_path(names.work_name));
    }();
    if (os::same_name(names.work_name, names.in_name) || os::same_name(names.work_name, names.out_name) ||
        same_file(work_file, in_file) || same_file(work_file, out_file) || out_leads_to_work) {
        if (out_is_new) {
            (void)out.close();
            os::remove_file(names.out_name);
        }
        return {NameCheck::work_is_other, out_file.exists, out_file};
    }
    return {NameCheck::distinct, out_file.exists && !out_is_new, out_file};
}

// Opens the out-file for writing (unless check_names created it) and takes
// the in-file's shared lock. Two runs that use each other's files, or any
// number of runs over a set of files, take their locks in one order (by
// device and inode), so that they wait for each other, never both at once,
// and each reads its bitmap whole, as it stands once it holds the lock: they
// end as they would one after the other. An out-file created just now is
// locked already; when the in-file's lock is not to be had at once, it goes
// again and both are taken in order.
File open_out_file_and_lock(const Arguments& names, const NameCheckResult& check, const File& in,
                            const FileIdentity& in_file, File out)
{
    const auto key = [](const FileIdentity& file) { return std::pair(file.device, file.inode); };
    bool in_first = !check.out_file.exists || key(in_file) < key(check.out_file);
    if (out.is_open()) {
        if (os::lock_shared(in, false)) return out;
        // Made anew once the in-file's lock is held: no run knows it yet.
        (void)out.close();
        os::remove_file(names.out_name);
        in_first = true;
    }
    if (in_first) (void)os::lock_shared(in, true);
    out = os::open_file(names.out_name, Access::create);
    if (!in_first) (void)os::lock_shared(in, true);
    return out;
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

// The header check, the band image, the work-file round trip and the
// packing; returns the exit code after printing the outcome.
ConverterExit convert(RunState& state, const Arguments& names, const File& in, const FileIdentity& in_file, File& out, File& work,
            std::time_t start_time)
{
    // Every byte of it that is used is read first.
    PictureBuffers buffers;
    const PictureBytes picture = read_picture(in, in_file, buffers);
    if (picture.parsed.status != Status::ok) {
        state.console.print(header_message(picture.parsed.status).format, {names.in_name});
        return header_message(picture.parsed.status).exit_code;
    }
    ConversionStatus status = ConversionStatus::in_read_error;
    if (!picture.failed) {
        const BandImageBuffer image = bitmap_band_image(picture.parsed.header, picture.palette, picture.pixels);
        status = convert_through_work_file(state, names.work_name, image.view(), out, work);
    }
    if (status == ConversionStatus::success) status = close_out_file(out);
    if (status != ConversionStatus::success) {
        state.console.print(conversion_message(status).format, {names.in_name});
        return conversion_message(status).exit_code;
    }
    state.console.print(completed_text);
    const std::time_t end_time = std::time(nullptr);
    std::array<char, 24> digits;
    state.console.print(process_time_format, {seconds_text(static_cast<long>(end_time - start_time), digits)});
    return ConverterExit::success;
}

ConverterExit run(RunState& state, std::span<const std::string_view> args)
{
    const std::time_t start_time = std::time(nullptr);
    Console& console = state.console;
    console.print(banner_text);
    console.print(banner_second_line);
    console.print("\n");

    const Arguments names = parse_arguments(args);
    if (names.request == Request::usage_error) console.print(parameter_error_text);
    if (names.request != Request::convert) {
        console.print(usage_text);
        return ConverterExit::usage;
    }
    console.print(names_format, {names.in_name, names.out_name});

    File in = state.open_in_file(names.in_name, Access::read);
    if (!in.is_open()) {
        console.print(not_found_format, {names.in_name});
        return ConverterExit::not_done;
    }
    const FileIdentity in_file = os::identity_of(in);
    File out;
    const NameCheckResult check = check_names(names, in_file, out);
    if (check.verdict == NameCheck::out_is_in) {
        console.print(same_file_text);
        return ConverterExit::failed;
    }
    if (check.verdict == NameCheck::work_is_other) {
        console.print(work_same_file_format, {names.work_name});
        return ConverterExit::failed;
    }
    if (check.out_exists && !overwrite_confirmed(console, names.out_name)) {
        console.print(abort_text);
        return ConverterExit::not_done;
    }
    out = open_out_file_and_lock(names, check, in, in_file, std::move(out));
    if (!out.is_open()) {
        console.print(out_not_created_text);
        return ConverterExit::failed;
    }

    File work;
    const ConverterExit exit_code = convert(state, names, in, in_file, out, work, start_time);

    // A failed close after a failure changes neither the output nor the
    // exit code; the out-file of a successful run is closed and checked.
    (void)out.close();
    (void)in.close();
    if (names.keep_work) {
        console.print(work_saved_text);
    } else {
        // The work file of this or an earlier run; a folder of that name is
        // never the work file, and remove_file leaves folders alone. It goes
        // while this run still holds it, so that no other run waiting for it
        // writes into a file that has lost its name.
        os::remove_file(names.work_name);
    }
    (void)work.close();
    return exit_code;
}

}  // namespace

ConversionStatus convert_through_work_file(RunState& state, const std::string& work_name,
                                           std::span<const std::uint8_t> band_image, const File& out)
{
    File work;
    return convert_through_work_file(state, work_name, band_image, out, work);
}

ConversionStatus convert_through_work_file(RunState& state, const std::string& work_name,
                                           std::span<const std::uint8_t> band_image, const File& out, File& work)
{
    constexpr std::array<std::uint8_t, packed_header_size> packed_header = {
        packed_magic[0], packed_magic[1], packed_magic[2], packed_format_version};

    work = state.open_work_file(work_name, Access::replace);
    if (!work.is_open()) return ConversionStatus::work_not_created;
    state.console.print(converting_text);
    if (!os::write_all(work.handle(), band_image)) {
        // The out-file stays empty when the band image did not reach the disk.
        (void)work.close();
        return ConversionStatus::work_write_error;
    }

    // Reopened while the written one is still open: its lock keeps other
    // runs from the file until this run is done with it.
    File reopened = state.open_work_file(work_name, Access::read);
    if (!reopened.is_open()) {
        // What a reader of the out-file finds: a packed image that the
        // packer never began.
        (void)os::write_all(out.handle(), packed_header);
        return ConversionStatus::work_not_reopened;
    }
    state.console.print(compressing_text);
    // The work file holds the bytes just written: as many are read back. It
    // is this run's own file (no link is followed) and locked, so nothing
    // is appended behind them.
    // One buffer for the bytes read back and, behind them, the packed image.
    const std::size_t packed_room = packed_bound(band_image.size());
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(band_image.size() + packed_room);
    const std::span<std::uint8_t> work_bytes(buffer.get(), band_image.size());
    const std::span<std::uint8_t> packed(buffer.get() + band_image.size(), packed_room);
    const os::ReadResult back = os::read_some(reopened.handle(), work_bytes);
    (void)reopened.close();
    if (back.failed || back.size != band_image.size() ||
        !std::equal(band_image.begin(), band_image.end(), work_bytes.begin())) {
        (void)os::write_all(out.handle(), packed_header);
        return ConversionStatus::work_read_error;
    }
    // The written file stays open, and locked, for the caller: the bytes
    // read back equal, which says more than its close could.
    std::size_t packed_size = 0;
    // packed_bound is room enough for any band image.
    if (pack(work_bytes, packed, packed_size) != Status::ok ||
        !os::write_all(out.handle(), packed.first(packed_size))) {
        return ConversionStatus::out_write_error;
    }
    return ConversionStatus::success;
}

ConversionStatus close_out_file(File& out)
{
    return out.close() ? ConversionStatus::success : ConversionStatus::out_write_error;
}

int run_converter(RunState& state, std::span<const std::string_view> args)
{
    const ConverterExit exit_code = run(state, args);
    state.console.flush();
    return static_cast<int>(exit_code);
}

}  // namespace qvk::driver
