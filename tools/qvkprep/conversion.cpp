// SPDX-License-Identifier: MIT
#include "conversion.h"

#include <cstdio>
#include <utility>

#include "classic.h"
#include "decode/decode.h"
#include "prep/levels.h"
#include "prep/resample.h"
#include "qvk/qvk.h"

namespace qvkprep {

using namespace qvk::prep;

namespace {

// qvkconv's bitmap path applies only where it leaves the picture as it is.
bool keeps_geometry(const Options& options, const ClassicBitmap& bitmap)
{
    // A width and height of 0 mean that no size was asked for. For a bitmap of 200 x 100, 0 x 0
    // and 200 x 100 both pass, but 200 x 0 fails both tests and the picture goes through the
    // general pipeline.
    const bool own_size =
        (options.width == 0 && options.height == 0) || (options.width == bitmap.width && options.height == bitmap.height);
    return options.rotate == 0 && !options.flip_h && !options.flip_v && own_size;
}

// The mask drops whatever lies above the 24 colour bits, so the text has exactly seven characters
// plus the terminator and fits the buffer: 0x1A2B gives "#001a2b".
std::string hex_colour(std::uint32_t rgb)
{
    char text[sizeof "#rrggbb"];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFFu));
    return text;
}

// Only an unmapped colour carries details worth adding (its value, its count and where it first
// occurs); other failures are told by the status text alone.
std::string pipeline_reason(const Result& result)
{
    if (result.status != Status::unmapped_colour) return status_text(result.status);
    const UnmappedColour& colour = result.unmapped;
    return "colour " + hex_colour(colour.rgb) + " (" + std::to_string(colour.count) + " pixels, the first at " +
           std::to_string(colour.x) + "," + std::to_string(colour.y) +
           ") is neither an exact grey nor given in --map";
}

// The band image and the packed image of levels, through the format core.
template <typename Holder>
bool encode_and_pack(Holder& conversion, std::string& reason)
{
    // Only the band image is made here; the packed bytes come from pack or encode_levels, which
    // the callers run after it. Holder may be a Conversion or a Frame, as both have image,
    // band_image and packed.
    const LevelImage& image = conversion.image;
    conversion.band_image.resize(qvk_band_image_size(image.width, image.height));
    std::size_t written = 0;
    int status = qvk_encode_band_image(image.levels.data(), image.width, image.height, conversion.band_image.data(),
                                       conversion.band_image.size(), &written);
    if (status != 0) {
        reason = qvk_error_text(status);
        return false;
    }
    // The buffer was sized before encoding, so it is cut to the bytes really written; pack takes
    // band_image.size() as its input length and output_bytes hands the vector out whole.
    conversion.band_image.resize(written);
    return true;
}

// Packs an existing band image, so band_image must be filled and trimmed first: by encode_and_pack
// for a frame, or straight from the file on the bitmap path.
template <typename Holder>
bool pack(Holder& conversion, std::string& reason)
{
    conversion.packed.resize(qvk_packed_bound(conversion.band_image.size()));
    std::size_t written = 0;
    const int status = qvk_pack(conversion.band_image.data(), conversion.band_image.size(), conversion.packed.data(),
                                conversion.packed.size(), &written);
    if (status != 0) {
        reason = qvk_error_text(status);
        return false;
    }
    conversion.packed.resize(written);
    return true;
}

// The packed image of levels, through the format core.
bool encode_levels(Conversion& conversion, std::string& reason)
{
    const LevelImage& image = conversion.image;
    // The bound is room for the worst case, not the result's length; the true length comes back in
    // written and the vector is trimmed to it below. Unlike pack, this starts from the levels and
    // does not read band_image.
    conversion.packed.resize(qvk_encode_levels_bound(image.width, image.height));
    std::size_t written = 0;
    const int status = qvk_encode_levels(image.levels.data(), image.width, image.height, conversion.packed.data(),
                                         conversion.packed.size(), &written);
    if (status != 0) {
        reason = qvk_error_text(status);
        return false;
    }
    conversion.packed.resize(written);
    return true;
}

