// SPDX-License-Identifier: MIT
#include "prep/resample.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "prep/colour.h"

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

// The source pixels and weights of each output pixel along one axis.
struct Taps {
    std::vector<int32_t> first;      // per output pixel, the first source pixel
    std::vector<std::size_t> start;  // per output pixel and one more, into weights
    std::vector<int32_t> weights;
};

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

// Premultiplied linear light: colour channels are linear (0..linear_max)
// times alpha (0..255); alpha is scaled by alpha_scale for the precision
// that the passes between them keep.
constexpr int alpha_shift = 8;
constexpr int32_t alpha_max = 255 << alpha_shift;

void copy_pixel(const std::uint8_t* from, std::uint8_t* to)
{
    for (int c = 0; c < rgba_channels; ++c) to[c] = from[c];
}

// Nearest: each output pixel is a copy of one source pixel, colours untouched.
void resample_nearest(const RotatedView& view, const Rect& source, const Rect& content, RgbaImage& out)
{
    std::vector<int32_t> columns(static_cast<std::size_t>(content.width));
    for (int j = 0; j < content.width; ++j)
        columns[static_cast<std::size_t>(j)] =
            source.x + static_cast<int32_t>((2 * int64_t{j} + 1) * source.width / (2 * int64_t{content.width}));
    for (int j = 0; j < content.height; ++j) {
        const int y = source.y + static_cast<int>((2 * int64_t{j} + 1) * source.height / (2 * int64_t{content.height}));
        std::uint8_t* row = out.pixels.data() +
                            (static_cast<std::size_t>(content.y + j) * static_cast<std::size_t>(out.width) +
                             static_cast<std::size_t>(content.x)) * rgba_channels;
        for (int i = 0; i < content.width; ++i)
            copy_pixel(view.at(columns[static_cast<std::size_t>(i)], y), row + static_cast<std::size_t>(i) * rgba_channels);
    }
}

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

void resample_filtered(const RotatedView& view, const Rect& source, const Rect& content, Kernel kernel,
                       RgbaImage& out)
{
    const SidePasses across_passes = side_passes(source.width, content.width, kernel);
    const SidePasses down_passes = side_passes(source.height, content.height, kernel);
    const Taps& across = across_passes.kernel;
    const Taps& down = down_passes.kernel;
    const auto out_row_values = static_cast<std::size_t>(content.width) * rgba_channels;

    // Horizontal pass, a source row at a time: the whole input is never
    // held in linear light.
    std::vector<int32_t> line(static_cast<std::size_t>(source.width) * rgba_channels);
    std::vector<int32_t> boxed(across_passes.pre_shrunk ? static_cast<std::size_t>(across_passes.middle) * rgba_channels : 0);
    std::vector<int32_t> narrowed(static_cast<std::size_t>(source.height) * out_row_values);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            const std::uint8_t* pixel = view.at(source.x + x, source.y + y);
            const int32_t alpha = pixel[3];
            int32_t* to = line.data() + static_cast<std::size_t>(x) * rgba_channels;
            for (int c = 0; c < 3; ++c) to[c] = linear_of_srgb[pixel[c]] * alpha;
            to[3] = alpha << alpha_shift;
        }
        const int32_t* from = line.data();
        if (across_passes.pre_shrunk) {
            filter_row(across_passes.box, line.data(), across_passes.middle, boxed.data());
            from = boxed.data();
        }
        filter_row(across, from, content.width, narrowed.data() + static_cast<std::size_t>(y) * out_row_values);
    }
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
                to[c] = srgb_of_linear(static_cast<int32_t>(std::min<int64_t>(linear, linear_max)));
            }
        }
    }
}

}  // namespace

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
            placement.source = {(width - kept) / 2, 0, kept, height};
        } else {
            const int kept = at_least_one(rounded_ratio(width, target_height, target_width));
            placement.source = {0, (height - kept) / 2, width, kept};
        }
        break;
    case Fit::stretch:
        break;
    }
    return placement;
}

RgbaImage resample_view(const RotatedView& view, const Placement& placement, Kernel kernel)
{
    RgbaImage out;
    out.width = placement.size.width;
    out.height = placement.size.height;
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * rgba_channels, 0);
    const Rect& source = placement.source;
    const Rect& content = placement.content;
    if (kernel == Kernel::nearest || (source.width == content.width && source.height == content.height)) {
        // Same size: every kernel leaves each pixel as it is.
        resample_nearest(view, source, content, out);
    } else {
        resample_filtered(view, source, content, kernel, out);
    }
    return out;
}

}  // namespace qvk::prep::detail
