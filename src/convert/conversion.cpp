// SPDX-License-Identifier: MIT
#include "convert/conversion.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "qvk/qvk.hpp"

namespace qvk::convert {

using namespace qvk::prep;
using prep::Status;  // the pipeline's, not the format core's

namespace {

// A refusal of the pipeline, in qvkprep's words.
Conversion refused(Status status, const UnmappedColour& colour)
{
    // ok is left at its default false, which is what marks this as a refusal; the images and
    // frames stay empty.
    Conversion conversion;
    conversion.pipeline_status = status;
    conversion.unmapped = colour;
    conversion.reason = refused_reason(status, colour);
    return conversion;
}

// The band image of levels and its packed image, through the format core.
bool encode(const LevelImage& image, std::vector<std::uint8_t>& band_image, std::vector<std::uint8_t>& packed,
            std::string& reason)
{
    // Sized before the call because the encoder writes into this buffer and reports the used
    // length in written.
    band_image.resize(band_image_size(static_cast<std::size_t>(image.width), static_cast<std::size_t>(image.height)));
    std::size_t written = 0;
    const qvk::Status status = encode_band_image(image.levels, image.width, image.height, band_image, written);
    if (status != qvk::Status::ok) {
        reason = qvk::status_text(status);
        return false;
    }
    // Cut to the bytes really written before packing, since pack takes the whole vector and would
    // pack any unused tail too.
    band_image.resize(written);
    packed = pack(band_image);
    return true;
}

// The columns and rows of a sheet that no whole tile holds, in words; empty
// when the tiles fit it exactly.
std::string leftover_warning(const RgbaImage& sheet, TileSize tile)
{
    // The remainders are what lies right of and below the last whole tile: a sheet of 100 x 50
    // with tiles of 16 x 16 gives 100 % 16 = 4 columns and 50 % 16 = 2 rows. Both tile sides must
    // be above zero here.
    const int columns = sheet.width % tile.width;
    const int rows = sheet.height % tile.height;
    if (columns == 0 && rows == 0) return {};
    const auto count = [](int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    std::string over;
    if (columns > 0) over = count(columns, "column", "columns");
    if (columns > 0 && rows > 0) over += " and ";
    if (rows > 0) over += count(rows, "row", "rows");
    return "tiles of " + std::to_string(tile.width) + "x" + std::to_string(tile.height) + " leave " + over + " over";
}

}  // namespace

std::string refused_reason(Status status, const UnmappedColour& colour)
{
    // Only unmapped_colour has a colour to name; for every other status colour is ignored and the
    // status alone gives the words.
    return status == Status::unmapped_colour ? unmapped_reason(colour, "--map") : status_text(status);
}

std::string no_whole_tile_reason(TileSize tile)
{
    return "the picture holds no whole tile of " + std::to_string(tile.width) + " x " + std::to_string(tile.height);
}

std::string too_many_tiles_reason(const RgbaImage& sheet, TileSize tile, const Options& options)
{
    // Keeps the divisions below from dividing by zero. The empty string only means that this check
    // has no objection; the caller still has to see whether any tile comes out.
    if (tile.width <= 0 || tile.height <= 0) return {};
    // Each division drops the part tile at the edge: 100 x 50 with 16 x 16 gives 6 * 3 = 18 tiles.
    // A negative sheet side is raised to 0 first, as the cast would turn it into a huge count.
    const std::size_t count = static_cast<std::size_t>(std::max(sheet.width, 0) / tile.width) *
                              static_cast<std::size_t>(std::max(sheet.height, 0) / tile.height);
    const std::string tiles = std::to_string(tile.width) + " x " + std::to_string(tile.height);
    // Tested before the pixel product, so that count is at most max_tiles when it is multiplied
    // below.
    if (count > max_tiles) return "more than " + std::to_string(max_tiles) + " tiles of " + tiles + " (" + std::to_string(count) + ")";
    // Each tile is converted at its target size, whatever its own.
    const Size out = target_size(tile.width, tile.height, options);
    // The target size counts, not the tile's own: 18 tiles that each come out at 32 x 32 make 18 *
    // 1024 = 18432 pixels, however small they are in the sheet.
    const std::size_t pixels = count * static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
    if (pixels <= max_tiled_pixels) return {};
    // The shift by 20 turns bytes into whole megabytes, rounded down.
    return "too large to convert within " + std::to_string(decode::small_input_memory >> 20) + " MB (" + std::to_string(count) +
           " tiles of " + tiles + ")";
}

std::string colour_text(std::uint32_t rgb)
{
    // Bits above the colour are dropped, so that %06x gives exactly six digits and the text fills
    // its 8 bytes with the '#' and the closing null: 0xFF12AB34 becomes "#12ab34".
    constexpr std::uint32_t rgb_bits = 0xFFFFFF;
    char text[sizeof "#rrggbb"];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & rgb_bits));
    return text;
}

