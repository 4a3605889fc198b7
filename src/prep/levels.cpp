// SPDX-License-Identifier: MIT
#include "prep/levels.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "prep/assign.h"
#include "prep/blue_noise.h"
#include "prep/colour.h"
#include "prep/kind.h"
#include "prep/rotate.h"
#include "prep/spread.h"
#include "prep/tone.h"

namespace qvk::prep::detail {

namespace {

using std::int32_t;
using std::int64_t;

constexpr int no_level = -1;  // a pixel whose level the dither decides
constexpr int max_level = level_count - 1;

// Spread's key for the background's pixels: past every 24-bit rgb, so that
// they are a colour apart from opaque pixels of the background's grey.
constexpr std::uint32_t background_key = 0x1000000;

constexpr int bayer_size = 8;
constexpr int bayer_cells = bayer_size * bayer_size;

// Built by doubling: each cell of the smaller matrix becomes 4m, 4m+2, 4m+3, 4m+1.
constexpr std::array<std::array<std::uint8_t, bayer_size>, bayer_size> make_bayer()
{
    std::array<std::array<std::uint8_t, bayer_size>, bayer_size> m{};
    for (int size = 1; size < bayer_size; size *= 2) {
        for (int y = size - 1; y >= 0; --y) {
            for (int x = size - 1; x >= 0; --x) {
                const int v = 4 * m[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                const int quadrant[2][2] = {{v, v + 2}, {v + 3, v + 1}};
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        m[static_cast<std::size_t>(y + dy * size)][static_cast<std::size_t>(x + dx * size)] =
                            static_cast<std::uint8_t>(quadrant[dy][dx]);
                    }
                }
            }
        }
    }
    return m;
}

constexpr auto bayer = make_bayer();
static_assert(bayer[0][0] == 0 && bayer[0][1] == 32 && bayer[1][1] == 16 && bayer[7][7] == 21);

// The picture after compositing: colour, luminance and fixed level per pixel.
struct Composited {
    std::vector<std::uint32_t> rgb;
    std::vector<int32_t> luma;
    std::vector<std::int8_t> fixed;  // the level of a mapped colour or exact grey, else no_level
    // 1 where the pixel is transparent: it shows the background, whose
    // level it takes (fixed), whatever an opaque pixel of its rgb takes.
    std::vector<std::uint8_t> background;
    std::vector<std::uint8_t> translucent;  // 1 where mixed with the background
    std::size_t fixed_count = 0;     // pixels with a fixed level
};

class Levels {
public:
    explicit Levels(const Options& options) : options_(options)
    {
        grey_level_.fill(no_level);
        for (int k = 0; k < level_count; ++k) {
            const std::uint8_t grey = options.greys[static_cast<std::size_t>(k)];
            grey_level_[grey] = static_cast<std::int8_t>(k);
            target_[static_cast<std::size_t>(k)] = linear_of_srgb[grey];
        }
        for (int k = 0; k < max_level; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            lightness_step_[kk] = lightness_midpoint(options.greys[kk], options.greys[kk + 1]);
            linear_step_[kk] = (target_[kk] + target_[kk + 1]) / 2;
        }
        map_.reserve(options.map.size());
        for (const FixedColour& fixed : options.map) map_.emplace_back(fixed.rgb, static_cast<std::int8_t>(fixed.level));
        std::sort(map_.begin(), map_.end());
    }

    // An exact grey's level (r = g = b = one of the greys), or no_level.
    int exact_grey_level(std::uint32_t rgb) const
    {
        const std::uint32_t grey = rgb & 0xFF;
        return rgb == grey * 0x010101u ? grey_level_[grey] : no_level;
    }

    // A mapped colour's level, or an exact grey's, or no_level.
    int fixed_level(std::uint32_t rgb, bool greys_fixed) const
    {
        if (!map_.empty()) {
            const auto found = std::lower_bound(map_.begin(), map_.end(), std::pair{rgb, std::int8_t{-128}});
            if (found != map_.end() && found->first == rgb) return found->second;
        }
        return greys_fixed ? exact_grey_level(rgb) : no_level;
    }

