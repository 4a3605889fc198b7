// SPDX-License-Identifier: MIT
#include "convert/picture_file.h"

#include <optional>
#include <utility>
#include <vector>

#include "prep/clusters.h"
#include "prep/streaming.h"
#include "qvk/qvk.hpp"

namespace qvk::convert {

using namespace qvk::prep;
using namespace qvk::decode;
using prep::Status;  // the pipeline's, not the format core's

namespace {

// qvkconv's own reading of a bitmap, for the classic option: a file that its
// header check accepts becomes the band image that qvkconv builds, byte for
// byte (cut-short files, top-down rows and larger information headers included).
struct ClassicBitmap {
    int width = 0;
    int height = 0;  // rows, whichever way they are stored
    std::vector<std::uint8_t> band_image;
};

// Nothing when file is no bitmap that qvkconv accepts.
std::optional<ClassicBitmap> classic_band_image(std::span<const std::uint8_t> file)
{
    const BitmapConversion conversion = bitmap_file_band_image(file);
    if (conversion.status != qvk::Status::ok) return std::nullopt;
    const std::span<const std::uint8_t> band = conversion.image.view();
    return ClassicBitmap{conversion.header.width, conversion.header.height, {band.begin(), band.end()}};
}

// qvkconv's bitmap path applies only where it leaves the picture as it is.
bool keeps_geometry(const Options& options, const ClassicBitmap& bitmap)
{
    const bool own_size =
        (options.width == 0 && options.height == 0) || (options.width == bitmap.width && options.height == bitmap.height);
    return options.rotate == 0 && !options.flip_h && !options.flip_v && own_size;
}

// The levels that a band image holds, cut to the picture's own height (the
// last band may hold padding rows).
LevelImage levels_of(const ClassicBitmap& bitmap)
{
    GreyPicture held;
    if (decode_band_image(bitmap.band_image, held) == qvk::Status::ok) {
        held.levels.resize(static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height));
    }
    return {bitmap.width, bitmap.height, std::move(held.levels)};
}

// A bitmap by qvkconv's own path: its band image as qvkconv builds it, packed.
Conversion classic_conversion(ClassicBitmap bitmap)
{
    Conversion conversion;
    conversion.classic_bitmap = true;
    conversion.in_width = bitmap.width;
    conversion.in_height = bitmap.height;
    conversion.image = levels_of(bitmap);
    conversion.picture_height = conversion.image.height;
    conversion.band_image = std::move(bitmap.band_image);
    conversion.packed = pack(conversion.band_image);
    conversion.ok = true;
    return conversion;
}

// The file's stored size, for the report, on a conversion of its picture.
Conversion stored_as(Conversion conversion, const Decoded& decoded)
{
    conversion.in_width = decoded.stored_width;
    conversion.in_height = decoded.stored_height;
    return conversion;
}

// Flat art saved as JPEG: its colours, which the format's noise made many,
// snapped back to the few clusters they form, and taken as art; any other
// picture as it is. Only where the kind is left to the colours.
bool may_be_flat(const std::string& format, const Options& options)
{
    return format == "JPEG" && options.kind == Kind::automatic && !options.classic;
}

Options as_art(Options options)
{
    options.kind = Kind::art;
    return options;
}

// A picture that the decoder scaled down (a JPEG's DCT scaling) is written
// at the size that the stored one fits the screen at: each side of the
// decode is rounded up to a whole pixel, which shifts its proportions
// enough to change the fitted size by one. The decode covers that size.
Options placed_as_stored(const Decoded& decoded, const RgbaImage& picture, const Options& options)
{
    const bool scaled = picture.width != decoded.stored_width || picture.height != decoded.stored_height;
    if (!scaled || options.width != 0) return options;
    const Size size = target_size(decoded.stored_width, decoded.stored_height, options);
    Options placed = options;
    placed.width = size.width;
    placed.height = size.height;
    placed.fit = Fit::stretch;
    return placed;
}

// A decoded file's pictures (its picture, or an animation's frames), its
// tiles or its frames, through the pipeline, first (a JPEG's snapped
// colours, or its picture) for the first. decoded gives the format, the
// stored size and the delays; its own pictures are not read.
Conversion convert_pictures(const Decoded& decoded, std::span<const RgbaImage> pictures, const RgbaImage& first,
                            const Options& given, TileSize tile, FrameRange frames)
{
    const Options options = placed_as_stored(decoded, first, given);
    if (tile.width > 0) return stored_as(convert_picture(first, options, tile), decoded);
    if (frames.first > 0 && decoded.format != "GIF") {
        Conversion conversion;
        conversion.reason = decoded.format + ": no frame " + std::to_string(frames.first) + " (its frames are 0 to 0)";
        return conversion;
    }
    if (pictures.size() > 1) {
        Conversion conversion = convert_frames(pictures, options);
        conversion.delays_ms = decoded.delays_ms;
        return stored_as(std::move(conversion), decoded);
    }
    return stored_as(convert_picture(first, options), decoded);
}

// The reason of a file that no decoder read, as a refused conversion.
Conversion undecoded(const std::string& reason)
{
    Conversion conversion;
    conversion.reason = reason;  // the format named in it, where known
    return conversion;
}

// A decoded file's picture and frames, in order, taken out of decoded.
std::vector<RgbaImage> pictures_of(Decoded& decoded)
{
    std::vector<RgbaImage> pictures;
    pictures.reserve(decoded.more_frames.size() + 1);
    pictures.push_back(std::move(decoded.image));
    for (RgbaImage& more : decoded.more_frames) pictures.push_back(std::move(more));
    decoded.image = {};
    decoded.more_frames.clear();
    return pictures;
}

// A decoded picture, its tiles or its frames, through the pipeline.
Conversion convert_decoded(qvk::Result<Decoded> result, const Options& given, TileSize tile, FrameRange frames)
{
    if (!result) return undecoded(result.message());
    Decoded& decoded = *result;
    std::vector<RgbaImage> pictures = pictures_of(decoded);
    Options options = given;
    if (may_be_flat(decoded.format, given)) {
        if (std::optional<RgbaImage> flat = detail::flat_colours(pictures.front())) {
            pictures.front() = std::move(*flat);
            options = as_art(given);
        }
    }
    return convert_pictures(decoded, pictures, pictures.front(), options, tile, frames);
}

// qvkconv's own path for a classic bitmap, where the options take it.
std::optional<Conversion> classic_path(std::span<const std::uint8_t> file, const Options& options)
{
    if (!options.classic) return std::nullopt;
    std::optional<ClassicBitmap> bitmap = classic_band_image(file);
    if (!bitmap || !keeps_geometry(options, *bitmap)) return std::nullopt;
    return classic_conversion(std::move(*bitmap));
}

// Tiles are cut from the picture as the file stores it (an animation's
// first frame); an animation is decoded frame by frame.
DecodeHint hint_for(const Options& options, TileSize tile, FrameRange frames)
{
    DecodeHint hint = tile.width > 0 ? DecodeHint{0, 0} : decode_hint(options);
    if (tile.width == 0) {
        hint.first_frame = frames.first;
        hint.last_frame = frames.last;
    }
    return hint;
}

// A picture whose rows the decoder gives one at a time is prepared as they
// come (prep::RowPreparer), never held whole: the same bytes as prepare
// gives. The drawing's rows that it keeps are reserved from the budget as a
// whole picture's would be, and given back once the picture is a photo.
class Fitting : public RowSink {
public:
    Fitting(const Options& options, MemoryBudget& budget) : options_(options), budget_(budget) {}
    bool begin(int width, int height) override
    {
        if (!RowPreparer::takes(width, height, options_)) return false;
        preparer_.emplace(width, height, options_);
        if (preparer_->drawing_bytes() > 0) drawing_reservation_ = budget_.reserve(preparer_->drawing_bytes());
        return true;
    }
    void row(int y, const std::uint8_t* rgba) override
    {
        preparer_->add_row(y, rgba);
        if (drawing_reservation_ && !preparer_->keeps_drawing()) drawing_reservation_.reset();
    }
    [[nodiscard]] prep::Result finish() { return preparer_->finish(); }

private:
    const Options& options_;
    MemoryBudget& budget_;
    std::optional<RowPreparer> preparer_;
    MemoryBudget::Reservation drawing_reservation_;
};

}  // namespace

