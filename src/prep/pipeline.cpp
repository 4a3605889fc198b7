// SPDX-License-Identifier: MIT
// The pipeline's entry points: option checks, then the stages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "prep/kind.h"
#include "prep/levels.h"
#include "prep/resample.h"
#include "prep/rotate.h"
#include "prep/streaming.h"
#include "qvk/prep.hpp"

namespace qvk::prep {

namespace {

constexpr std::uint32_t max_rgb = 0xFFFFFF;

// Counts the whole rows that the buffer holds: for 10 x 3 pixels, 119 bytes make 29 pixels and 2
// rows, which is refused, and 120 bytes make 3. A longer buffer passes. The size check comes first
// so that the division never meets a width of 0.
bool valid_picture(const RgbaImage& picture)
{
    if (picture.width <= 0 || picture.height <= 0) return false;
    // Divided rather than multiplied: no overflow where size_t has 32 bits.
    return picture.pixels.size() / 4 / static_cast<std::size_t>(picture.width) >= static_cast<std::size_t>(picture.height);
}

// Covers the options that decide levels; those of size and placement are valid_geometry's. Callers
// that do both stages must ask both.
bool valid_levels(const Options& options)
{
    if (options.background < 0 || options.background >= level_count) return false;
    // These comparisons rely on blue_noise and spread being the last values of their enums. A
    // value added after them is refused until this line names it.
    if (options.dither > Dither::blue_noise || options.levels > LevelRule::spread) return false;
    if (options.dither_strength < 0 || options.dither_strength > full_strength) return false;
    const Tone& tone = options.tone;
    const auto step = [](int value) { return value >= -max_tone_step && value <= max_tone_step; };
    if (!step(tone.brightness) || !step(tone.contrast) || tone.sharpen < 0 || tone.sharpen > max_sharpen) return false;
    // Asked as "not inside" rather than "outside", because a NaN fails both comparisons and is
    // refused here, whereas it would slip through the opposite test.
    if (!(tone.gamma >= min_gamma && tone.gamma <= max_gamma)) return false;
    // The greys must rise strictly, from darkest to lightest; two equal neighbours are refused as
    // well.
    for (std::size_t k = 1; k < options.greys.size(); ++k) {
        if (options.greys[k - 1] >= options.greys[k]) return false;
    }
    for (std::size_t i = 0; i < options.map.size(); ++i) {
        const FixedColour& fixed = options.map[i];
        if (fixed.rgb > max_rgb || fixed.level >= level_count) return false;
        // A colour may be listed twice if both entries agree. #ff0000 as level 1 and again as
        // level 2 is refused, since no order of precedence is defined between them.
        for (std::size_t j = 0; j < i; ++j) {
            if (options.map[j].rgb == fixed.rgb && options.map[j].level != fixed.level) return false;
        }
    }
    return true;
}

detail::Turn turn_of(const Options& options) { return {options.rotate, options.flip_h, options.flip_v}; }

// The kind must already be decided. Placement and filter are worked out from the size after
// turning, so a quarter turn exchanges width and height before anything is fitted.
RgbaImage resample_as(const RgbaImage& input, const Options& options, Kind kind)
{
    const detail::RotatedView view = detail::turned_view(input, turn_of(options));
    const detail::Placement placement = detail::place(view.width, view.height, options);
    return detail::resample_view(view, placement, detail::kernel_for(kind, options, placement));
}

// Whether drawn art is made smaller (where the automatic kernel averages
// in display space) rather than kept or enlarged.
bool shrinks_art(int width, int height, const Options& options, Kind kind)
{
    if (kind != Kind::art || options.classic) return false;
    const Size turned = detail::rotated_size(width, height, options.rotate);
    // Display light marks the case: kernel_for returns it only for art made smaller with the
    // automatic kernel and without strict. Changing the light it returns there would also change
    // which pictures take the drawing route.
    return detail::kernel_for(kind, options, detail::place(turned.width, turned.height, options)).light == detail::Light::display;
}

// Drawn art made smaller, from its levels as drawn (levels: one a pixel of
// drawing, every step-th pixel of a picture of size original): each level's
// grey averaged over each target pixel in display space, then the nearest
// grey. A 1-pixel line or a glyph's stroke keeps a grey of its own, and
// every colour keeps the level that the picture at its own size gives it,
// so the printed map is the drawing's colours alone.
Result shrunk_art(const RgbaImage& drawing, std::span<const std::uint8_t> levels, const Options& options, int step,
                  Size original)
{
    // The buffer has the drawing's size, and the loop below writes one pixel for each level, so
    // there must be no more levels than pixels in the drawing.
    RgbaImage greys{drawing.width, drawing.height, std::vector<std::uint8_t>(drawing.pixels.size())};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::uint8_t* from = drawing.pixels.data() + i * detail::rgba_channels;
        std::uint8_t* to = greys.pixels.data() + i * detail::rgba_channels;
        to[0] = to[1] = to[2] = options.greys[levels[i]];
        to[3] = from[3] == 0 ? 0 : 255;  // a transparent pixel shows the background
    }
    const detail::RotatedView view = detail::turned_view(greys, turn_of(options));
    // The picture's own placement, its source cut in step-th pixels.
    const Size turned = detail::rotated_size(original.width, original.height, options.rotate);
    detail::Placement placement = detail::place(turned.width, turned.height, options);
    detail::Rect& source = placement.source;
    const int x = source.x / step;
    const int y = source.y / step;
    // The start is rounded down and the end up, so the cut covers the whole source. With step 3, x
    // 10 and width 20, the start is 3 and the end (30 + 2) / 3 = 10, so 7 pixels are taken,
    // standing for original columns 9 to 29. The clamp keeps at least one pixel and stays inside
    // the view.
    source = {x, y, std::clamp((source.x + source.width + step - 1) / step - x, 1, view.width - x),
              std::clamp((source.y + source.height + step - 1) / step - y, 1, view.height - y)};
    return detail::nearest_greys(detail::resample_view(view, placement, {Kernel::box, detail::Light::display}), options);
}

// Every step-th pixel of every step-th row, from the first.
RgbaImage subsampled(const RgbaImage& picture, int step)
{
    const auto width = static_cast<std::size_t>(picture.width);
    // Rounded up, because the first pixel is always kept: a width of 10 with step 4 keeps columns
    // 0, 4 and 8, and (10 + 3) / 4 is 3. RowPreparer builds its drawing by the same count, and the
    // two must stay alike.
    RgbaImage kept{(picture.width + step - 1) / step, (picture.height + step - 1) / step, {}};
    kept.pixels.reserve(static_cast<std::size_t>(kept.width) * static_cast<std::size_t>(kept.height) * detail::rgba_channels);
    for (int y = 0; y < picture.height; y += step) {
        for (std::size_t x = 0; x < width; x += static_cast<std::size_t>(step)) {
            const auto from = picture.pixels.begin() +
                              static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * width + x) * detail::rgba_channels);
            kept.pixels.insert(kept.pixels.end(), from, from + detail::rgba_channels);
        }
    }
    return kept;
}

}  // namespace

