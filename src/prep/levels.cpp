// SPDX-License-Identifier: MIT
#include "prep/levels.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "prep/blue_noise.h"
#include "prep/colour.h"
#include "prep/rotate.h"
#include "prep/spread.h"
#include "prep/tone.h"

namespace qvk::prep::detail {

namespace {

using std::int32_t;
using std::int64_t;

constexpr int no_level = -1;  // a pixel whose level the dither decides
constexpr int max_level = level_count - 1;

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

constexpr std::uint32_t rgb_of(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// The picture after compositing: colour, luminance and fixed level per pixel.
struct Composited {
    std::vector<std::uint32_t> rgb;
    std::vector<int32_t> luma;
    std::vector<std::int8_t> fixed;  // the level of a mapped colour or exact grey, else no_level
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

    // A mapped colour's level, or an exact grey's, or no_level.
    int fixed_level(std::uint32_t rgb, bool greys_fixed) const
    {
        const auto found = std::lower_bound(map_.begin(), map_.end(), std::pair{rgb, std::int8_t{-128}});
        if (found != map_.end() && found->first == rgb) return found->second;
        const std::uint32_t grey = rgb & 0xFF;
        if (greys_fixed && rgb == grey * 0x010101u) return grey_level_[grey];
        return no_level;
    }

    Composited composite(const RgbaImage& picture) const
    {
        const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
        Composited out;
        out.rgb.resize(count);
        out.luma.resize(count);
        out.fixed.resize(count);
        const std::uint8_t background = options_.greys[static_cast<std::size_t>(options_.background)];
        const int64_t background_linear = linear_of_srgb[background];
        // Toned, an exact grey is a colour like any other.
        const bool greys_fixed = !options_.classic && !options_.tone.any();
        std::uint32_t last_rgb = 0;
        int last_fixed = fixed_level(0, greys_fixed);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = picture.pixels.data() + i * rgba_channels;
            std::uint8_t c[3] = {p[0], p[1], p[2]};
            const int64_t alpha = p[3];
            if (alpha == 0) {
                c[0] = c[1] = c[2] = background;
            } else if (alpha < 255) {
                for (std::uint8_t& channel : c) {
                    const int64_t mixed = (linear_of_srgb[channel] * alpha + background_linear * (255 - alpha) + 127) / 255;
                    channel = srgb_of_linear(static_cast<int32_t>(mixed));
                }
            }
            const std::uint32_t rgb = rgb_of(c);
            // Neighbours often share a colour: one map look-up for a run.
            if (rgb != last_rgb) {
                last_rgb = rgb;
                last_fixed = fixed_level(rgb, greys_fixed);
            }
            out.rgb[i] = rgb;
            out.luma[i] = luminance(c[0], c[1], c[2]);
            out.fixed[i] = static_cast<std::int8_t>(last_fixed);
        }
        return out;
    }

    // Nearest grey in CIE lightness.
    int nearest_in_lightness(int32_t luma) const
    {
        int level = 0;
        while (level < max_level && luma > lightness_step_[static_cast<std::size_t>(level)]) ++level;
        return level;
    }

    // Nearest grey in linear light.
    int nearest_in_linear(int32_t value) const
    {
        int level = 0;
        while (level < max_level && value > linear_step_[static_cast<std::size_t>(level)]) ++level;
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
        while (level < max_level && luma >= target[static_cast<std::size_t>(level) + 1]) ++level;
        if (level == max_level) return max_level;
        const auto k = static_cast<std::size_t>(level);
        const int64_t threshold = full_strength * cells + (2 * rank + 1 - cells) * strength;
        const bool up = 2 * cells * full_strength * int64_t{luma - target[k]} > threshold * (target[k + 1] - target[k]);
        return level + (up ? 1 : 0);
    }
    const std::array<int32_t, level_count>& targets() const { return target_; }

    int32_t target(int level) const { return target_[static_cast<std::size_t>(level)]; }

private:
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

template <std::size_t N>
void diffuse(const Levels& levels, const Composited& picture, int width, int height, const Spread (&spread)[N],
             int whole, int strength, std::vector<std::uint8_t>& out)
{
    const int32_t darkest = levels.target(0);
    const int32_t lightest = levels.target(max_level);
    // Values with their error are bounded, so that no stretch of
    // unreachable values can pile error up without end.
    const int32_t floor = darkest - linear_max;
    const int32_t ceiling = lightest + linear_max;
    const auto row_size = static_cast<std::size_t>(width + 2 * spread_margin);
    std::array<std::vector<int32_t>, spread_rows> error;
    for (auto& row : error) row.assign(row_size, 0);
    for (int y = 0; y < height; ++y) {
        const bool forward = y % 2 == 0;  // serpentine
        const int step = forward ? 1 : -1;
        for (int n = 0; n < width; ++n) {
            const int x = forward ? n : width - 1 - n;
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            if (picture.fixed[i] != no_level) {
                // A fixed pixel keeps its level and neither takes nor passes on error.
                out[i] = static_cast<std::uint8_t>(picture.fixed[i]);
                continue;
            }
            const int32_t value = std::clamp(std::clamp(picture.luma[i], darkest, lightest) +
                                                 error[0][static_cast<std::size_t>(x + spread_margin)],
                                             floor, ceiling);
            const int level = levels.nearest_in_linear(value);
            out[i] = static_cast<std::uint8_t>(level);
            const int64_t residue = int64_t{value - levels.target(level)} * strength / full_strength;
            for (const Spread& s : spread) {
                const int nx = x + s.dx * step;
                const int ny = y + s.dy;
                if (nx < 0 || nx >= width || ny >= height) continue;
                const std::size_t ni = static_cast<std::size_t>(ny) * static_cast<std::size_t>(width) + static_cast<std::size_t>(nx);
                if (picture.fixed[ni] != no_level) continue;
                error[static_cast<std::size_t>(s.dy)][static_cast<std::size_t>(nx + spread_margin)] +=
                    static_cast<int32_t>(residue * s.share / whole);
            }
        }
        std::rotate(error.begin(), error.begin() + 1, error.end());
        std::fill(error.back().begin(), error.back().end(), 0);
    }
}

// Every colour whose pixels all took one level, darkest first.
std::vector<FixedColour> uniform_colours(const Composited& picture, const std::vector<std::uint8_t>& out,
                                         bool fixed_only)
{
    std::vector<std::pair<std::uint32_t, std::size_t>> order;  // colour, first pixel
    order.reserve(picture.rgb.size());
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
        if (!fixed_only || picture.fixed[i] != no_level) order.emplace_back(picture.rgb[i], i);
    }
    std::sort(order.begin(), order.end());
    std::vector<std::pair<int32_t, FixedColour>> found;
    for (std::size_t a = 0; a < order.size();) {
        std::size_t b = a;
        const std::uint8_t level = out[order[a].second];
        bool uniform = true;
        for (; b < order.size() && order[b].first == order[a].first; ++b) uniform = uniform && out[order[b].second] == level;
        if (uniform) found.push_back({picture.luma[order[a].second], {order[a].first, level}});
        a = b;
    }
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
        return x.first != y.first ? x.first < y.first : x.second.rgb < y.second.rgb;
    });
    std::vector<FixedColour> mapping;
    mapping.reserve(found.size());
    for (const auto& entry : found) mapping.push_back(entry.second);
    return mapping;
}