Conversion convert_file(std::span<const std::uint8_t> file, const Options& options, TileSize tile, FrameRange frames)
{
    if (file.size() > max_input_bytes) {
        Conversion conversion;
        conversion.reason = too_large_reason();
        return conversion;
    }
    if (std::optional<Conversion> classic = classic_path(file, options)) return std::move(*classic);
    return convert_decoded(decode_image(file, hint_for(options, tile, frames)), options, tile, frames);
}

qvk::Result<std::vector<RgbaImage>> file_pictures(std::span<const std::uint8_t> file, const Options& options, TileSize tile,
                                             FrameRange frames)
{
    if (file.size() > max_input_bytes) return Failure{too_large_reason()};
    qvk::Result<Decoded> result = decode_image(file, hint_for(options, tile, frames));
    if (!result) return Failure{result.message()};
    Decoded& decoded = *result;
    std::vector<RgbaImage> pictures;
    // Its snapped colours decide the kind with the others' (art).
    if (may_be_flat(decoded.format, options)) {
        if (std::optional<RgbaImage> flat = detail::flat_colours(decoded.image)) decoded.image = std::move(*flat);
    }
    if (tile.width > 0) {
        if (std::string too_many = too_many_tiles_reason(decoded.image, tile, options); !too_many.empty()) return Failure{too_many};
        pictures = cut_tiles(decoded.image, tile.width, tile.height);
        if (pictures.empty()) return Failure{no_whole_tile_reason(tile)};
    } else {
        pictures.push_back(std::move(decoded.image));
        for (RgbaImage& more : decoded.more_frames) pictures.push_back(std::move(more));
    }
    return pictures;
}