// A kernel named in the options wins over everything else. After that the kind decides, and it
// must be a decided one: automatic would be treated like a photo here.
detail::Filter detail::kernel_for(Kind kind, const Options& options, const Placement& placement)
{
    if (options.kernel != Kernel::automatic) return {options.kernel, Light::linear};
    if (kind != Kind::art) return {Kernel::lanczos3, Light::linear};
    // Smaller in one direction is enough: 200 x 50 placed as 100 x 50 counts as shrinking.
    const bool shrinks =
        placement.content.width < placement.source.width || placement.content.height < placement.source.height;
    // Strict art falls through to nearest even when it shrinks, since averaging would make colours
    // that the picture does not contain.
    if (shrinks && !options.strict) return {Kernel::box, Light::display};
    return {Kernel::nearest, Light::linear};
}

// The levels of shrunk art are decided on at most this many times the
// target's pixels in each direction: enough for lines that cover a part of a
// target pixel, few enough that the picture's size no longer counts.
constexpr int drawing_side_factor = 4;

// Gives the smallest step that brings each side to four times its target or less, then takes the
// smaller of the two. A source of 2000 for 100 target pixels may keep 400, so its step is (2000 +
// 399) / 400 = 5; if the other side needs only 2, the result is 2 and neither side is thinned more
// than it allows.
int detail::drawing_step(int width, int height, const Options& options)
{
    const Size turned = rotated_size(width, height, options.rotate);
    const Placement placement = place(turned.width, turned.height, options);
    const auto step = [](int source, int content) {
        // A content side of 0 counts as 1, which keeps the division below from a zero divisor.
        const int most = drawing_side_factor * std::max(content, 1);
        return std::max(1, (source + most - 1) / most);
    };
    return std::min(step(placement.source.width, placement.content.width), step(placement.source.height, placement.content.height));
}

