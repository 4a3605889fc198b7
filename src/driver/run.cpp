// SPDX-License-Identifier: MIT
#include "driver/run.h"

#include <algorithm>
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

// Bytes between the pieces of a file read front to back are read and let go
// in blocks of this size.
constexpr std::size_t skip_block_size = 16 * 1024;

// A piece of the in-file: length bytes from offset on, read into buffer, or
// left where the first read put them.
struct Piece {
    std::uint64_t offset = 0;
    std::size_t length = 0;  // at most buffer's size
    std::span<std::uint8_t> buffer;
    std::size_t size = 0;  // bytes of it the file holds
    const std::uint8_t* in_start = nullptr;  // the bytes, when the first read holds all of them

    [[nodiscard]] std::span<const std::uint8_t> bytes() const
    {
        return in_start != nullptr ? std::span(in_start, size) : std::span<const std::uint8_t>(buffer.first(size));
    }
};

struct BitmapBytes {
    std::array<std::uint8_t, first_read_size> start;
    std::array<std::uint8_t, max_palette_bytes> palette;
    std::array<std::uint8_t, max_pixel_bytes> pixels;
    std::size_t start_size = 0;
    bool whole_file = false;  // start holds the file to its end
    bool failed = false;      // a read error

    // Takes what start holds of piece: in place when that is all the file
    // has of it (the usual case, and no copy), else copied to the front of
    // its buffer for the rest to follow. False when more is needed.
    bool from_start(Piece& piece) const
    {
        if (piece.offset < start_size) {
            const auto at = static_cast<std::size_t>(piece.offset);
            piece.size = std::min(piece.length, start_size - at);
            if (piece.size == piece.length || whole_file) {
                piece.in_start = start.data() + at;
                return true;
            }
            std::copy_n(start.begin() + static_cast<std::ptrdiff_t>(at), piece.size, piece.buffer.begin());
        }
        return piece.size == piece.length || whole_file;
    }

    // A file that can seek: what start lacks comes with one positioned read.
    void read_at(const File& file, Piece& piece)
    {
        if (from_start(piece)) return;
        const platform::ReadResult more = platform::read_at(file.handle(), piece.offset + piece.size,
                                                            piece.buffer.subspan(piece.size, piece.length - piece.size));
        piece.size += more.size;
        failed = failed || more.failed;
    }