// The levels that a band image holds, cut to the picture's own height (the
// last band may hold padding rows).
LevelImage levels_of(const ClassicBitmap& bitmap)
{
    constexpr int band_rows = 4;
    const auto width = static_cast<std::size_t>(bitmap.width);
    // Rounds the height up to whole bands, since the decoder writes full bands: 10 rows become (10
    // + 3) / 4 * 4 = 12.
    const auto held_rows = static_cast<std::size_t>((bitmap.height + band_rows - 1) / band_rows * band_rows);
    std::vector<std::uint8_t> levels(width * held_rows);
    int decoded_width = 0;
    int decoded_height = 0;
    const int status = qvk_decode_band_image(bitmap.band_image.data(), bitmap.band_image.size(), levels.data(),
                                             levels.size(), &decoded_width, &decoded_height);
    // Rows lie one after another, a byte per level, so shortening the vector drops just the
    // padding at the bottom: at width 8 and height 10, 96 levels become 80.
    levels.resize(status == 0 ? width * static_cast<std::size_t>(bitmap.height) : 0);
    return {bitmap.width, bitmap.height, std::move(levels)};
}

// Frames (an animation's or a sheet's tiles) through the pipeline with one decision.
bool convert_frames(std::span<const RgbaImage> pictures, const Options& options, Conversion& conversion)
{
    // All pictures go in with one call, so the kind, dither and mapping are decided once and hold
    // for every frame. Callers pass at least one picture, which the front() calls below rely on.
    FramesResult result = prepare_frames(pictures, options);
    if (result.status != Status::ok) {
        // A Result made only to carry the status and colour to pipeline_reason, so frames and
        // single pictures fail with the same wording.
        Result single;
        single.status = result.status;
        single.unmapped = result.unmapped;
        conversion.reason = pipeline_reason(single);
        return false;
    }
    conversion.kind_used = result.kind_used;
    conversion.dither_used = result.dither_used;
    conversion.mapping = std::move(result.mapping);
    for (LevelImage& image : result.frames) {
        Frame frame{std::move(image), {}, {}};
        // The order matters: pack reads the band image that encode_and_pack has just made, and the
        // short circuit skips it if that failed. Frames already stored then stay in the
        // conversion, but the caller sets ok to false.
        if (!encode_and_pack(frame, conversion.reason) || !pack(frame, conversion.reason)) return false;
        conversion.frames.push_back(std::move(frame));
    }
    // The first frame also stands in the single-picture fields, for code that looks at one image,
    // such as output_bytes. These are copies because output_files still needs the frames whole.
    conversion.image = conversion.frames.front().image;
    conversion.band_image = conversion.frames.front().band_image;
    conversion.packed = conversion.frames.front().packed;
    return true;
}

// The rest of a conversion once the pipeline has the levels.
Conversion converted(Result result, Conversion conversion)
{
    if (result.status != Status::ok) {
        conversion.reason = pipeline_reason(result);
        return conversion;
    }
    conversion.kind_used = result.kind_used;
    conversion.dither_used = result.dither_used;
    conversion.mapping = std::move(result.mapping);
    conversion.image = std::move(result.image);
    // Here the packed bytes come from the levels through encode_levels, not from the band image
    // through pack as for frames. If the band image fails, encode_levels is not run and the reason
    // of the first failure stays.
    conversion.ok = encode_and_pack(conversion, conversion.reason) && encode_levels(conversion, conversion.reason);
    return conversion;
}

