// SPDX-License-Identifier: MIT
// A picture file (PNG, JPEG, GIF, BMP) to its Conversion, as qvkprep converts
// it: qvkconv's own path for a classic palette bitmap, else the decoders, the
// tiles or an animation's frames, and the pipeline. Pure: bytes, or a reader
// of them, in; a Conversion out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "decode/decode.h"

namespace qvk::convert {

// Converts a whole file held in memory; refused when larger than
// decode::max_input_bytes. Never fails for a picture that decodes and that the
// options allow (and, with tiles, that holds a whole tile).
Conversion convert_file(std::span<const std::uint8_t> file, const prep::Options& options, TileSize tile = {},
                        FrameRange frames = {});

// The same for a file read through read (decode_stream): a PNG is read as it
// is decoded, and resampled from its rows as they come. A read error is
// thrown on from read.
Conversion convert_stream(const decode::ReadStep& read, std::optional<std::uint64_t> file_size,
                          const prep::Options& options, TileSize tile = {}, FrameRange frames = {});

// The pictures a file gives the pipeline: its picture, its whole tiles or
// its frames; the reason when it gives none.
Result<std::vector<prep::RgbaImage>> file_pictures(std::span<const std::uint8_t> file, const prep::Options& options, TileSize tile = {},
                                                   FrameRange frames = {});

// One decision for the pictures of several files (--shared-map), as an
// animation's frames share one: the kind over all their colours and, without
// dither, the level of every colour. The options that give it each file,
// or the pipeline's refusal (a strict map).
Result<prep::Options> shared_decision(std::span<const prep::RgbaImage> pictures, const prep::Options& options);

// A picture file held for a run of conversions with changing options (the
// web page's edits), each the bytes that convert_file gives for the file and
// those options, with every frame of an animation: decoded once, and again
// only where the decoding depends on the options (a JPEG's DCT scale, from
// decode_hint).
class HeldPicture {
public:
    HeldPicture() = default;
    // file decoded for options.
    HeldPicture(std::vector<std::uint8_t> file, const prep::Options& options);
    // A picture decoded elsewhere (a format only the browser reads), converted as it is.
    explicit HeldPicture(prep::RgbaImage picture);

    // The decoders read it, or qvkconv's bitmap check accepts it (for the
    // classic option: a cut-short bitmap is one).
    [[nodiscard]] bool readable() const { return decoded_.ok() || classic_bitmap_.has_value(); }
    // The format its first bytes show ("unknown" for none the decoders read).
    [[nodiscard]] const std::string& format() const { return format_; }
    // Why the decoders refused it; empty when they read it.
    [[nodiscard]] std::string reason() const { return decoded_ ? std::string() : decoded_.message(); }
    // The picture as last decoded, or an animation's frames; none when the
    // decoders do not read the file.
    [[nodiscard]] std::span<const prep::RgbaImage> pictures() const { return pictures_; }
    // The size as the file stores it, upright: the decoders', else the
    // classic bitmap's; 0 x 0 when neither reads it.
    [[nodiscard]] prep::Size stored_size() const;

    Conversion convert(const prep::Options& options, TileSize tile = {});

private:
    // The size the decoder keeps at least for these options: 0 x 0 for the stored size.
    [[nodiscard]] prep::Size kept_for(const prep::Options& options, TileSize tile) const;
    // The file decoded for options, every frame of it.
    Result<decode::Decoded> decode(const prep::Options& options, TileSize tile) const;
    void take(Result<decode::Decoded> decoded, const prep::Options& options, TileSize tile);

    std::vector<std::uint8_t> file_;  // empty for a picture decoded elsewhere
    std::string format_ = "unknown";
    Result<decode::Decoded> decoded_ = Failure{"no picture"};  // its pictures moved to pictures_
    std::vector<prep::RgbaImage> pictures_;
    prep::Size decoded_for_;  // kept_for the options it was decoded with
    // A JPEG's colours snapped to the clusters of flat art, once looked for.
    std::optional<std::optional<prep::RgbaImage>> flat_;
    std::optional<prep::Size> classic_bitmap_;  // qvkconv's bitmap check accepts it: its size
};

}  // namespace qvk::convert