qvk::Result<Options> shared_decision(std::span<const RgbaImage> pictures, const Options& options)
{
    const FramesResult decided = prepare_frames(pictures, options);
    if (decided.status != Status::ok) return Failure{refused_reason(decided.status, decided.unmapped)};
    Options decision = options;
    decision.kind = decided.kind_used;
    if (decided.dither_used == Dither::none && !options.classic) decision.map = decided.mapping;
    return decision;
}

Conversion convert_stream(const ReadStep& read, std::optional<std::uint64_t> file_size, const Options& options,
                          TileSize tile, FrameRange frames)
{
    // qvkconv's bitmap path needs the whole file.
    if (options.classic) {
        const qvk::Result<FileBytes> input = read_stream(read, file_size);
        if (!input) return undecoded(input.message());
        return convert_file(input->bytes(), options, tile, frames);
    }
    // Tiles, and a frame other than the first, need the whole picture.
    if (tile.width > 0 || frames.first > 0) {
        return convert_decoded(decode_stream(read, hint_for(options, tile, frames), file_size), options, tile, frames);
    }
    // An animation's decoder gives no rows: its frames come whole.
    DecodeHint hint = hint_for(options, tile, frames);
    Fitting fitting(options, hint.budget != nullptr ? *hint.budget : shared_memory_budget());
    hint.rows = &fitting;
    qvk::Result<Decoded> decoded = decode_stream(read, hint, file_size);
    if (!decoded || !decoded->streamed) return convert_decoded(std::move(decoded), options, tile, frames);
    return stored_as(converted(fitting.finish()), *decoded);
}

HeldPicture::HeldPicture(std::vector<std::uint8_t> file, const Options& options)
    : file_(std::move(file)), format_(format_of(file_))
{
    if (file_.size() > max_input_bytes) {
        decoded_ = Failure{too_large_reason()};
        file_.clear();
        return;
    }
    if (std::optional<ClassicBitmap> bitmap = classic_band_image(file_)) classic_bitmap_ = Size{bitmap->width, bitmap->height};
    take(decode(options, {}), options, {});
}

HeldPicture::HeldPicture(RgbaImage picture)
{
    Decoded decoded;
    decoded.format = "unknown";
    decoded.stored_width = picture.width;
    decoded.stored_height = picture.height;
    decoded_ = std::move(decoded);
    pictures_.push_back(std::move(picture));
}

Size HeldPicture::stored_size() const
{
    if (decoded_) return {decoded_->stored_width, decoded_->stored_height};
    return classic_bitmap_.value_or(Size{});
}

Size HeldPicture::kept_for(const Options& options, TileSize tile) const
{
    const DecodeHint hint = hint_for(options, tile, {});
    if (!hint.needed_size) return {};
    if (!decoded_) return {};
    return hint.needed_size(decoded_->stored_width, decoded_->stored_height);
}

qvk::Result<Decoded> HeldPicture::decode(const Options& options, TileSize tile) const
{
    DecodeHint hint = hint_for(options, tile, {});
    // Every frame, also for tiles (cut from the first): a change of the
    // tiles then asks for no decoding of its own.
    hint.last_frame = FrameRange{}.last;
    return decode_image(file_, hint);
}

void HeldPicture::take(qvk::Result<Decoded> decoded, const Options& options, TileSize tile)
{
    pictures_ = decoded ? pictures_of(*decoded) : std::vector<RgbaImage>{};
    decoded_ = std::move(decoded);
    decoded_for_ = kept_for(options, tile);
    flat_.reset();
}

Conversion HeldPicture::convert(const Options& options, TileSize tile)
{
    if (std::optional<Conversion> classic = classic_path(file_, options)) return std::move(*classic);
    if (!decoded_) return undecoded(decoded_.message());
    const Size kept = kept_for(options, tile);
    if (decoded_->format == "JPEG" && (kept.width != decoded_for_.width || kept.height != decoded_for_.height)) {
        qvk::Result<Decoded> again = decode(options, tile);
        if (!again) return undecoded(again.message());  // the picture held stays as it was
        take(std::move(again), options, tile);
    }
    if (may_be_flat(decoded_->format, options)) {
        if (!flat_) flat_ = detail::flat_colours(pictures_.front());
        if (*flat_) return convert_pictures(*decoded_, pictures_, **flat_, as_art(options), tile, {});
    }
    return convert_pictures(*decoded_, pictures_, pictures_.front(), options, tile, {});
}

}  // namespace qvk::convert