    Composited composite(const RgbaImage& picture) const
    {
        const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
        Composited out;
        out.rgb.resize(count);
        out.luma.resize(count);
        out.fixed.resize(count);
        out.background.resize(count);
        out.translucent.resize(count);
        // Toned, an exact grey is a colour like any other.
        const bool greys_fixed = !options_.classic && !options_.tone.any();
        if (map_.empty()) {
            composite_pixels<false>(picture, greys_fixed, out);
        } else {
            composite_pixels<true>(picture, greys_fixed, out);
        }
        return out;
    }

    // Nearest grey in CIE lightness: the count of steps below, which rise
    // with the greys.
    int nearest_in_lightness(int32_t luma) const
    {
        int level = 0;
        for (const double step : lightness_step_) level += luma > step ? 1 : 0;
        return level;
    }

    // Between the two greys around it, the upper one for the share of the
    // matrix's cells that its place between them (in linear light) gives;
    // strength (percent) scales the thresholds' swing around the middle.
    static int ordered(const std::array<int32_t, level_count>& target, int32_t luma, int64_t rank, int64_t cells,
                       int64_t strength)
    {
        if (luma <= target[0]) return 0;
        int level = 0;
        for (std::size_t k = 1; k < level_count; ++k) level += luma >= target[k] ? 1 : 0;
        if (level == max_level) return max_level;
        const auto k = static_cast<std::size_t>(level);
        const int64_t threshold = full_strength * cells + (2 * rank + 1 - cells) * strength;
        const bool up = 2 * cells * full_strength * int64_t{luma - target[k]} > threshold * (target[k + 1] - target[k]);
        return level + (up ? 1 : 0);
    }
    const std::array<int32_t, level_count>& targets() const { return target_; }
    const std::array<int32_t, max_level>& linear_steps() const { return linear_step_; }

    int32_t target(int level) const { return target_[static_cast<std::size_t>(level)]; }

private:
    template <bool mapped>
    void composite_pixels(const RgbaImage& picture, bool greys_fixed, Composited& out) const
    {
        const std::size_t count = out.rgb.size();
        const std::uint8_t background = options_.greys[static_cast<std::size_t>(options_.background)];
        const int64_t background_linear = linear_of_srgb[background];
        std::array<std::int8_t, 256> exact_grey = grey_level_;
        if (!greys_fixed) exact_grey.fill(no_level);
        std::uint32_t last_rgb = 0;
        int last_fixed = fixed_level(0, greys_fixed);
        const std::uint8_t* p = picture.pixels.data();
        for (std::size_t i = 0; i < count; ++i, p += rgba_channels) {
            std::uint8_t c[3] = {p[0], p[1], p[2]};
            const int64_t alpha = p[3];
            if (alpha == 255) [[likely]] {
            } else if (alpha == 0) {
                c[0] = c[1] = c[2] = background;
            } else {
                out.translucent[i] = 1;
                for (std::uint8_t& channel : c) {
                    const int64_t mixed = (linear_of_srgb[channel] * alpha + background_linear * (255 - alpha) + 127) / 255;
                    channel = srgb_of_linear(static_cast<int32_t>(mixed));
                }
            }
            const std::uint32_t rgb = rgb_of(c);
            int fixed = no_level;
            if constexpr (mapped) {
                // Neighbours often share a colour: one map look-up for a run.
                if (rgb != last_rgb) {
                    last_rgb = rgb;
                    last_fixed = fixed_level(rgb, greys_fixed);
                }
                fixed = last_fixed;
            } else {
                if (c[0] == c[1] && c[1] == c[2]) fixed = exact_grey[c[0]];
            }
            if (alpha == 0) {
                fixed = options_.background;
                out.background[i] = 1;
            }
            out.rgb[i] = rgb;
            out.luma[i] = luminance(c[0], c[1], c[2]);
            out.fixed[i] = static_cast<std::int8_t>(fixed);
            out.fixed_count += fixed != no_level ? 1 : 0;
        }
    }