// A decoded picture, its tiles or its frames, through the pipeline.
Conversion convert_decoded(Decoded decoded, const Options& options, TileSize tile, FrameRange frames)
{
    Conversion conversion;
    if (!decoded.ok) {
        conversion.reason = decoded.reason;  // the format named in it, where known
        return conversion;
    }
    conversion.in_width = decoded.stored_width;
    conversion.in_height = decoded.stored_height;
    // A tile width above 0 selects tile mode, which is settled before frames are looked at: the
    // frame range plays no part once tiles are cut.
    if (tile.width > 0) {
        const std::vector<RgbaImage> tiles = cut_tiles(decoded.image, tile.width, tile.height);
        if (tiles.empty()) {
            conversion.reason = "the picture holds no whole tile of " + std::to_string(tile.width) + " x " + std::to_string(tile.height);
            return conversion;
        }
        // One entry per tile keeps delays_ms as long as frames, since the C header's encoder is
        // given both lists.
        conversion.delays_ms.assign(tiles.size(), 0);  // tiles have no timing
        conversion.ok = convert_frames(tiles, options, conversion);
        return conversion;
    }
    // Other formats are treated as having the single frame 0, so asking a PNG for frame 3 is
    // refused here instead of quietly giving frame 0.
    if (frames.first > 0 && decoded.format != "GIF") {
        conversion.reason = decoded.format + ": no frame " + std::to_string(frames.first) + " (its frames are 0 to 0)";
        return conversion;
    }
    if (!decoded.more_frames.empty()) {
        std::vector<RgbaImage> pictures;
        pictures.reserve(decoded.more_frames.size() + 1);
        // The decoded image is the first of the frames and must go in first: the order here is the
        // order of delays_ms and of the numbers in the output names.
        pictures.push_back(std::move(decoded.image));
        for (RgbaImage& more : decoded.more_frames) pictures.push_back(std::move(more));
        decoded.more_frames.clear();
        conversion.delays_ms = std::move(decoded.delays_ms);
        conversion.ok = convert_frames(pictures, options, conversion);
        return conversion;
    }
    return converted(prepare(decoded.image, options), conversion);
}

// Tiles are cut from the picture as the file stores it (an animation's
// first frame); an animation is decoded frame by frame.
DecodeHint hint_for(const Options& options, TileSize tile, FrameRange frames)
{
    DecodeHint hint = tile.width > 0 ? DecodeHint{0, 0} : decode_hint(options);
    // In tile mode the range is left at the hint's defaults, so frames.first and frames.last do
    // not reach the decoder.
    if (tile.width == 0) {
        hint.first_frame = frames.first;
        hint.last_frame = frames.last;
    }
    return hint;
}

}  // namespace

// Tries the bitmap path first when classic is set; a file that is no such bitmap, or options that
// would change its geometry, falls through to the general decoder.
Conversion convert_file(std::span<const std::uint8_t> file, const Options& options, TileSize tile, FrameRange frames)
{
    if (options.classic) {
        if (std::optional<ClassicBitmap> bitmap = classic_band_image(file); bitmap && keeps_geometry(options, *bitmap)) {
            Conversion conversion;
            conversion.classic_bitmap = true;
            conversion.in_width = bitmap->width;
            conversion.in_height = bitmap->height;
            // The levels must be read before the next line moves the band image out of bitmap; the
            // other way round there would be nothing left to decode.
            conversion.image = levels_of(*bitmap);
            conversion.band_image = std::move(bitmap->band_image);
            // The file's own band image is kept byte for byte and only packed, so neither the
            // pipeline nor encode_and_pack touches it.
            conversion.ok = pack(conversion, conversion.reason);
            return conversion;
        }
    }
    return convert_decoded(decode_image(file, hint_for(options, tile, frames)), options, tile, frames);
}