// The drawing is the picture itself or every step-th pixel of it, and original is the size before
// thinning, from which the placement is computed. The options are checked here too because
// RowPreparer::finish arrives without having checked them.
Result detail::prepare_drawing(const RgbaImage& drawing, int step, Size original, const Options& options)
{
    if (!detail::valid_geometry(options) || !valid_levels(options)) {
        Result refused;
        refused.status = Status::bad_options;
        return refused;
    }
    const Result drawn = reduce_levels(drawing, options, Kind::art);
    if (drawn.status != Status::ok) return drawn;
    const std::size_t pixels = static_cast<std::size_t>(drawing.width) * static_cast<std::size_t>(drawing.height);
    // reduce_levels pads its result to whole bands, so it can hold more levels than the drawing
    // has pixels. Only the drawing's own are passed on, because shrunk_art walks through all it is
    // given.
    Result shrunk = shrunk_art(drawing, std::span(drawn.image.levels).first(pixels), options, step, original);
    // nearest_greys leaves the mapping to its caller; the one that counts is that of the colours
    // as drawn, not of the averaged greys.
    shrunk.mapping = drawn.mapping;
    return shrunk;
}

// The texts are literals, so the pointer stays valid and is not to be freed. The switch has no
// default, which lets a compiler warn about a status added without a text; a value outside the
// enum reaches the last line.
const char* status_text(Status status)
{
    switch (status) {
    case Status::ok: return "ok";
    case Status::bad_options: return "an option is out of range";
    case Status::empty_picture: return "the picture is empty";
    case Status::unmapped_colour: return "a colour is neither mapped nor an exact grey";
    }
    return "unknown status";
}

// An empty size means refused. RowPreparer::takes relies on this by testing for width 0.
Size target_size(int width, int height, const Options& options)
{
    if (width <= 0 || height <= 0 || !detail::valid_geometry(options)) return {};
    const Size turned = detail::rotated_size(width, height, options.rotate);
    return detail::place(turned.width, turned.height, options).size;
}

// An unusable picture is called art without its colours being counted. In prepare and resample the
// picture has been checked before this call, so that answer matters only to callers who ask
// directly.
Kind picture_kind(const RgbaImage& input, const Options& options)
{
    if (options.kind != Kind::automatic) return options.kind;
    return valid_picture(input) ? detail::colour_kind(std::span(&input, 1)) : Kind::art;
}

// There is no status here: a bad picture or bad geometry gives an empty picture. The options for
// levels are not checked, as this stage does not use them.
RgbaImage resample(const RgbaImage& input, const Options& options)
{
    if (!valid_picture(input) || !detail::valid_geometry(options)) return {};
    return resample_as(input, options, picture_kind(input, options));
}

// The picture is already at its target size, so geometry is not checked, but the kind is. An
// automatic kind is judged from the fitted picture, whose resampling may have added colours; a
// caller who knows the kind of the source should set it, as RowPreparer::finish does.
Result reduce(const RgbaImage& fitted, const Options& options)
{
    Result result;
    if (!valid_levels(options) || options.kind > Kind::photo) {
        result.status = Status::bad_options;
    } else if (!valid_picture(fitted)) {
        result.status = Status::empty_picture;
    } else {
        result = detail::reduce_levels(fitted, options, picture_kind(fitted, options));
    }
    return result;
}