    const Options& options_;
    std::array<std::int8_t, 256> grey_level_{};
    std::array<int32_t, level_count> target_{};           // the greys in linear light
    std::array<double, max_level> lightness_step_{};      // linear value halfway in L* between two greys
    std::array<int32_t, max_level> linear_step_{};        // halfway in linear light
    std::vector<std::pair<std::uint32_t, std::int8_t>> map_;
};

struct Spread {
    int dx;  // along the row's direction of travel
    int dy;
    int share;
};

// Floyd-Steinberg passes all of the error on; Atkinson passes 6/8 of it and
// keeps contrast.
constexpr Spread floyd_steinberg[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
constexpr int floyd_steinberg_whole = 16;
constexpr Spread atkinson[] = {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}};
constexpr int atkinson_whole = 8;
// Jarvis-Judice-Ninke, Stucki and Sierra spread wider, over two rows below:
// smoother ramps, fewer worms; Sierra Lite is Floyd-Steinberg's cheap cousin.
constexpr Spread jarvis[] = {{1, 0, 7},  {2, 0, 5},  {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5},
                             {2, 1, 3},  {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5},  {1, 2, 3}, {2, 2, 1}};
constexpr int jarvis_whole = 48;
constexpr Spread stucki[] = {{1, 0, 8},  {2, 0, 4},  {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4},
                             {2, 1, 2},  {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4},  {1, 2, 2}, {2, 2, 1}};
constexpr int stucki_whole = 42;
constexpr Spread sierra[] = {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5},
                             {1, 1, 4}, {2, 1, 2}, {-1, 2, 2}, {0, 2, 3},  {1, 2, 2}};
constexpr int sierra_whole = 32;
constexpr Spread sierra_lite[] = {{1, 0, 2}, {-1, 1, 1}, {0, 1, 1}};
constexpr int sierra_lite_whole = 4;
constexpr int spread_rows = 3;
constexpr int spread_margin = 2;  // columns either side of the picture in the error rows

template <const auto& spread>
constexpr bool fits_margin()
{
    for (const Spread& s : spread) {
        if (s.dx < -spread_margin || s.dx > spread_margin || s.dy < 0 || s.dy >= spread_rows || (s.dy == 0 && s.dx <= 0))
            return false;
    }
    return true;
}

// A value with its error lies within linear_max of the greys, so a residue
// is at most 2 linear_max: times the strength and a share, small enough for
// 32-bit arithmetic, which then rounds as 64-bit would.
template <const auto& spread>
constexpr bool fits_int32()
{
    for (const Spread& s : spread) {
        if (int64_t{2} * linear_max * full_strength * s.share > std::numeric_limits<int32_t>::max()) return false;
    }
    return true;
}

// The nearest grey in linear light, as the count of steps below the value:
// the steps rise with the greys.
inline int nearest_level(const std::array<int32_t, max_level>& steps, int32_t value)
{
    int level = 0;
    for (const int32_t step : steps) level += value > step ? 1 : 0;
    return level;
}

