// SPDX-License-Identifier: MIT
// qvkprep's decoders: a file to 8-bit RGBA, within the limits of limits.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "decode/limits.h"
#include "decode/memory_budget.h"
#include "qvk/prep.hpp"

namespace qvk::decode {

// The pipeline's picture types, which the decoders fill.
using prep::Options;
using prep::RgbaImage;
using prep::Size;

// Where a decoder can give its picture a row at a time (a PNG that is not
// interlaced), a sink takes the rows instead of a whole image, so that the
// picture is never held whole.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The upright picture's size, before any row; false: the whole image instead.
    virtual bool begin(int width, int height) = 0;
    // Row y (0 first, in order) of 8-bit RGBA, width pixels.
    virtual void row(int y, const std::uint8_t* rgba) = 0;
};

struct DecodeHint {
    // The size the picture will be reduced to, when known (0 = unknown). A
    // JPEG much larger than it is scaled down in the decoder (DCT scaling),
    // never below it.
    int target_width = 0;
    int target_height = 0;
    // Where the decoded picture's memory is reserved; null: the shared budget.
    MemoryBudget* budget = nullptr;
    // A caller's own limit below max_picture_pixels (the fuzzers' memory
    // limit holds everything but the picture).
    std::size_t max_pixels = max_picture_pixels;
    // The frames of an animation to decode, counted from 0, both included
    // (only GIF has frames; the other formats hold frame 0 alone). A last
    // frame past the file's own stops at its end; a first frame past it is
    // an error.
    int first_frame = 0;
    int last_frame = 0;
    // Where set, the size that the upright picture must keep at least for
    // what is made of it, from its upright size: the target computed once the
    // picture's own size is known (a landscape photo on a portrait screen
    // needs less than the screen's height). It replaces target_width and
    // target_height.
    std::function<Size(int upright_width, int upright_height)> needed_size = {};
    // Where set, the rows go here when the decoder can give them one at a time.
    RowSink* rows = nullptr;
};

// A decoded picture. A decode that fails gives the reason instead (a
// Result's message), format first: "PNG: unsupported size 1 x 0", printed as
// "qvkprep: FILE: <reason>"; for data that is corrupt or cut short "damaged
// (PNG: IDAT: CRC error)"; "unknown format", "empty file" or "file too large
// (...)" when no decoder was tried.
struct Decoded {
    std::string format;  // "PNG", "JPEG", "GIF" or "BMP"
    RgbaImage image;     // EXIF orientation already applied; an animation's first frame asked for;
                         // empty when streamed
    // The frames after it, each on the whole screen with the ones before
    // it disposed of as the file says, and every frame's delay in ms (all
    // frames, image's first; empty for a still picture).
    std::vector<RgbaImage> more_frames;
    std::vector<int> delays_ms;
    bool streamed = false;  // the rows went to the hint's sink
    // The picture's size as the file stores it, turned upright: larger than
    // image when the decoder scaled it down (a JPEG photo).
    int stored_width = 0;
    int stored_height = 0;
    // The image's share of the memory budget, held as long as any copy.
    MemoryBudget::Reservation reservation;
};

// The size the decoder may scale a large picture down to for these options
// (prep::needed_size, in the picture's own orientation: rotation comes after
// decoding). qvkprep and the web page ask for the same, so that both decode a
// JPEG at the same scale.
[[nodiscard]] DecodeHint decode_hint(const Options& options);

// Picks the format by its signature, not by the file name.
Result<Decoded> decode_image(std::span<const std::uint8_t> file, const DecodeHint& hint);

// Reading a file for the decoders, for a reader that gets its bytes in steps
// (a file, a pipe): the first signature_bytes name the format, so that a
// file of no known format is refused before the rest is read, and no file
// is read past max_input_bytes.
// The format that the first bytes of a file show: "PNG", "JPEG", "GIF",
// "BMP", or "unknown" (also for fewer bytes than a signature needs).
[[nodiscard]] const char* format_of(std::span<const std::uint8_t> first_bytes);
// The reason given for a file larger than max_input_bytes.
[[nodiscard]] std::string too_large_reason();

// Fills the span from the start, returning how many bytes it got: fewer
// only at the end of the file. Throws on a read error (the caller reports it).
using ReadStep = std::function<std::size_t(std::span<std::uint8_t>)>;

// A file's bytes as they are read.
class FileBytes {
public:
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return storage_; }
    [[nodiscard]] std::span<std::uint8_t> writable() { return storage_; }
    [[nodiscard]] std::uint8_t* data() { return storage_.data(); }
    void resize(std::size_t size) { storage_.resize(size); }
    void reserve(std::size_t size) { storage_.reserve(size); }
    [[nodiscard]] std::size_t size() const { return storage_.size(); }

private:
    std::vector<std::uint8_t> storage_;
};

// A whole file read through read by the rules above, or, when refused, the
// reason as decode_image gives it: /dev/zero is an "unknown format" after
// its first bytes. A file_size, where the reader knows it (a regular file),
// refuses a file too large before its rest is read, and sizes the buffer
// once.
[[nodiscard]] Result<FileBytes> read_stream(const ReadStep& read, std::optional<std::uint64_t> file_size = {});

// read_stream, then decode_image.
Result<Decoded> decode_stream(const ReadStep& read, const DecodeHint& hint, std::optional<std::uint64_t> file_size = {});

}  // namespace qvk::decode
