// SPDX-License-Identifier: MIT
#include "conversion.h"

#include <cstdio>
#include <utility>

#include "classic.h"
#include "decode/decode.h"
#include "prep/resample.h"
#include "qvk/qvk.h"

namespace qvkprep {

using namespace qvk::prep;

namespace {

bool is_quarter_turn(int rotate)
{
    constexpr int quarter = 90;
    constexpr int three_quarters = 270;
    return rotate == quarter || rotate == three_quarters;
}

// a * b / c rounded up, for sizes within the decoders' limits.
int ceil_ratio(int a, int b, int c)
{
    return static_cast<int>((std::int64_t{a} * b + c - 1) / c);
}

// The size the upright width x height picture must keep at least, so that
// what is written of it is never enlarged from a smaller decode: the
// picture's part in the output, scaled back to the whole picture, in the
// picture's own orientation (rotation comes after decoding).
Size needed_size(int width, int height, const Options& options)
{
    const bool quarter = is_quarter_turn(options.rotate);
    const int turned_width = quarter ? height : width;
    const int turned_height = quarter ? width : height;
    const Size output = target_size(width, height, options);
    Size needed = output;
    if (options.width != 0 && options.fit != Fit::stretch) {
        // contain fits the wider side, cover fills the narrower.
        const bool wider = std::int64_t{turned_width} * output.height > std::int64_t{output.width} * turned_height;
        if (wider == (options.fit == Fit::contain)) {
            needed.height = ceil_ratio(turned_height, output.width, turned_width);
        } else {
            needed.width = ceil_ratio(turned_width, output.height, turned_height);
        }
    }
    if (quarter) std::swap(needed.width, needed.height);
    return needed;
}

// qvkconv's bitmap path applies only where it leaves the picture as it is.
bool keeps_geometry(const Options& options, const ClassicBitmap& bitmap)
{
    const bool own_size =
        (options.width == 0 && options.height == 0) || (options.width == bitmap.width && options.height == bitmap.height);
    return options.rotate == 0 && own_size;
}

std::string hex_colour(std::uint32_t rgb)
{
    char text[sizeof "#rrggbb"];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFFu));
    return text;
}

std::string pipeline_reason(const Result& result)
{
    if (result.status != Status::unmapped_colour) return status_text(result.status);
    const UnmappedColour& colour = result.unmapped;
    return "colour " + hex_colour(colour.rgb) + " (" + std::to_string(colour.count) + " pixels, the first at " +
           std::to_string(colour.x) + "," + std::to_string(colour.y) +
           ") is neither an exact grey nor given in --map";
}

// The band image and the packed image of levels, through the format core.
bool encode_and_pack(Conversion& conversion, std::string& reason)
{
    const LevelImage& image = conversion.image;
    conversion.band_image.resize(qvk_band_image_size(image.width, image.height));
    std::size_t written = 0;
    int status = qvk_encode_band_image(image.levels.data(), image.width, image.height, conversion.band_image.data(),
                                       conversion.band_image.size(), &written);
    if (status != 0) {
        reason = qvk_error_text(status);
        return false;
    }
    conversion.band_image.resize(written);
    return true;
}

bool pack(Conversion& conversion, std::string& reason)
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
    const auto held_rows = static_cast<std::size_t>((bitmap.height + band_rows - 1) / band_rows * band_rows);
    std::vector<std::uint8_t> levels(width * held_rows);
    int decoded_width = 0;
    int decoded_height = 0;
    const int status = qvk_decode_band_image(bitmap.band_image.data(), bitmap.band_image.size(), levels.data(),
                                             levels.size(), &decoded_width, &decoded_height);
    levels.resize(status == 0 ? width * static_cast<std::size_t>(bitmap.height) : 0);
    return {bitmap.width, bitmap.height, std::move(levels)};
}

// The conversion of a decoded picture once the pipeline has its levels.
Conversion converted(const Decoded& decoded, Result result)
{
    Conversion conversion;
    conversion.in_width = decoded.stored_width;
    conversion.in_height = decoded.stored_height;
    if (result.status != Status::ok) {
        conversion.reason = pipeline_reason(result);
        return conversion;
    }
    conversion.dither_used = result.dither_used;
    conversion.image = std::move(result.image);
    conversion.ok = encode_and_pack(conversion, conversion.reason) && encode_levels(conversion, conversion.reason);
    return conversion;
}

}  // namespace

DecodeHint decode_hint(const Options& options)
{
    DecodeHint hint;
    hint.needed_size = [&options](int width, int height) { return needed_size(width, height, options); };
    return hint;
}

Conversion convert_file(std::span<const std::uint8_t> file, const Options& options)
{
    if (options.classic) {
        if (std::optional<ClassicBitmap> bitmap = classic_band_image(file); bitmap && keeps_geometry(options, *bitmap)) {
            Conversion conversion;
            conversion.classic_bitmap = true;
            conversion.in_width = bitmap->width;
            conversion.in_height = bitmap->height;
            conversion.image = levels_of(*bitmap);
            conversion.band_image = std::move(bitmap->band_image);
            conversion.ok = pack(conversion, conversion.reason);
            return conversion;
        }
    }

    return convert_decoded(decode_image(file, decode_hint(options)), options);
}

Conversion convert_stream(const ReadStep& read, std::optional<std::uint64_t> file_size, const Options& options)
{
    // qvkconv's bitmap path needs the whole file.
    if (options.classic) {
        StreamRead input = read_stream(read, file_size);
        if (!input.ok) {
            Conversion conversion;
            conversion.reason = input.refused.reason;
            return conversion;
        }
        return convert_file(input.file.bytes(), options);
    }
    // A picture whose rows the decoder gives one at a time is resampled as
    // they come, never held whole: the same bytes as prepare gives.
    class Fitting : public RowSink {
    public:
        explicit Fitting(const Options& options) : options_(options) {}
        bool begin(int width, int height) override
        {
            // Turned pictures are read in another order than their rows.
            if (options_.rotate != 0 || target_size(width, height, options_).width == 0) return false;
            resampler_.emplace(detail::place(width, height, options_), options_.kernel);
            return true;
        }
        void row(int y, const std::uint8_t* rgba) override { resampler_->add_row(y, rgba); }
        RgbaImage finish() { return resampler_->finish(); }

    private:
        const Options& options_;
        std::optional<detail::RowResampler> resampler_;
    };
    Fitting fitting(options);
    DecodeHint hint = decode_hint(options);
    hint.rows = &fitting;
    Decoded decoded = decode_stream(read, hint, file_size);
    if (decoded.ok && decoded.streamed) return converted(decoded, reduce(fitting.finish(), options));
    return convert_decoded(std::move(decoded), options);
}

Conversion convert_decoded(Decoded decoded, const Options& options)
{
    if (!decoded.ok) {
        Conversion conversion;
        conversion.reason = decoded.reason;  // the format named in it, where known
        return conversion;
    }
    return converted(decoded, prepare(decoded.image, options));
}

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

std::array<std::size_t, level_count> level_counts(const LevelImage& image)
{
    std::array<std::size_t, level_count> counts{};
    for (const std::uint8_t level : image.levels) {
        if (level < level_count) ++counts[level];
    }
    return counts;
}

}  // namespace qvkprep