// One row of error diffusion in the direction step (1 or -1). The error
// rows' margins take what would fall beside the picture, and the slots of
// fixed pixels or of rows below the picture take theirs: none of them is
// ever read, so no neighbour needs a test.
template <const auto& spread, int whole, bool full, int step>
void diffuse_row(const int32_t* luma, const std::int8_t* fixed, std::uint8_t* out, int width,
                 const std::array<int32_t*, spread_rows>& error, const std::array<int32_t, level_count>& target,
                 const std::array<int32_t, max_level>& steps, int strength)
{
    const int32_t darkest = target[0];
    const int32_t lightest = target[max_level];
    // Values with their error are bounded, so that no stretch of
    // unreachable values can pile error up without end.
    const int32_t floor = darkest - linear_max;
    const int32_t ceiling = lightest + linear_max;
    for (int n = 0; n < width; ++n) {
        const int x = step > 0 ? n : width - 1 - n;
        if (fixed[x] != no_level) {
            // A fixed pixel keeps its level and neither takes nor passes on error.
            out[x] = static_cast<std::uint8_t>(fixed[x]);
            continue;
        }
        const int32_t value = std::clamp(std::clamp(luma[x], darkest, lightest) + error[0][x], floor, ceiling);
        const int level = nearest_level(steps, value);
        out[x] = static_cast<std::uint8_t>(level);
        int32_t residue = value - target[static_cast<std::size_t>(level)];
        if constexpr (!full) residue = residue * strength / full_strength;
        [&]<std::size_t... k>(std::index_sequence<k...>) {
            ((error[static_cast<std::size_t>(spread[k].dy)][x + spread[k].dx * step] += residue * spread[k].share / whole), ...);
        }(std::make_index_sequence<std::size(spread)>{});
    }
}

template <const auto& spread, int whole, bool full>
void diffuse_with(const Levels& levels, const Composited& picture, int width, int height, int strength,
                  std::vector<std::uint8_t>& out)
{
    static_assert(fits_margin<spread>() && fits_int32<spread>());
    const auto row_size = static_cast<std::size_t>(width + 2 * spread_margin);
    std::vector<int32_t> rows(row_size * spread_rows, 0);
    std::array<int32_t*, spread_rows> error{};
    for (std::size_t r = 0; r < spread_rows; ++r) error[r] = rows.data() + r * row_size + spread_margin;
    for (int y = 0; y < height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        const int32_t* luma = picture.luma.data() + at;
        const std::int8_t* fixed = picture.fixed.data() + at;
        std::uint8_t* row = out.data() + at;
        if (y % 2 == 0) {  // serpentine
            diffuse_row<spread, whole, full, 1>(luma, fixed, row, width, error, levels.targets(), levels.linear_steps(), strength);
        } else {
            diffuse_row<spread, whole, full, -1>(luma, fixed, row, width, error, levels.targets(), levels.linear_steps(), strength);
        }
        std::rotate(error.begin(), error.begin() + 1, error.end());
        std::fill(error.back() - spread_margin, error.back() - spread_margin + row_size, 0);
    }
}

template <const auto& spread, int whole>
void diffuse(const Levels& levels, const Composited& picture, int width, int height, int strength,
             std::vector<std::uint8_t>& out)
{
    if (strength == full_strength) {
        diffuse_with<spread, whole, true>(levels, picture, width, height, strength, out);
    } else {
        diffuse_with<spread, whole, false>(levels, picture, width, height, strength, out);
    }
}

// Every colour whose pixels all took one level, darkest first; the
// background's pixels are not a colour of the picture.
std::vector<FixedColour> uniform_colours(const Composited& picture, const std::vector<std::uint8_t>& out,
                                         bool fixed_only)
{
    if (fixed_only && picture.fixed_count == 0) return {};
    // Colour and pixel in one key, sorted as the pair would be (a picture at
    // its target size has far fewer than 2^32 pixels).
    std::vector<std::uint64_t> order;
    order.reserve(fixed_only ? picture.fixed_count : picture.rgb.size());
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
        if (picture.background[i] == 0 && (!fixed_only || picture.fixed[i] != no_level))
            order.push_back((std::uint64_t{picture.rgb[i]} << 32) | i);
    }
    std::sort(order.begin(), order.end());
    const auto colour = [&order](std::size_t at) { return static_cast<std::uint32_t>(order[at] >> 32); };
    const auto pixel = [&order](std::size_t at) { return static_cast<std::size_t>(order[at] & 0xFFFFFFFFu); };
    // Luminance (0 to linear_max), colour and level in one key: each colour
    // comes once, so the keys sort by luminance, then colour.
    std::vector<std::uint64_t> found;
    for (std::size_t a = 0; a < order.size();) {
        std::size_t b = a;
        const std::uint8_t level = out[pixel(a)];
        bool uniform = true;
        for (; b < order.size() && colour(b) == colour(a); ++b) uniform = uniform && out[pixel(b)] == level;
        if (uniform) {
            const auto luma = static_cast<std::uint32_t>(picture.luma[pixel(a)]);
            found.push_back((std::uint64_t{luma} << 32) | (std::uint64_t{colour(a)} << 8) | level);
        }
        a = b;
    }
    std::sort(found.begin(), found.end());
    std::vector<FixedColour> mapping;
    mapping.reserve(found.size());
    for (const std::uint64_t key : found) {
        mapping.push_back({static_cast<std::uint32_t>((key >> 8) & 0xFFFFFFu), static_cast<std::uint8_t>(key & 0xFFu)});
    }
    return mapping;
}