Result prepare(const RgbaImage& input, const Options& options)
{
    Result result;
    if (!detail::valid_geometry(options) || !valid_levels(options)) {
        result.status = Status::bad_options;
        return result;
    }
    if (!valid_picture(input)) {
        result.status = Status::empty_picture;
        return result;
    }
    // The kind is decided on the input as it came, since averaging kernels blend neighbours into
    // colours that the picture never had.
    const Kind kind = picture_kind(input, options);
    // Two orders of work: other pictures are resampled first and then reduced to levels, while art
    // made smaller gets its levels first and is shrunk afterwards.
    if (!shrinks_art(input.width, input.height, options, kind)) return detail::reduce_levels(resample_as(input, options, kind), options, kind);
    const int step = detail::drawing_step(input.width, input.height, options);
    const Size original{input.width, input.height};
    // With step 1 the input serves as the drawing directly, which saves a copy of the whole
    // picture.
    return step > 1 ? detail::prepare_drawing(subsampled(input, step), step, original, options)
                    : detail::prepare_drawing(input, step, original, options);
}

// To be asked before constructing, because the constructor checks nothing itself. Turned and
// flipped pictures are left to prepare.
bool RowPreparer::takes(int width, int height, const Options& options)
{
    return options.rotate == 0 && !options.flip_h && !options.flip_v && target_size(width, height, options).width != 0;
}

// Sets up a receiver for each kind the picture may still turn out to be, since an automatic kind
// is not known until rows have been read. Shrinking art collects a thinned drawing; otherwise a
// kind gets a resampler that works row by row.
RowPreparer::RowPreparer(int width, int height, const Options& options)
    : options_(options), width_(static_cast<std::size_t>(width)), original_{width, height}
{
    const detail::Placement placement = detail::place(width, height, options_);
    std::optional<detail::Filter> art_filter;
    // Art goes first, so that its filter is known when the photo's turn comes.
    for (const Kind kind : {Kind::art, Kind::photo}) {
        if (options_.kind != Kind::automatic && options_.kind != kind) continue;
        const detail::Filter filter = detail::kernel_for(kind, options_, placement);
        if (kind == Kind::art && shrinks_art(width, height, options_, kind)) {
            step_ = detail::drawing_step(width, height, options_);
            drawing_.emplace(RgbaImage{(width + step_ - 1) / step_, 0, {}});
            // The size of the finished drawing, with both sides rounded up as in subsampled.
            // Reserving it now means that add_row can append without moving the pixels.
            drawing_bytes_ = static_cast<std::size_t>(drawing_->width) *
                             static_cast<std::size_t>((height + step_ - 1) / step_) * detail::rgba_channels;
            drawing_->pixels.reserve(drawing_bytes_);
            continue;
        }
        // A kernel named in the options gives both kinds the same filter; then art_ serves both
        // and photo_ stays empty, which add_row and finish allow for. When art keeps a drawing
        // instead, art_filter is empty, matches nothing, and the photo gets its resampler.
        if (kind == Kind::photo && art_filter == filter) continue;  // one picture serves both
        (kind == Kind::art ? art_ : photo_).emplace(placement, filter);
        if (kind == Kind::art) art_filter = filter;
    }
}

// With an automatic kind this is the verdict on the rows counted so far, so it is final only after
// the last row.
Kind RowPreparer::kind() const { return options_.kind != Kind::automatic ? options_.kind : count_.kind(); }

// Rows must come from the top, each once, because the drawing simply appends what it gets. Each
// must hold the full width at 4 bytes a pixel.
void RowPreparer::add_row(int y, const std::uint8_t* rgba)
{
    if (options_.kind == Kind::automatic && !count_.past_limit()) {
        count_.add(rgba, width_);
        // The art side is dropped only if a photo resampler exists. Without one, art_ is the
        // shared picture and must go on receiving rows.
        if (count_.past_limit() && photo_) {  // a photo: what art needs goes
            art_.reset();
            drawing_.reset();
        }
    }
    if (art_) art_->add_row(y, rgba);
    if (photo_) photo_->add_row(y, rgba);
    // The first row is always kept: with step 4 a height of 10 keeps rows 0, 4 and 8. The
    // drawing's height starts at 0 and counts the kept rows, so it is right only once all rows
    // have come.
    if (drawing_ && y % step_ == 0) {
        // Every step-th pixel of every step-th row, as prepare takes them.
        for (std::size_t x = 0; x < width_; x += static_cast<std::size_t>(step_)) {
            const std::uint8_t* pixel = rgba + x * detail::rgba_channels;
            drawing_->pixels.insert(drawing_->pixels.end(), pixel, pixel + detail::rgba_channels);
        }
        ++drawing_->height;
    }
}

