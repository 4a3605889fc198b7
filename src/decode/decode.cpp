// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "decode/bmp_reader.h"
#include "decode/decoders.h"
#include "os/capped_read.h"
#include "prep/streaming.h"

namespace qvk::decode {
namespace {

// Names a file's format from its first bytes and runs the matching decoder, over a whole file in
// memory or over one read in steps. A stepped read of known, allowed size hands PNG and JPEG to
// their streaming decoders; other input is collected by read_stream and then decoded as a file in
// memory. Either way a decoded picture passes through finished, which fills in a stored size the
// decoder left at 0. Refusals travel back as a Failure, while an exception from the read step is
// not caught here.
template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> file, const std::array<std::uint8_t, N>& signature)
{
    return file.size() >= N && std::equal(signature.begin(), signature.end(), file.begin());
}

constexpr std::array<std::uint8_t, 8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<std::uint8_t, 3> jpeg_signature = {0xFF, 0xD8, 0xFF};  // SOI, then any marker
constexpr std::array<std::uint8_t, 6> gif87_signature = {'G', 'I', 'F', '8', '7', 'a'};
constexpr std::array<std::uint8_t, 6> gif89_signature = {'G', 'I', 'F', '8', '9', 'a'};
constexpr std::array<std::uint8_t, 2> bmp_signature = {'B', 'M'};
// The stepped readers test only the first signature_bytes, so a longer signature could never match
// there.
static_assert(png_signature.size() <= signature_bytes);

Result<Decoded> decode_by_signature(std::span<const std::uint8_t> file, const DecodeHint& hint)
{
    // Held as a std::string so that == compares the text; on two const char* it would compare
    // pointers.
    const std::string format = format_of(file);
    if (format == "PNG") return decode_png(file, hint);
    if (format == "JPEG") return decode_jpeg(file, hint);
    if (format == "GIF") return decode_gif(file, hint);
    if (format == "BMP") return decode_bmp(file, hint);
    return Failure{file.empty() ? "empty file" : "unknown format"};
}

}  // namespace

const char* format_of(std::span<const std::uint8_t> first_bytes)
{
    if (starts_with(first_bytes, png_signature)) return "PNG";
    if (starts_with(first_bytes, jpeg_signature)) return "JPEG";
    if (starts_with(first_bytes, gif87_signature) || starts_with(first_bytes, gif89_signature)) return "GIF";
    if (starts_with(first_bytes, bmp_signature)) return "BMP";
    return "unknown";
}

std::string too_large_reason()
{
    return "file too large (more than " + std::to_string(max_input_bytes) + " bytes, which a picture of " +
           std::to_string(max_picture_pixels >> 20) + " megapixels never needs)";
}

Result<Decoded> decode_bmp(std::span<const std::uint8_t> file, const DecodeHint& hint)
{
    return read_bmp(file, budget_of(hint), hint.max_pixels);
}

namespace {

// Only the JPEG decoder scales; the others decode at the stored size.
Result<Decoded> finished(Result<Decoded> decoded)
{
    // Zero means the decoder set no stored size. A JPEG stored 4000 wide and decoded at 1/8
    // arrives with 4000 already set, and its image width of 500 must not replace it.
    if (decoded && decoded->stored_width == 0) {
        decoded->stored_width = decoded->image.width;
        decoded->stored_height = decoded->image.height;
    }
    return decoded;
}

}  // namespace

DecodeHint decode_hint(const Options& options)
{
    DecodeHint hint;
    // The options are captured by value, so the hint stays usable after the caller's object is
    // gone.
    hint.needed_size = [options](int width, int height) { return prep::needed_size(width, height, options); };
    return hint;
}

Result<Decoded> decode_image(std::span<const std::uint8_t> file, const DecodeHint& hint)
{
    return finished(decode_by_signature(file, hint));
}

Result<FileBytes> read_stream(const ReadStep& read, std::optional<std::uint64_t> file_size)
{
    FileBytes file;
    file.resize(signature_bytes);
    // Cut to the count read, or a short file would carry trailing zeros as if they were data.
    file.resize(read(file.writable()));
    if (file.size() == 0) return Failure{"empty file"};
    // Every signature is whole in the first bytes, or the format is unknown.
    if (std::strcmp(format_of(file.bytes()), "unknown") == 0) return Failure{"unknown format"};
    if (file_size && *file_size > max_input_bytes) return Failure{too_large_reason()};
    os::read_capped(file, read, max_input_bytes, file_size);
    // Checked again on the bytes received: a pipe gives no size beforehand, and a file can grow
    // after its size was taken.
    if (file.size() > max_input_bytes) return Failure{too_large_reason()};
    return file;
}

Result<Decoded> decode_stream(const ReadStep& read, const DecodeHint& hint, std::optional<std::uint64_t> file_size)
{
    // A PNG or a JPEG of known size is read as it is decoded, never whole.
    // Other formats, and a PNG or a JPEG from a pipe (whose size, which
    // bounds what its header may claim, shows only at its end), are read
    // whole first.
    if (file_size && *file_size <= max_input_bytes) {
        std::array<std::uint8_t, signature_bytes> first{};
        const std::size_t got = read(first);
        const std::span<const std::uint8_t> start(first.data(), got);
        // The bytes in start are already consumed from read, so the decoder needs both, start
        // first.
        if (std::strcmp(format_of(start), "PNG") == 0) return finished(decode_png_stream(start, read, *file_size, hint));
        if (std::strcmp(format_of(start), "JPEG") == 0) return finished(decode_jpeg_stream(start, read, *file_size, hint));
        std::size_t given = 0;
        // Replays the consumed signature bytes, then continues with read. With got at 8, a request
        // for 5 copies 5; a following request for 20 copies the last 3 and reads 17 more.
        const ReadStep rest = [&](std::span<std::uint8_t> out) {
            if (given == got) return read(out);
            const std::size_t count = std::min(out.size(), got - given);
            std::memcpy(out.data(), first.data() + given, count);
            given += count;
            // Topped up within the same call, because a short count tells the caller that the file
            // has ended.
            return count + (count < out.size() ? read(out.subspan(count)) : 0);
        };
        const Result<FileBytes> input = read_stream(rest, file_size);
        if (!input) return Failure{input.message()};
        return decode_image(input->bytes(), hint);
    }
    // Reached with an unknown size or one over the limit; the latter is still tested for its
    // format first, so an unknown format is reported ahead of the size.
    const Result<FileBytes> input = read_stream(read, file_size);
    if (!input) return Failure{input.message()};
    return decode_image(input->bytes(), hint);
}

}  // namespace qvk::decode