// Art's levels: each colour (an rgb with its toned luminance, which tone's
// sharpening can vary) one level, decided over all frames together.
// An anti-aliased drawing's levels (more colours than a palette: keys give
// each colour's rgb above bit 32, its translucency in bit 63). Its rare
// blends of two of its colours are its edges: they take part in no choice,
// or they would push the drawing's own colours off their levels to keep
// levels of their own, but each takes the level nearest to its mix of its
// two colours' greys, as an edge drawn in the greys would be.
std::vector<std::uint8_t> levels_with_edges(std::span<const ArtColour> colours, std::span<const std::uint64_t> keys,
                                            std::span<const ArtFrame> frames, const Options& options, bool any_background)
{
    constexpr std::uint64_t translucent_bit = std::uint64_t{1} << 63;
    const auto rgb_at = [&](std::size_t c) { return static_cast<std::uint32_t>((keys[c] & ~translucent_bit) >> 32); };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> frequent;  // pixels, colour index
    std::uint64_t opaque = 0;
    for (std::size_t c = 0; c < colours.size(); ++c) {
        frequent.emplace_back(colours[c].count, static_cast<std::uint32_t>(c));
        opaque += colours[c].count;
    }
    sort_most_frequent_first(frequent);
    const auto rare = static_cast<std::uint64_t>(blend_max_share * static_cast<double>(opaque));
    struct Edge {
        std::size_t colour, from, to;
        double along;
    };
    std::vector<Edge> edges;
    std::vector<std::size_t> drawn;  // the drawing's own colours, most frequent first
    std::vector<std::size_t> kept_as(colours.size(), colours.size());
    for (const auto& [pixels, index] : frequent) {
        const std::size_t c = index;
        bool edge = false;
        if (pixels <= rare && colours[c].pinned == no_level && !colours[c].translucent) {
            for (std::size_t i = 0; i < drawn.size() && !edge; ++i) {
                for (std::size_t j = 0; j < i && !edge; ++j) {
                    if (const auto t = blend_position(rgb_at(c), rgb_at(drawn[i]), rgb_at(drawn[j]))) {
                        edges.push_back({c, drawn[i], drawn[j], *t});
                        edge = true;
                    }
                }
            }
        }
        if (edge) continue;
        if (drawn.size() < art_max_colours) drawn.push_back(c);
        kept_as[c] = 0;
    }
    std::vector<ArtColour> kept;
    for (std::size_t c = 0; c < colours.size(); ++c) {
        if (kept_as[c] == colours.size()) continue;
        kept_as[c] = kept.size();
        kept.push_back(colours[c]);
    }
    std::vector<ArtFrame> kept_frames(frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        kept_frames[f].pixels = frames[f].pixels;
        for (const auto& [colour, pixels] : frames[f].colours) {
            if (kept_as[colour] != colours.size()) kept_frames[f].colours.emplace_back(kept_as[colour], pixels);
        }
    }
    const std::vector<std::uint8_t> kept_level =
        assign_art_levels(kept, kept_frames, options.greys, {any_background, options.background});
    std::vector<std::uint8_t> level(colours.size(), 0);
    for (std::size_t c = 0; c < colours.size(); ++c) {
        if (kept_as[c] != colours.size()) level[c] = kept_level[kept_as[c]];
    }
    for (const Edge& edge : edges) {
        const double from = options.greys[level[edge.from]];
        const double grey = from + edge.along * (options.greys[level[edge.to]] - from);
        int nearest = 0;
        for (int k = 1; k < level_count; ++k) {
            if (std::abs(grey - options.greys[static_cast<std::size_t>(k)]) <
                std::abs(grey - options.greys[static_cast<std::size_t>(nearest)]))
                nearest = k;
        }
        level[edge.colour] = static_cast<std::uint8_t>(nearest);
    }
    return level;
}