std::string unmapped_reason(const UnmappedColour& colour, std::string_view map_option)
{
    return "colour " + colour_text(colour.rgb) + " (" + std::to_string(colour.count) + " pixels, the first at " +
           std::to_string(colour.x) + "," + std::to_string(colour.y) + ") is neither an exact grey nor given in " +
           std::string(map_option);
}

Conversion converted(Result result)
{
    if (result.status != Status::ok) return refused(result.status, result.unmapped);
    Conversion conversion;
    conversion.kind_used = result.kind_used;
    conversion.dither_used = result.dither_used;
    conversion.mapping = std::move(result.mapping);
    conversion.shows_background = result.shows_background;
    conversion.image = std::move(result.image);
    conversion.picture_height = result.picture_height;
    // Runs after the image has moved into conversion, as result no longer holds it. On failure ok
    // is false and encode has set the reason.
    conversion.ok = encode(conversion.image, conversion.band_image, conversion.packed, conversion.reason);
    return conversion;
}

Conversion convert_frames(std::span<const RgbaImage> pictures, const Options& options)
{
    FramesResult result = prepare_frames(pictures, options);
    if (result.status != Status::ok) return refused(result.status, result.unmapped);
    Conversion conversion;
    conversion.kind_used = result.kind_used;
    conversion.dither_used = result.dither_used;
    conversion.mapping = std::move(result.mapping);
    conversion.shows_background = result.shows_background;
    for (LevelImage& image : result.frames) {
        Frame frame{std::move(image), {}, {}};
        // One frame that cannot be encoded fails the whole conversion: ok is still false and
        // reason is set, but the frames before it remain in the list, so callers must test ok and
        // not the frame count.
        if (!encode(frame.image, frame.band_image, frame.packed, conversion.reason)) return conversion;
        conversion.frames.push_back(std::move(frame));
    }
    // The front() calls below need at least one frame.
    if (conversion.frames.empty()) return refused(Status::empty_picture, {});
    // The first frame is copied, not moved, because it must stay complete in frames as well.
    conversion.image = conversion.frames.front().image;
    conversion.picture_height = result.picture_height;
    conversion.band_image = conversion.frames.front().band_image;
    conversion.packed = conversion.frames.front().packed;
    conversion.in_width = pictures.front().width;
    conversion.in_height = pictures.front().height;
    conversion.ok = true;
    return conversion;
}

Conversion convert_picture(const RgbaImage& picture, const Options& options, TileSize tile)
{
    Conversion conversion;
    // The width alone decides between tiles and a single picture.
    if (tile.width > 0) {
        // Asked before cut_tiles, so that a sheet over the limits is refused before its tiles take
        // up memory.
        conversion.reason = too_many_tiles_reason(picture, tile, options);
        if (!conversion.reason.empty()) return conversion;
        const std::vector<RgbaImage> tiles = cut_tiles(picture, tile.width, tile.height);
        if (tiles.empty()) {
            conversion.reason = no_whole_tile_reason(tile);
            return conversion;
        }
        // This replaces the whole record, so the delays, the warning and the sheet's size have to
        // be set after it.
        conversion = convert_frames(tiles, options);
        conversion.delays_ms.assign(conversion.frames.size(), 0);  // tiles have no timing
        if (conversion.ok) conversion.warning = leftover_warning(picture, tile);
    } else {
        conversion = converted(prepare(picture, options));
    }
    // For tiles this overwrites the size of the first tile, which convert_frames stored, with that
    // of the sheet. A refusal by the pipeline gets the size too; the two early returns above leave
    // it at 0 x 0.
    conversion.in_width = picture.width;
    conversion.in_height = picture.height;
    return conversion;
}

std::array<std::size_t, level_count> level_counts(const LevelImage& image)
{
    std::array<std::size_t, level_count> counts{};
    for (const std::uint8_t level : image.levels) {
        // A level outside the table is skipped, not counted, which keeps the index in range; the
        // counts then add up to less than the number of pixels.
        if (level < level_count) ++counts[level];
    }
    return counts;
}

}  // namespace qvk::convert