// To be called after the last row, when the count of colours is complete. Invalid options for
// levels show up here, as the status from prepare_drawing or reduce.
Result RowPreparer::finish()
{
    Options decided = options_;
    // The kind is fixed in the copy; otherwise reduce would judge the resampled picture again and
    // might decide differently.
    decided.kind = kind();
    if (decided.kind == Kind::art && drawing_) return detail::prepare_drawing(*drawing_, step_, original_, decided);
    // art_ is also taken for a photo when photo_ is empty, which is the case of one filter for
    // both kinds.
    std::optional<detail::RowResampler>& fitted = decided.kind == Kind::art || !photo_ ? art_ : photo_;
    return reduce(fitted->finish(), decided);
}

// Tiles come row by row, left to right. What is left over at the right and bottom is dropped: a
// sheet 70 wide cut in 32s gives tiles at 0 and 32 and leaves 6 columns out. An unusable sheet or
// tile size gives an empty list.
std::vector<RgbaImage> cut_tiles(const RgbaImage& sheet, int tile_width, int tile_height)
{
    std::vector<RgbaImage> tiles;
    if (!valid_picture(sheet) || tile_width <= 0 || tile_height <= 0) return tiles;
    const auto row_bytes = static_cast<std::size_t>(tile_width) * detail::rgba_channels;
    for (int top = 0; top + tile_height <= sheet.height; top += tile_height) {
        for (int left = 0; left + tile_width <= sheet.width; left += tile_width) {
            RgbaImage tile{tile_width, tile_height, {}};
            tile.pixels.reserve(row_bytes * static_cast<std::size_t>(tile_height));
            for (int y = top; y < top + tile_height; ++y) {
                const auto from = sheet.pixels.begin() +
                                  static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * static_cast<std::size_t>(sheet.width) +
                                                               static_cast<std::size_t>(left)) * detail::rgba_channels);
                tile.pixels.insert(tile.pixels.end(), from, from + static_cast<std::ptrdiff_t>(row_bytes));
            }
            tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

// Decides the levels over all frames together, then makes each frame with that decision, so that a
// colour does not change its level from frame to frame when no dither is used. If a frame fails,
// those before it are still in the result, so the status has to be read first.
FramesResult prepare_frames(std::span<const RgbaImage> inputs, const Options& options)
{
    FramesResult frames;
    if (!detail::valid_geometry(options) || !valid_levels(options)) {
        frames.status = Status::bad_options;
        return frames;
    }
    // One unusable frame refuses the whole set.
    if (inputs.empty() || !std::all_of(inputs.begin(), inputs.end(), valid_picture)) {
        frames.status = Status::empty_picture;
        return frames;
    }
    // One kind for all: art only when all frames' colours together are few.
    const Kind kind = options.kind != Kind::automatic ? options.kind : detail::colour_kind(inputs);
    Options shared = options;
    shared.kind = kind;
    // Settled before the stack is reduced, so that the stack and each frame work with the same
    // dither.
    if (shared.dither == Dither::automatic && kind == Kind::photo) shared.dither = Dither::blue_noise;
    // Art made smaller is decided on the frames as drawn (see shrunk_art),
    // every step-th pixel of the large ones.
    const bool drawn = std::any_of(inputs.begin(), inputs.end(),
                                   [&](const RgbaImage& input) { return shrinks_art(input.width, input.height, shared, kind); });
    std::vector<RgbaImage> fitted;  // the frames resampled, or the large frames' drawings
    std::vector<int> steps(inputs.size(), 1);
    std::vector<const RgbaImage*> decide_over;
    // Needed for more than speed: decide_over points at elements of fitted, and a reallocation
    // would leave those pointers dangling. At most one picture is added for each input, so this
    // capacity is enough.
    fitted.reserve(inputs.size());
    for (std::size_t f = 0; f < inputs.size(); ++f) {
        const RgbaImage& input = inputs[f];
        if (!drawn) {
            fitted.push_back(resample_as(input, shared, kind));
            decide_over.push_back(&fitted.back());
            continue;
        }
        if (shrinks_art(input.width, input.height, shared, kind)) steps[f] = detail::drawing_step(input.width, input.height, shared);
        if (steps[f] > 1) fitted.push_back(subsampled(input, steps[f]));
        // With step 1 this points at the caller's own frame instead of a copy. The entries of
        // decide_over keep the order of inputs, one for each.
        decide_over.push_back(steps[f] > 1 ? &fitted.back() : &input);
    }

    // The level of each colour decided once, over the frames stacked. Frames
    // of several widths (pictures of a batch) fit no stack of rows: they are
    // stacked as one column of pixels, which gives colours the same levels
    // where no dither places them.
    const bool one_width = std::all_of(decide_over.begin(), decide_over.end(),
                                       [&](const RgbaImage* frame) { return frame->width == decide_over[0]->width; });
    RgbaImage stacked{one_width ? decide_over[0]->width : 1, 0, {}};
    std::vector<int> heights;  // each frame's rows in the stack
    for (const RgbaImage* frame : decide_over) {
        // In the single column each pixel is a row: a 10 x 4 frame takes 40. Either way the
        // frame's pixels lie together in the stack and in reading order.
        const int rows = one_width ? frame->height : frame->width * frame->height;
        stacked.height += rows;
        heights.push_back(rows);
        stacked.pixels.insert(stacked.pixels.end(), frame->pixels.begin(), frame->pixels.end());
    }
    const Result decided = detail::reduce_levels(stacked, shared, kind, heights);
    if (decided.status != Status::ok) {
        frames.status = decided.status;
        frames.unmapped = decided.unmapped;
        return frames;
    }
    frames.kind_used = kind;
    frames.dither_used = decided.dither_used;
    frames.mapping = decided.mapping;
    frames.shows_background = decided.shows_background;
    // Without a dither each colour has one level, so the mapping found over the stack becomes the
    // fixed colours for the frames reduced one by one below. A dither gives one colour several
    // levels, which a map cannot hold.
    if (decided.dither_used == Dither::none && !options.classic) shared.map = decided.mapping;
    std::size_t at = 0;  // the frame's first pixel in the stack
    for (std::size_t f = 0; f < inputs.size(); ++f) {
        const RgbaImage& input = inputs[f];
        const RgbaImage& decided_on = *decide_over[f];
        const std::size_t pixels = static_cast<std::size_t>(decided_on.width) * static_cast<std::size_t>(decided_on.height);
        // Three routes. If no frame is shrunk art, the resampled frame is reduced with the shared
        // options. A shrunk one takes its own stretch of the levels already decided in the stack.
        // A frame kept or enlarged among shrunk ones is resampled now, since only its drawn form
        // was in the stack.
        Result result = !drawn ? detail::reduce_levels(decided_on, shared, kind)
                        : shrinks_art(input.width, input.height, shared, kind)
                            ? shrunk_art(decided_on, std::span(decided.image.levels).subspan(at, pixels), shared, steps[f],
                                         {input.width, input.height})
                            : detail::reduce_levels(resample_as(input, shared, kind), shared, kind);
        // Moves on for every frame, including those that did not read their levels from the stack,
        // or the next frame would get its neighbour's. Two 10 x 4 frames start at 0 and 40.
        at += pixels;
        if (result.status != Status::ok) {
            frames.status = result.status;
            frames.unmapped = result.unmapped;
            return frames;
        }
        // Overwritten each time, so for frames of different heights the last one's value remains.
        frames.picture_height = result.picture_height;
        frames.frames.push_back(std::move(result.image));
    }
    return frames;
}

}  // namespace qvk::prep