void assign_levels(const Levels& levels, const Composited& picture, const Options& options, int width,
                   std::span<const int> frame_heights, std::vector<std::uint8_t>& out)
{
    const std::size_t count = picture.rgb.size();
    // Semi-transparent pixels are colours apart from opaque ones of the same rgb.
    constexpr std::uint64_t translucent_bit = std::uint64_t{1} << 63;
    const auto key_of = [&](std::size_t i) {
        return (std::uint64_t{picture.rgb[i]} << 32) | static_cast<std::uint32_t>(picture.luma[i]) |
               (picture.translucent[i] != 0 ? translucent_bit : 0);
    };
    std::vector<std::uint64_t> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (picture.background[i] == 0) keys.push_back(key_of(i));
    }
    const bool any_background = keys.size() < count;
    const bool greys_fixed = !options.tone.any();
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<ArtColour> colours(keys.size());
    for (std::size_t c = 0; c < keys.size(); ++c) {
        const auto rgb = static_cast<std::uint32_t>((keys[c] & ~translucent_bit) >> 32);
        const Lab lab = lab_of_rgb(rgb);
        colours[c].lightness = lightness_of_linear(static_cast<int32_t>(keys[c] & 0xFFFFFFFFu)) / (lightness_max / 100.0);
        colours[c].a = lab.a;
        colours[c].b = lab.b;
        // Strict promises exact greys their levels; otherwise they are kept
        // there unless a sprite would vanish.
        colours[c].pinned = levels.fixed_level(rgb, options.strict && greys_fixed);
        colours[c].exact = greys_fixed ? levels.exact_grey_level(rgb) : no_level;
        colours[c].translucent = (keys[c] & translucent_bit) != 0;
    }
    std::vector<std::uint32_t> index_of(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (picture.background[i] != 0) continue;
        index_of[i] = static_cast<std::uint32_t>(std::lower_bound(keys.begin(), keys.end(), key_of(i)) - keys.begin());
        ++colours[index_of[i]].count;
    }
    const std::vector<int> whole{static_cast<int>(count / static_cast<std::size_t>(width))};
    const std::span<const int> heights = frame_heights.empty() ? std::span<const int>(whole) : frame_heights;
    std::vector<ArtFrame> frames;
    std::vector<std::size_t> in_frame(colours.size(), 0);
    std::size_t at = 0;
    for (const int height : heights) {
        ArtFrame& frame = frames.emplace_back();
        frame.pixels = static_cast<std::size_t>(height) * static_cast<std::size_t>(width);
        for (std::size_t i = at; i < at + frame.pixels; ++i) {
            if (picture.background[i] == 0 && in_frame[index_of[i]]++ == 0) frame.colours.emplace_back(index_of[i], 0);
        }
        for (auto& [colour, pixels] : frame.colours) {
            pixels = in_frame[colour];
            in_frame[colour] = 0;
        }
        at += frame.pixels;
    }
    const std::vector<std::uint8_t> level = colours.size() > art_max_colours
                                                ? levels_with_edges(colours, keys, frames, options, any_background)
                                                : assign_art_levels(colours, frames, options.greys, {any_background, options.background});
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = picture.background[i] != 0 ? static_cast<std::uint8_t>(options.background) : level[index_of[i]];
    }
}