void pad_rows(LevelImage& image, int background)
{
    const int padded = padded_height(image.height);
    image.levels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(padded),
                        static_cast<std::uint8_t>(background));
    image.height = padded;
}

}  // namespace

int bayer_rank(int x, int y)
{
    return bayer[static_cast<std::size_t>(y % bayer_size)][static_cast<std::size_t>(x % bayer_size)];
}

void ColourCount::add(const std::uint8_t* rgba, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels && !photo_; ++i) {
        const std::uint8_t* p = rgba + i * rgba_channels;
        if (p[3] < opaque_alpha) continue;
        const std::uint32_t rgb = rgb_of(p);
        const auto end = seen_.begin() + static_cast<std::ptrdiff_t>(count_);
        if (std::find(seen_.begin(), end, rgb) != end) continue;
        if (count_ == seen_.size()) {
            photo_ = true;
        } else {
            seen_[count_++] = rgb;
        }
    }
}

Kind colour_kind(std::span<const RgbaImage> pictures)
{
    ColourCount count;
    for (const RgbaImage& picture : pictures) {
        count.add(picture.pixels.data(), static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
        if (count.kind() == Kind::photo) break;
    }
    return count.kind();
}

Result reduce_levels(const RgbaImage& fitted, const Options& options, Kind kind)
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
        for (std::size_t i = 0; i < count; ++i) {
            const int x = static_cast<int>(i % static_cast<std::size_t>(width));
            const int y = static_cast<int>(i / static_cast<std::size_t>(width));
            out[i] = static_cast<std::uint8_t>(picture.fixed[i] != no_level
                                                   ? picture.fixed[i]
                                                   : Levels::ordered(levels.targets(), picture.luma[i], rank_of(x, y), cells, strength));
        }
    };
    switch (dither) {
    case Dither::floyd_steinberg:
        diffuse(levels, picture, width, height, floyd_steinberg, floyd_steinberg_whole, strength, out);
        break;
    case Dither::atkinson:
        diffuse(levels, picture, width, height, atkinson, atkinson_whole, strength, out);
        break;
    case Dither::jarvis:
        diffuse(levels, picture, width, height, jarvis, jarvis_whole, strength, out);
        break;
    case Dither::stucki:
        diffuse(levels, picture, width, height, stucki, stucki_whole, strength, out);
        break;
    case Dither::sierra:
        diffuse(levels, picture, width, height, sierra, sierra_whole, strength, out);
        break;
    case Dither::sierra_lite:
        diffuse(levels, picture, width, height, sierra_lite, sierra_lite_whole, strength, out);
        break;
    case Dither::ordered:
        ordered(bayer_rank, bayer_cells);
        break;
    case Dither::blue_noise:
        ordered(blue_noise_rank, blue_noise_cells);
        break;
    case Dither::none:
    case Dither::automatic: {
        LevelRule rule = options.levels;
        if (rule == LevelRule::automatic) rule = kind == Kind::art ? LevelRule::spread : LevelRule::nearest;
        if (rule == LevelRule::spread) {
            spread_levels(picture.rgb, picture.luma, picture.fixed, options.greys, out);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<std::uint8_t>(picture.fixed[i] != no_level ? picture.fixed[i]
                                                                                   : levels.nearest_in_lightness(picture.luma[i]));
        }
        break;
    }
    }
    result.mapping = uniform_colours(picture, out, dither != Dither::none);
    pad_rows(result.image, options.background);
    return result;
}

}  // namespace qvk::prep::detail