Conversion convert_stream(const ReadStep& read, std::optional<std::uint64_t> file_size, const Options& options,
                          TileSize tile, FrameRange frames)
{
    // qvkconv's bitmap path needs the whole file.
    if (options.classic) {
        StreamRead input = read_stream(read, file_size);
        if (!input.ok) return convert_decoded(std::move(input.refused), options, tile, frames);
        return convert_file(input.file.bytes(), options, tile, frames);
    }
    // Tiles, and a frame other than the first, need the whole picture.
    if (tile.width > 0 || frames.first > 0) {
        return convert_decoded(decode_stream(read, hint_for(options, tile, frames), file_size), options, tile, frames);
    }
    // A picture whose rows the decoder gives one at a time is resampled as
    // they come, never held whole: the same bytes as prepare gives. Its
    // colours are counted as they come too; while the kind is open (at most
    // art_max_colours colours so far) both kernels' pictures are made. An
    // animation's decoder gives no rows: its frames come whole.
    class Fitting : public RowSink {
    public:
        explicit Fitting(const Options& options) : options_(options) {}
        // Returning false declines the rows. The picture then comes back whole, with streamed
        // unset, and convert_decoded takes it through prepare, which also deals with a target size
        // that cannot be made.
        bool begin(int width, int height) override
        {
            // Turned or flipped pictures are read in another order than their rows.
            if (options_.rotate != 0 || options_.flip_h || options_.flip_v || target_size(width, height, options_).width == 0) {
                return false;
            }
            width_ = static_cast<std::size_t>(width);
            const detail::Placement placement = detail::place(width, height, options_);
            // Art has to come first, because the test for a shared kernel looks at art_ and
            // art_kernel_. A fixed kind makes one resampler; an automatic kind makes two, or only
            // art_ when both kinds use the same kernel.
            for (const Kind kind : {Kind::art, Kind::photo}) {
                if (options_.kind != Kind::automatic && options_.kind != kind) continue;
                const Kernel kernel = detail::kernel_for(kind, options_);
                if (kind == Kind::photo && art_ && art_kernel_ == kernel) continue;  // one kernel for both
                (kind == Kind::art ? art_ : photo_).emplace(placement, kernel);
                if (kind == Kind::art) art_kernel_ = kernel;
            }
            return true;
        }
        void row(int y, const std::uint8_t* rgba) override
        {
            // Counting stops once the kind has turned to photo, as further colours cannot turn it
            // back.
            if (options_.kind == Kind::automatic && count_.kind() == Kind::art) {
                count_.add(rgba, width_);
                // The art picture is dropped as soon as it cannot be wanted, before this row is
                // added to it. Without photo_, art_ serves both kinds and must stay, or finish
                // would have nothing to return.
                if (count_.kind() == Kind::photo && photo_) art_.reset();
            }
            if (art_) art_->add_row(y, rgba);
            if (photo_) photo_->add_row(y, rgba);
        }
        // The kind decided, and the picture fitted with its kernel.
        [[nodiscard]] Kind kind() const { return options_.kind != Kind::automatic ? options_.kind : count_.kind(); }
        // Falls back to art_ for a photo when the kernel is shared and photo_ was never made.
        // Valid only after begin has returned true, since otherwise neither resampler exists.
        RgbaImage finish() { return (kind() == Kind::art || !photo_ ? art_ : photo_)->finish(); }

    private:
        // Held by reference, so the options must outlive the sink; they do, as the sink is a local
        // of the function that receives them.
        const Options& options_;
        std::size_t width_ = 0;
        detail::ColourCount count_;
        std::optional<detail::RowResampler> art_;
        std::optional<detail::RowResampler> photo_;
        // Read only while art_ holds a resampler, so the starting value is never compared with a
        // real kernel.
        Kernel art_kernel_ = Kernel::automatic;
    };
    Fitting fitting(options);
    DecodeHint hint = hint_for(options, tile, frames);
    // The decoder calls back into fitting through this pointer, so fitting must live until
    // decode_stream returns, and it is read again afterwards for the kind and the picture.
    hint.rows = &fitting;
    Decoded decoded = decode_stream(read, hint, file_size);
    // Without streaming the picture is whole in decoded and takes the ordinary path; the same call
    // turns a failed decode into its reason.
    if (!decoded.ok || !decoded.streamed) return convert_decoded(std::move(decoded), options, tile, frames);
    Conversion conversion;
    conversion.in_width = decoded.stored_width;
    conversion.in_height = decoded.stored_height;
    Options decided = options;
    // The kind was decided from the source's colours and is passed on fixed. Scaling blends
    // neighbours, so a black and white picture can come out with many greys, and a decision made
    // on the fitted picture could differ.
    decided.kind = fitting.kind();
    RgbaImage fitted = fitting.finish();
    return converted(reduce(fitted, decided), conversion);
}