// Whether a transparent pixel took the background level.
bool shows_background(const Composited& picture, const std::vector<std::uint8_t>& out, int background)
{
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (picture.background[i] != 0 && out[i] == background) return true;
    }
    return false;
}

// The rows up to a whole band repeat the picture's last row, so that they
// do not show under an opaque picture; where that row is transparent (a
// sprite's clear pixels, letterbox bars) they are the background.
void pad_rows(LevelImage& image, const RgbaImage& fitted, int background)
{
    const int padded = padded_height(image.height);
    const auto width = static_cast<std::size_t>(image.width);
    std::vector<std::uint8_t> last(width, static_cast<std::uint8_t>(background));
    if (image.height > 0) {
        const std::size_t row = static_cast<std::size_t>(image.height - 1) * width;
        for (std::size_t x = 0; x < width; ++x) {
            if (fitted.pixels[(row + x) * rgba_channels + 3] >= opaque_alpha) last[x] = image.levels[row + x];
        }
    }
    for (int y = image.height; y < padded; ++y) image.levels.insert(image.levels.end(), last.begin(), last.end());
    image.height = padded;
}

}  // namespace

int bayer_rank(int x, int y)
{
    return bayer[static_cast<std::size_t>(y % bayer_size)][static_cast<std::size_t>(x % bayer_size)];
}

Result nearest_greys(const RgbaImage& fitted, const Options& options)
{
    Result result;
    result.kind_used = Kind::art;
    result.dither_used = Dither::none;
    result.image.width = fitted.width;
    result.image.height = fitted.height;
    result.picture_height = fitted.height;
    const std::size_t count = static_cast<std::size_t>(fitted.width) * static_cast<std::size_t>(fitted.height);
    result.image.levels.resize(count);
    const int background_grey = options.greys[static_cast<std::size_t>(options.background)];
    // The nearest grey of each value, the darker of two as near.
    std::array<std::uint8_t, 256> nearest{};
    for (int grey = 0; grey < 256; ++grey) {
        int level = 0;
        for (int k = 1; k < level_count; ++k) {
            const auto at = static_cast<std::size_t>(k);
            if (std::abs(grey - options.greys[at]) < std::abs(grey - options.greys[static_cast<std::size_t>(level)])) level = k;
        }
        nearest[static_cast<std::size_t>(grey)] = static_cast<std::uint8_t>(level);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = fitted.pixels.data() + i * rgba_channels;
        const int alpha = p[3];
        if (alpha == 0) {
            result.image.levels[i] = static_cast<std::uint8_t>(options.background);
            result.shows_background = true;
            continue;
        }
        // A pixel at a transparent edge is partly the background's grey.
        const int grey = (p[0] * alpha + background_grey * (255 - alpha) + 127) / 255;
        result.image.levels[i] = nearest[static_cast<std::size_t>(grey)];
    }
    pad_rows(result.image, fitted, options.background);
    return result;
}