    // A pipe, a FIFO or a device: the pieces, in the order of their offsets,
    // come from start, from the piece before (they may overlap), or from
    // reading on, letting go of the bytes before each piece.
    void read_forward(const File& file, Piece& first, Piece& second)
    {
        Piece* pieces[2] = {&first, &second};
        if (second.offset < first.offset) std::swap(pieces[0], pieces[1]);
        std::uint64_t position = start_size;  // bytes taken from the file so far
        bool at_end = whole_file;
        const Piece* before = nullptr;
        for (Piece* piece : pieces) {
            if (piece->length == 0) continue;
            (void)from_start(*piece);
            const std::uint64_t next = piece->offset + piece->size;
            if (piece->size < piece->length && piece->in_start == nullptr && before != nullptr && next < position &&
                next >= before->offset && next - before->offset < before->size) {
                const auto at = static_cast<std::size_t>(next - before->offset);
                const std::size_t count = std::min(piece->length - piece->size, before->size - at);
                std::copy_n(before->bytes().begin() + static_cast<std::ptrdiff_t>(at), count,
                            piece->buffer.begin() + static_cast<std::ptrdiff_t>(piece->size));
                piece->size += count;
            }
            before = piece;
            if (piece->size == piece->length || at_end || failed) continue;
            std::uint64_t wanted_at = piece->offset + piece->size;
            std::array<std::uint8_t, skip_block_size> skipped;
            while (position < wanted_at && !at_end && !failed) {
                const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(skipped.size(), wanted_at - position));
                const platform::ReadResult got = platform::read_some(file.handle(), std::span(skipped).first(block));
                position += got.size;
                at_end = got.size < block;
                failed = failed || got.failed;
            }
            if (position != wanted_at) continue;  // the file ended, or failed, before the piece
            const platform::ReadResult got =
                platform::read_some(file.handle(), piece->buffer.subspan(piece->size, piece->length - piece->size));
            position += got.size;
            at_end = piece->size + got.size < piece->length;
            failed = failed || got.failed;
            piece->size += got.size;
        }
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
                       File& out, File& work, std::time_t start_time)
{
    BitmapBytes bytes;
    // A regular file's size says how much there is, so no read finds the end.
    const std::size_t wanted = in_file.is_regular && in_file.size < first_read_size
                                   ? static_cast<std::size_t>(in_file.size)
                                   : first_read_size;
    const platform::ReadResult first = platform::read_some(in.handle(), std::span(bytes.start).first(wanted));
    bytes.start_size = first.size;
    bytes.whole_file = bytes.start_size < first_read_size;
    bytes.failed = first.failed;

    // The header decides on what arrived: a folder, which fails at its first
    // read, is no bitmap.
    const HeaderResult parsed = parse_bitmap_header(std::span(bytes.start).first(bytes.start_size));
    if (parsed.status != HeaderStatus::accepted) {
        state.console.print(header_message(parsed.status).format, {names.in_name});
        return header_message(parsed.status).exit_code;
    }
    const BitmapHeader& header = parsed.header;
    Piece palette{.offset = header.palette_offset, .length = header.palette_bytes(), .buffer = bytes.palette};
    Piece pixels{.offset = header.pixel_offset, .length = header.pixel_bytes(), .buffer = bytes.pixels};
    if (in_file.is_regular) {
        bytes.read_at(in, palette);
        bytes.read_at(in, pixels);
    } else {
        bytes.read_forward(in, palette, pixels);
    }
    ConversionStatus status = ConversionStatus::in_read_error;
    if (!bytes.failed) {
        const BandImageBuffer image = bitmap_band_image(header, palette.bytes(), pixels.bytes());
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

    File in = state.open_in_file(arguments.in_name, Access::read);
    if (!in.is_open()) {
        console.print(not_found_format, {arguments.in_name});
        return exit_not_done;
    }
    // Writing the out-file or the work file must never destroy the bitmap,
    // nor the work file the out-file: not through another spelling of a
    // name, a link, or a link that leads to a file not made yet. An existing
    // out-file (as stat sees it: also one that cannot be read, or a FIFO)
    // gets the question; one that did not exist is created at once, so that
    // the work name's stat then finds it under any spelling. The bitmap is
    // open, so its stat finds it too.
    const FileIdentity in_file = platform::identity_of(in);
    File out;
    if (!platform::same_name(arguments.out_name, arguments.in_name)) {
        out = platform::open_file(arguments.out_name, Access::create_new);
    }
    const bool out_is_new = out.is_open();
    const FileIdentity out_file = platform::identity_of(arguments.out_name);
    const FileIdentity work_file = platform::identity_of(arguments.work_name);
    if (platform::same_name(arguments.out_name, arguments.in_name) || same_file(out_file, in_file)) {
        console.print(same_file_text);
        return exit_failed;
    }
    // An out-file name that stat cannot follow (a link to a file not made
    // yet) is compared by the place it leads to.
    const bool out_leads_to_work =
        !out_file.exists && !work_file.exists && !out_is_new &&
        [&] {
            const std::string place = platform::resolved_path(arguments.out_name);
            return !place.empty() && platform::same_name(place, platform::resolved_path(arguments.work_name));
        }();
    if (platform::same_name(arguments.work_name, arguments.in_name) ||
        platform::same_name(arguments.work_name, arguments.out_name) ||
        same_file(work_file, in_file) || same_file(work_file, out_file) || out_leads_to_work) {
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

    File work;
    const int exit_code = convert_and_report(state, arguments, in, in_file, out, work, start_time);

    // A failed close after a failure changes neither the output nor the
    // exit code; the out-file of a successful run is closed and checked.
    (void)out.close();
    (void)in.close();
    if (arguments.keep_work) {
        console.print(work_saved_text);
    } else {
        // The work file of this or an earlier run; a folder of that name is
        // never the work file, and remove_file leaves folders alone. It goes
        // while this run still holds it, so that no other run waiting for it
        // writes into a file that has lost its name.
        platform::remove_file(arguments.work_name);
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
    if (!platform::write_all(work.handle(), band_image)) {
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
        (void)platform::write_all(out.handle(), packed_header);
        return ConversionStatus::work_not_reopened;
    }
    state.console.print(compressing_text);
    // The work file holds the bytes just written: as many are read back. It
    // is this run's own file (no link is followed) and locked, so nothing
    // is appended behind them.
    std::array<std::uint8_t, max_band_image_size> work_bytes;
    const platform::ReadResult back =
        platform::read_some(reopened.handle(), std::span(work_bytes).first(band_image.size()));
    (void)reopened.close();
    if (back.failed || back.size != band_image.size() ||
        !std::equal(band_image.begin(), band_image.end(), work_bytes.begin())) {
        (void)platform::write_all(out.handle(), packed_header);
        return ConversionStatus::work_read_error;
    }
    // The written file stays open, and locked, for the caller: the bytes
    // read back equal, which says more than its close could.

    std::array<std::uint8_t, packed_bound(max_band_image_size)> packed;
    std::size_t packed_size = 0;
    // packed_bound is room enough for any band image.
    if (pack(std::span(work_bytes).first(back.size), packed, packed_size) != Status::ok) {
        return ConversionStatus::out_write_error;
    }
    if (!platform::write_all(out.handle(), std::span(packed).first(packed_size))) {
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
    const int exit_code = run(state, args);
    state.console.flush();
    return exit_code;
}

}  // namespace qvk