// Works from the single-picture fields, so for a conversion with frames it would give the first
// one only; output_files handles those itself. The path matters just for the C header's
// identifier, greys and scale just for the preview.
std::vector<std::uint8_t> output_bytes(const Conversion& conversion, OutputKind kind, const std::string& output_path,
                                       const Greys& greys, int scale)
{
    switch (kind) {
    case OutputKind::packed:
        return conversion.packed;
    case OutputKind::band:
        return conversion.band_image;
    case OutputKind::bitmap:
        return encode_bitmap(conversion.image);
    case OutputKind::c_header: {
        const std::string name = c_identifier(output_path);
        const std::string text = encode_c_header(name, conversion.image.width, conversion.image.height, conversion.packed);
        return {text.begin(), text.end()};
    }
    case OutputKind::preview:
        return encode_preview_png(conversion.image, greys, scale);
    }
    return {};
}

// Puts the number before the extension: "out/a.bin" with 7 gives "out/a-007.bin". Three digits are
// a minimum, so 1000 gives "-1000".
std::string numbered_path(const std::string& path, std::size_t number)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot counts only after the last slash, otherwise it belongs to a directory: "v1.2/pic" has
    // no extension and becomes "v1.2/pic-007".
    const std::size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    char digits[24];
    std::snprintf(digits, sizeof digits, "-%03zu", number);
    return path.substr(0, at) + digits + path.substr(at);
}

// One frame or none, even a single tile, keeps the plain output name. With more, the packed, band
// and bitmap kinds give a numbered file per frame, while the C header and the preview gather all
// frames in one file.
std::vector<FileBytes> output_files(const Conversion& conversion, OutputKind kind, const std::string& output_path,
                                    const Greys& greys, int scale, int background)
{
    if (conversion.frames.size() <= 1) return {{output_path, output_bytes(conversion, kind, output_path, greys, scale)}};
    std::vector<FileBytes> files;
    switch (kind) {
    case OutputKind::packed:
    case OutputKind::band:
    case OutputKind::bitmap:
        // The number is the place among the converted frames, counted from 0, not the frame's
        // number in the animation: with a range starting at 5, the first file still ends in -000.
        for (std::size_t i = 0; i < conversion.frames.size(); ++i) {
            const Frame& frame = conversion.frames[i];
            files.push_back({numbered_path(output_path, i), kind == OutputKind::packed ? frame.packed
                                                            : kind == OutputKind::band ? frame.band_image
                                                                                       : encode_bitmap(frame.image)});
        }
        break;
    case OutputKind::c_header: {
        std::vector<std::vector<std::uint8_t>> packed;
        for (const Frame& frame : conversion.frames) packed.push_back(frame.packed);
        // The header gets one width and height, those of the first frame, for the whole set.
        const std::string text = encode_frames_c_header(c_identifier(output_path), conversion.image.width,
                                                        conversion.image.height, packed, conversion.delays_ms);
        files.push_back({output_path, {text.begin(), text.end()}});
        break;
    }
    case OutputKind::preview: {
        std::vector<LevelImage> images;
        for (const Frame& frame : conversion.frames) images.push_back(frame.image);
        // The frames are laid out on one sheet before the preview is encoded; this is the only use
        // of background.
        files.push_back({output_path, encode_preview_png(frame_sheet(images, background), greys, scale)});
        break;
    }
    }
    return files;
}

// Levels out of range are skipped so that they cannot index past the array; the counts then add up
// to less than the number of pixels.
std::array<std::size_t, level_count> level_counts(const LevelImage& image)
{
    std::array<std::size_t, level_count> counts{};
    for (const std::uint8_t level : image.levels) {
        if (level < level_count) ++counts[level];
    }
    return counts;
}

}  // namespace qvkprep
