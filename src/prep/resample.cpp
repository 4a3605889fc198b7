// SPDX-License-Identifier: MIT
#include "prep/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "prep/colour.h"
#include "prep/streaming.h"

namespace qvk::prep::detail {

namespace {

using std::int32_t;
using std::int64_t;

// a * b / c to the nearest whole number, for positive values.
int64_t rounded_ratio(int64_t a, int64_t b, int64_t c) { return (2 * a * b + c) / (2 * c); }

int at_least_one(int64_t value) { return static_cast<int>(std::max<int64_t>(1, value)); }

// Floor division for a positive divisor.
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Lanczos-3 sampled at compile time, lanczos_steps samples per unit, scaled
// by 2^16; between samples it is interpolated linearly.
constexpr int lanczos_radius = 3;
constexpr int lanczos_steps = 512;
constexpr int lanczos_fraction_bits = 8;  // of the position between two samples
constexpr double kernel_scale = 65536.0;
constexpr double pi = 3.14159265358979323846;

// sin(pi x) from its Taylor series after reducing x to [-1/2, 1/2].
constexpr double sin_pi(double x)
{
    const auto whole = static_cast<int64_t>(x >= 0 ? x + 0.5 : x - 0.5);
    const double t = pi * (x - static_cast<double>(whole));
    double term = t;
    double sum = t;
    for (int n = 1; n < 20; ++n) {
        term = -term * t * t / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return whole % 2 == 0 ? sum : -sum;
}

constexpr double sinc(double x) { return x == 0 ? 1.0 : sin_pi(x) / (pi * x); }

constexpr std::array<int32_t, lanczos_radius * lanczos_steps + 2> make_lanczos_table()
{
    std::array<int32_t, lanczos_radius * lanczos_steps + 2> table{};
    for (int i = 0; i < lanczos_radius * lanczos_steps; ++i) {
        const double x = static_cast<double>(i) / lanczos_steps;
        const double value = sinc(x) * sinc(x / lanczos_radius) * kernel_scale;
        table[static_cast<std::size_t>(i)] = static_cast<int32_t>(value >= 0 ? value + 0.5 : value - 0.5);
    }
    return table;  // the last two entries, at and past the radius, stay 0
}

constexpr std::array<int32_t, lanczos_radius * lanczos_steps + 2> lanczos_table = make_lanczos_table();
static_assert(lanczos_table[0] == 65536 && lanczos_table[lanczos_steps] == 0 && lanczos_table[2 * lanczos_steps] == 0);

// The kernel at num / den (den > 0), in any fixed scale.
int64_t kernel_value(Kernel kernel, int64_t num, int64_t den)
{
    const int64_t distance = num < 0 ? -num : num;
    if (kernel == Kernel::linear) return std::max<int64_t>(0, den - distance);
    const int64_t position = distance * (lanczos_steps << lanczos_fraction_bits) / den;
    const int64_t index = position >> lanczos_fraction_bits;
    if (index >= lanczos_radius * lanczos_steps) return 0;
    const int64_t fraction = position & ((1 << lanczos_fraction_bits) - 1);
    const auto i = static_cast<std::size_t>(index);
    return lanczos_table[i] * ((1 << lanczos_fraction_bits) - fraction) + lanczos_table[i + 1] * fraction;
}

// Every output pixel's weights add up to exactly weight_one, so that a flat
// area keeps its value to the unit.
constexpr int weight_bits = 16;
constexpr int64_t weight_one = int64_t{1} << weight_bits;

int64_t round_weighted(int64_t sum) { return (sum + weight_one / 2) >> weight_bits; }

// Source pixels 0..n-1 onto output pixels 0..m-1, pixel centres aligned.
Taps make_taps(int n, int m, Kernel kernel)
{
    Taps taps;
    taps.first.reserve(static_cast<std::size_t>(m));
    taps.start.reserve(static_cast<std::size_t>(m) + 1);
    taps.start.push_back(0);
    std::vector<int64_t> raw;
    const int64_t radius = kernel == Kernel::linear ? 1 : lanczos_radius;
    // Positions in units of 1 / (2m) source pixel: output centre (2j+1)n,
    // source centre (2i+1)m. Shrinking widens the kernel by n/m.
    const int64_t den = 2 * int64_t{std::max(n, m)};
    for (int j = 0; j < m; ++j) {
        raw.clear();
        int64_t lo = 0;
        int64_t hi = 0;
        if (kernel == Kernel::box) {
            // Area average: output pixel j covers [jn, (j+1)n), source
            // pixel i covers [im, (i+1)m), both in units of 1/m source pixel.
            const int64_t from = int64_t{j} * n;
            const int64_t to = from + n;
            lo = from / m;
            hi = (to - 1) / m;
            for (int64_t i = lo; i <= hi; ++i) raw.push_back(std::min((i + 1) * m, to) - std::max(i * m, from));
        } else {
            const int64_t centre = (2 * int64_t{j} + 1) * n;
            lo = std::max<int64_t>(0, floor_div(centre - radius * den - m, 2 * int64_t{m}));
            hi = std::min<int64_t>(n - 1, floor_div(centre + radius * den - m, 2 * int64_t{m}) + 1);
            for (int64_t i = lo; i <= hi; ++i) raw.push_back(kernel_value(kernel, (2 * i + 1) * m - centre, den));
        }
        std::size_t begin = 0;
        std::size_t end = raw.size();
        while (begin < end && raw[begin] == 0) ++begin;
        while (end > begin && raw[end - 1] == 0) --end;
        int64_t total = 0;
        for (std::size_t t = begin; t < end; ++t) total += raw[t];
        if (total <= 0) {  // cannot happen with these kernels; the nearest pixel then
            const int64_t nearest = std::min<int64_t>(n - 1, (2 * int64_t{j} + 1) * n / (2 * int64_t{m}));
            taps.first.push_back(static_cast<int32_t>(nearest));
            taps.weights.push_back(static_cast<int32_t>(weight_one));
            taps.start.push_back(taps.weights.size());
            continue;
        }
        taps.first.push_back(static_cast<int32_t>(lo + static_cast<int64_t>(begin)));
        // What rounding leaves over goes to the largest weight.
        int64_t sum = 0;
        std::size_t largest = taps.weights.size();
        int64_t largest_weight = 0;
        for (std::size_t t = begin; t < end; ++t) {
            const int64_t weight = floor_div(2 * raw[t] * weight_one + total, 2 * total);
            if (t == begin || weight > largest_weight) {
                largest = taps.weights.size();
                largest_weight = weight;
            }
            taps.weights.push_back(static_cast<int32_t>(weight));
            sum += weight;
        }
        taps.weights[largest] += static_cast<int32_t>(weight_one - sum);
        taps.start.push_back(taps.weights.size());
    }
    return taps;
}

// Display space in the same fixed scale as linear light: an sRGB code times
// display_step, so that 255 is linear_max and the passes need no other path.
constexpr int32_t display_step = linear_max / 255;
static_assert(display_step * 255 == linear_max);
constexpr int32_t display_of_srgb(std::uint8_t code) { return int32_t{code} * display_step; }
inline std::uint8_t srgb_of_display(int32_t value)
{
    return static_cast<std::uint8_t>(std::clamp((value + display_step / 2) / display_step, 0, 255));
}

// Premultiplied linear light: colour channels are linear (0..linear_max)
// times alpha (0..255); alpha is scaled by alpha_scale for the precision
// that the passes between them keep.
constexpr int alpha_shift = 8;
constexpr int32_t alpha_max = 255 << alpha_shift;

// Where a side shrinks by more than pre_shrink_above times, an exact box
// (the area average, in premultiplied linear light) first takes it to
// pre_shrink_to times the output, then the kernel runs: a box costs one or
// two taps a source pixel whatever the factor, where the kernel's taps grow
// with it. Three samples an output pixel leave the kernel's result all but
// unchanged; a smaller factor runs the kernel alone, as it always did.
constexpr int pre_shrink_above = 8;
constexpr int pre_shrink_to = 3;

// One side's passes: the box to middle pixels (when pre_shrunk), then the kernel.
struct SidePasses {
    bool pre_shrunk = false;
    int middle = 0;
    Taps box;
    Taps kernel;
};

SidePasses side_passes(int n, int m, Kernel kernel)
{
    SidePasses passes;
    passes.pre_shrunk = kernel != Kernel::box && int64_t{n} > int64_t{pre_shrink_above} * m;
    passes.middle = passes.pre_shrunk ? pre_shrink_to * m : n;
    if (passes.pre_shrunk) passes.box = make_taps(n, passes.middle, Kernel::box);
    passes.kernel = make_taps(passes.middle, m, kernel);
    return passes;
}

// outputs pixels of a row from the pixels at from, by taps, rounded.
void filter_row(const Taps& taps, const int32_t* from, int outputs, int32_t* to)
{
    for (int j = 0; j < outputs; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        const int32_t* at = from + static_cast<std::size_t>(taps.first[jj]) * rgba_channels;
        int64_t sums[rgba_channels] = {};
        for (std::size_t t = taps.start[jj]; t < taps.start[jj + 1]; ++t, at += rgba_channels) {
            const int64_t weight = taps.weights[t];
            for (int c = 0; c < rgba_channels; ++c) sums[c] += weight * at[c];
        }
        for (int c = 0; c < rgba_channels; ++c) to[jj * rgba_channels + static_cast<std::size_t>(c)] =
            static_cast<int32_t>(round_weighted(sums[c]));
    }
}

}  // namespace

RowResampler::RowResampler(const Placement& placement, Filter filter)
    : source_(placement.source), content_(placement.content),
      // Same size: every kernel leaves each pixel as it is.
      nearest_(filter.kernel == Kernel::nearest ||
               (source_.width == content_.width && source_.height == content_.height))
{
    out_.width = placement.size.width;
    out_.height = placement.size.height;
    out_.pixels.assign(static_cast<std::size_t>(out_.width) * static_cast<std::size_t>(out_.height) * rgba_channels, 0);
    if (nearest_) {
        columns_.resize(static_cast<std::size_t>(content_.width));
        for (int j = 0; j < content_.width; ++j) {
            columns_[static_cast<std::size_t>(j)] =
                source_.x + static_cast<int32_t>((2 * int64_t{j} + 1) * source_.width / (2 * int64_t{content_.width}));
        }
        return;
    }
    kernel_ = filter.kernel;
    light_ = filter.light;
    const SidePasses across = side_passes(source_.width, content_.width, kernel_);
    across_box_ = across.box;
    across_ = across.kernel;
    across_middle_ = across.pre_shrunk ? across.middle : 0;
    line_.resize(static_cast<std::size_t>(source_.width) * rgba_channels);
    boxed_.resize(static_cast<std::size_t>(across_middle_) * rgba_channels);
    narrowed_.reserve(static_cast<std::size_t>(source_.height) * static_cast<std::size_t>(content_.width) * rgba_channels);
}

// The output row j copies in nearest mode.
int RowResampler::nearest_row(int j) const
{
    return source_.y + static_cast<int>((2 * int64_t{j} + 1) * source_.height / (2 * int64_t{content_.height}));
}

bool RowResampler::wants_row(int y) const
{
    if (y < source_.y || y >= source_.y + source_.height) return false;
    return !nearest_ || (next_output_row_ < content_.height && nearest_row(next_output_row_) == y);
}

void RowResampler::add_row(int y, const std::uint8_t* row)
{
    if (!wants_row(y)) return;
    if (nearest_) {
        // Nearest: each output pixel is a copy of one source pixel, colours untouched.
        for (; next_output_row_ < content_.height && nearest_row(next_output_row_) == y; ++next_output_row_) {
            std::uint8_t* to = out_.pixels.data() +
                               (static_cast<std::size_t>(content_.y + next_output_row_) * static_cast<std::size_t>(out_.width) +
                                static_cast<std::size_t>(content_.x)) * rgba_channels;
            for (const int32_t column : columns_) {
                std::memcpy(to, row + static_cast<std::size_t>(column) * rgba_channels, rgba_channels);
                to += rgba_channels;
            }
        }
        return;
    }
    // Horizontal pass, a source row at a time: the whole input is never
    // held in linear light.
    const std::uint8_t* pixel = row + static_cast<std::size_t>(source_.x) * rgba_channels;
    const bool display = light_ == Light::display;
    for (int x = 0; x < source_.width; ++x, pixel += rgba_channels) {
        const int32_t alpha = pixel[3];
        int32_t* to = line_.data() + static_cast<std::size_t>(x) * rgba_channels;
        for (int c = 0; c < 3; ++c) to[c] = (display ? display_of_srgb(pixel[c]) : int32_t{linear_of_srgb[pixel[c]]}) * alpha;
        to[3] = alpha << alpha_shift;
    }
    const int32_t* from = line_.data();
    if (across_middle_ > 0) {
        filter_row(across_box_, line_.data(), across_middle_, boxed_.data());
        from = boxed_.data();
    }
    const std::size_t at = narrowed_.size();
    narrowed_.resize(at + static_cast<std::size_t>(content_.width) * rgba_channels);
    filter_row(across_, from, content_.width, narrowed_.data() + at);
}

RgbaImage RowResampler::finish()
{
    if (nearest_) return std::move(out_);
    const Rect& content = content_;
    RgbaImage& out = out_;
    const SidePasses down_passes = side_passes(source_.height, content.height, kernel_);
    const Taps& down = down_passes.kernel;
    const auto out_row_values = static_cast<std::size_t>(content.width) * rgba_channels;
    std::vector<int32_t> narrowed = std::move(narrowed_);
    narrowed.resize(static_cast<std::size_t>(source_.height) * out_row_values);  // rows never given stay transparent
    if (down_passes.pre_shrunk) {
        // The rows boxed down to the middle height, for the kernel below.
        const Taps& box = down_passes.box;
        std::vector<int32_t> rows(static_cast<std::size_t>(down_passes.middle) * out_row_values);
        std::vector<int64_t> sums(out_row_values);
        for (int j = 0; j < down_passes.middle; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            std::fill(sums.begin(), sums.end(), 0);
            for (std::size_t t = box.start[jj]; t < box.start[jj + 1]; ++t) {
                const int64_t weight = box.weights[t];
                const int32_t* from = narrowed.data() +
                                      (static_cast<std::size_t>(box.first[jj]) + (t - box.start[jj])) * out_row_values;
                for (std::size_t v = 0; v < out_row_values; ++v) sums[v] += weight * from[v];
            }
            int32_t* to = rows.data() + jj * out_row_values;
            for (std::size_t v = 0; v < out_row_values; ++v) to[v] = static_cast<int32_t>(round_weighted(sums[v]));
        }
        narrowed = std::move(rows);
    }

    // Vertical pass, then back to 8-bit sRGB with straight alpha.
    std::vector<int64_t> sums(out_row_values);
    for (int j = 0; j < content.height; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        std::fill(sums.begin(), sums.end(), 0);
        for (std::size_t t = down.start[jj]; t < down.start[jj + 1]; ++t) {
            const int64_t weight = down.weights[t];
            const int32_t* from = narrowed.data() +
                                  (static_cast<std::size_t>(down.first[jj]) + (t - down.start[jj])) * out_row_values;
            for (std::size_t v = 0; v < out_row_values; ++v) sums[v] += weight * from[v];
        }
        std::uint8_t* row = out.pixels.data() +
                            (static_cast<std::size_t>(content.y + j) * static_cast<std::size_t>(out.width) +
                             static_cast<std::size_t>(content.x)) * rgba_channels;
        for (std::size_t i = 0; i < static_cast<std::size_t>(content.width); ++i) {
            const int64_t* value = sums.data() + i * rgba_channels;
            const int64_t alpha = std::clamp<int64_t>(round_weighted(value[3]), 0, alpha_max);
            std::uint8_t* to = row + i * rgba_channels;
            to[3] = static_cast<std::uint8_t>((alpha + (1 << (alpha_shift - 1))) >> alpha_shift);
            for (int c = 0; c < 3; ++c) {
                int64_t linear = 0;
                if (alpha > 0) {
                    const int64_t premultiplied = std::max<int64_t>(0, round_weighted(value[c]));
                    linear = ((premultiplied << alpha_shift) + alpha / 2) / alpha;
                }
                const auto clamped = static_cast<int32_t>(std::min<int64_t>(linear, linear_max));
                to[c] = light_ == Light::display ? srgb_of_display(clamped) : srgb_of_linear(clamped);
            }
        }
    }
    return std::move(out);
}

namespace {

// The pixels cut before the kept part: share of the overflow, rounded down,
// so that the centre share cuts overflow / 2 as integer halving does.
int cut(int overflow, double share)
{
    return std::clamp(static_cast<int>(std::floor(overflow * share)), 0, overflow);
}

}  // namespace

bool valid_geometry(const Options& options)
{
    const bool default_size = options.width == 0 && options.height == 0;
    const bool explicit_size = options.width >= 1 && options.width <= screen_width && options.height >= 1 &&
                               options.height <= screen_height;
    const bool rotation = options.rotate == 0 || options.rotate == 90 || options.rotate == 180 || options.rotate == 270;
    const auto share = [](double value) { return value >= 0.0 && value <= 1.0; };
    return (default_size || explicit_size) && rotation && share(options.crop_x) && share(options.crop_y) &&
           options.fit <= Fit::stretch &&
           options.kernel <= Kernel::automatic && options.kind <= Kind::photo;
}

Placement place(int width, int height, const Options& options)
{
    Placement placement;
    const Rect whole{0, 0, width, height};
    placement.source = whole;
    if (options.width == 0) {
        if (width <= screen_width && height <= screen_height) {
            placement.size = {width, height};
        } else if (int64_t{screen_width} * height <= int64_t{screen_height} * width) {
            placement.size = {screen_width, at_least_one(rounded_ratio(height, screen_width, width))};
        } else {
            placement.size = {at_least_one(rounded_ratio(width, screen_height, height)), screen_height};
        }
        placement.content = {0, 0, placement.size.width, placement.size.height};
        return placement;
    }
    const int target_width = options.width;
    const int target_height = options.height;
    placement.size = {target_width, target_height};
    placement.content = {0, 0, target_width, target_height};
    const bool wider = int64_t{width} * target_height > int64_t{target_width} * height;
    switch (options.fit) {
    case Fit::contain:
        if (!wider) {
            const int inner = at_least_one(rounded_ratio(width, target_height, height));
            placement.content = {(target_width - inner) / 2, 0, inner, target_height};
        } else {
            const int inner = at_least_one(rounded_ratio(height, target_width, width));
            placement.content = {0, (target_height - inner) / 2, target_width, inner};
        }
        break;
    case Fit::cover:
        if (wider) {
            const int kept = at_least_one(rounded_ratio(height, target_width, target_height));
            placement.source = {cut(width - kept, options.crop_x), 0, kept, height};
        } else {
            const int kept = at_least_one(rounded_ratio(width, target_height, target_width));
            placement.source = {0, cut(height - kept, options.crop_y), width, kept};
        }
        break;
    case Fit::stretch:
        break;
    }
    return placement;
}

RgbaImage resample_view(const RotatedView& view, const Placement& placement, Filter filter)
{
    RowResampler resampler(placement, filter);
    // An upright picture's rows are read in place; a turned one's gathered.
    const bool upright = view.step_x == rgba_channels;
    std::vector<std::uint8_t> gathered(upright ? 0 : static_cast<std::size_t>(view.width) * rgba_channels);
    for (int y = 0; y < view.height; ++y) {
        if (!resampler.wants_row(y)) continue;
        if (upright) {
            resampler.add_row(y, view.at(0, y));
            continue;
        }
        for (int x = 0; x < view.width; ++x) std::memcpy(gathered.data() + static_cast<std::size_t>(x) * rgba_channels, view.at(x, y), rgba_channels);
        resampler.add_row(y, gathered.data());
    }
    return resampler.finish();
}

}  // namespace qvk::prep::detail

namespace qvk::prep {

Size needed_size(int width, int height, const Options& options)
{
    if (width <= 0 || height <= 0 || !detail::valid_geometry(options)) return {};
    const Size turned = detail::rotated_size(width, height, options.rotate);
    const detail::Placement placement = detail::place(turned.width, turned.height, options);
    const auto side = [](int whole, int content, int source) {
        return static_cast<int>((std::int64_t{whole} * content + source - 1) / source);
    };
    const Size needed{side(turned.width, placement.content.width, placement.source.width),
                      side(turned.height, placement.content.height, placement.source.height)};
    // A quarter turn's sides swap back.
    return detail::rotated_size(needed.width, needed.height, options.rotate);
}

}  // namespace qvk::prep