Result reduce_levels(const RgbaImage& fitted, const Options& options, Kind kind, std::span<const int> frame_heights)
{
    const Levels levels(options);
    Composited picture = levels.composite(fitted);
    const int width = fitted.width;
    const int height = fitted.height;
    const std::size_t count = picture.rgb.size();

    Result result;
    result.kind_used = kind;
    if (options.strict) {
        for (std::size_t i = 0; i < count; ++i) {
            // In classic mode exact greys are not fixed, but they are still allowed.
            if (picture.fixed[i] != no_level || levels.fixed_level(picture.rgb[i], true) != no_level) continue;
            const std::uint32_t refused = picture.rgb[i];
            result.status = Status::unmapped_colour;
            result.unmapped.rgb = refused;
            result.unmapped.count = static_cast<std::size_t>(std::count(picture.rgb.begin() + static_cast<std::ptrdiff_t>(i),
                                                                        picture.rgb.end(), refused));
            result.unmapped.x = static_cast<int>(i % static_cast<std::size_t>(width));
            result.unmapped.y = static_cast<int>(i / static_cast<std::size_t>(width));
            return result;
        }
    }

    result.image.width = width;
    result.image.height = height;
    result.picture_height = height;
    result.image.levels.assign(count, 0);
    std::vector<std::uint8_t>& out = result.image.levels;

    if (options.classic) {
        result.dither_used = Dither::none;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t rgb = picture.rgb[i];
            out[i] = static_cast<std::uint8_t>(picture.fixed[i] != no_level
                                                   ? picture.fixed[i]
                                                   : qvk::grey_level(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                                                                     static_cast<int>(rgb >> 16)));
        }
        return result;
    }

    if (options.tone.any()) apply_tone(options.tone, fitted, picture.luma);

    Dither dither = options.dither;
    if (dither == Dither::automatic) dither = kind == Kind::art ? Dither::none : Dither::floyd_steinberg;
    if (options.dither_strength == 0) dither = Dither::none;
    result.dither_used = dither;
    const int strength = options.dither_strength;
    const auto ordered = [&](auto rank_of, int64_t cells) {
        for (int y = 0; y < height; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = 0; x < width; ++x) {
                const std::size_t i = at + static_cast<std::size_t>(x);
                out[i] = static_cast<std::uint8_t>(picture.fixed[i] != no_level
                                                       ? picture.fixed[i]
                                                       : Levels::ordered(levels.targets(), picture.luma[i], rank_of(x, y), cells, strength));
            }
        }
    };
    switch (dither) {
    case Dither::floyd_steinberg:
        diffuse<floyd_steinberg, floyd_steinberg_whole>(levels, picture, width, height, strength, out);
        break;
    case Dither::atkinson:
        diffuse<atkinson, atkinson_whole>(levels, picture, width, height, strength, out);
        break;
    case Dither::jarvis:
        diffuse<jarvis, jarvis_whole>(levels, picture, width, height, strength, out);
        break;
    case Dither::stucki:
        diffuse<stucki, stucki_whole>(levels, picture, width, height, strength, out);
        break;
    case Dither::sierra:
        diffuse<sierra, sierra_whole>(levels, picture, width, height, strength, out);
        break;
    case Dither::sierra_lite:
        diffuse<sierra_lite, sierra_lite_whole>(levels, picture, width, height, strength, out);
        break;
    case Dither::ordered:
        ordered([](int x, int y) { return bayer_rank(x, y); }, bayer_cells);
        break;
    case Dither::blue_noise:
        ordered([](int x, int y) { return blue_noise_rank(x, y); }, blue_noise_cells);
        break;
    case Dither::none:
    case Dither::automatic: {
        const LevelRule rule = options.levels;
        if (rule == LevelRule::automatic && kind == Kind::art) {
            assign_levels(levels, picture, options, width, frame_heights, out);
        } else if (rule == LevelRule::spread) {
            std::vector<std::uint32_t> rgb = picture.rgb;
            for (std::size_t i = 0; i < count; ++i) {
                if (picture.background[i] != 0) rgb[i] = background_key;
            }
            spread_levels(rgb, picture.luma, picture.fixed, options.greys, out);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<std::uint8_t>(picture.fixed[i] != no_level ? picture.fixed[i]
                                                                                   : levels.nearest_in_lightness(picture.luma[i]));
        }
        break;
    }
    }
    result.mapping = uniform_colours(picture, out, dither != Dither::none);
    result.shows_background = shows_background(picture, out, options.background);
    pad_rows(result.image, fitted, options.background);
    return result;
}

}  // namespace qvk::prep::detail
