// SPDX-License-Identifier: MIT
#include "prep/colour.h"

#include <algorithm>
#include <cstddef>

namespace qvk::prep::detail {

namespace {

// Compile-time maths from + - * / only; Newton iterations run until the
// value stops moving, which in IEEE double arithmetic every compiler does alike.

// x^(1/5) for 0 < x <= 1: Newton from above decreases monotonically.
constexpr double fifth_root(double x)
{
    // The start must lie at or above the root, as 1 does for x up to 1: from below, the first step
    // would jump upwards and end the loop on a wrong value.
    double y = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double y2 = y * y;
        const double next = (4.0 * y + x / (y2 * y2)) / 5.0;
        if (!(next < y)) break;
        y = next;
    }
    return y;
}

// x^(1/3) for 0 < x <= 1, the same way.
constexpr double cube_root(double x)
{
    double y = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double next = (2.0 * y + x / (y * y)) / 3.0;
        if (!(next < y)) break;
        y = next;
    }
    return y;
}

// The sRGB transfer function, encoded 0..1 to linear 0..1: x^2.4 = x^2 (x^(1/5))^2.
constexpr double srgb_to_linear(double encoded)
{
    // The straight part also keeps 0 away from fifth_root, which needs x above 0; the smallest x
    // passed on is about 0.09.
    if (encoded <= 0.04045) return encoded / 12.92;
    const double x = (encoded + 0.055) / 1.055;
    const double root = fifth_root(x);
    return x * x * root * root;
}

// CIE L* (0..100) of a relative luminance 0..1.
constexpr double epsilon = 216.0 / 24389.0;
constexpr double kappa = 24389.0 / 27.0;
// The two branches meet at epsilon, where both give 8: the cube root of 216 / 24389 is 6 / 29, and
// 116 * 6 / 29 - 16 = 8. Black takes the straight branch, since cube_root needs y above 0.
constexpr double lightness(double y) { return y > epsilon ? 116.0 * cube_root(y) - 16.0 : kappa * y; }
constexpr double luminance_of_lightness(double l)
{
    const double t = (l + 16.0) / 116.0;
    return l > kappa * epsilon ? t * t * t : l / kappa;
}

// Rounds to nearest only for x at or above 0, because the cast drops the fraction towards zero.
constexpr std::int32_t rounded(double x) { return static_cast<std::int32_t>(x + 0.5); }

constexpr std::array<std::uint16_t, 256> make_linear_table()
{
    std::array<std::uint16_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(rounded(srgb_to_linear(c / 255.0) * linear_max));
    return table;
}

constexpr std::array<std::int32_t, 256> make_thresholds()
{
    std::array<std::int32_t, 256> table{};
    // No clamped linear value reaches this entry, so srgb_of_linear cannot step past code 255, and
    // the search in make_bucket_codes ends here at the latest.
    table[255] = linear_max + 1;
    for (int k = 0; k < 255; ++k) {
        const double at = srgb_to_linear((k + 0.5) / 255.0) * linear_max;
        // Rounded up to the first whole value at or past halfway: for k = 0 halfway is about 9.95,
        // so the threshold is 10, and linear 9 encodes as code 0 but 10 as code 1.
        auto whole = static_cast<std::int32_t>(at);
        if (whole < at) ++whole;
        table[static_cast<std::size_t>(k)] = whole;
    }
    return table;
}

constexpr std::array<double, 256> make_lightness_table()
{
    std::array<double, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = lightness(srgb_to_linear(c / 255.0));
    return table;
}

// Taken from the unrounded curve rather than from linear_of_srgb, so that lightness_midpoint does
// not inherit the 16-bit rounding.
constexpr std::array<double, 256> lightness_of_srgb = make_lightness_table();

// Each code's linear value must lie at or past the threshold below it and short of its own, which
// is what makes it encode back to the same code.
constexpr bool round_trips(const std::array<std::uint16_t, 256>& linear, const std::array<std::int32_t, 256>& thresholds)
{
    for (std::size_t k = 0; k < 255; ++k) {
        if (!(linear[k] < thresholds[k] && thresholds[k] <= linear[k + 1])) return false;
    }
    return linear[0] == 0 && linear[255] == linear_max;
}

constexpr std::array<std::uint8_t, srgb_buckets> make_bucket_codes(const std::array<std::int32_t, 256>& thresholds)
{
    std::array<std::uint8_t, srgb_buckets> table{};
    // Both buckets and thresholds ascend, so code only moves forward. Bucket 1 starts at 16, past
    // the first threshold (10) but short of the second (30), so it gets code 1.
    std::size_t code = 0;
    for (std::size_t b = 0; b < srgb_buckets; ++b) {
        const auto first = static_cast<std::int32_t>(b << srgb_bucket_shift);
        while (thresholds[code] <= first) ++code;
        table[b] = static_cast<std::uint8_t>(code);
    }
    return table;
}

// At most one threshold after each bucket's first value, and within it: one
// correction step finds every value's code.
constexpr bool one_step_per_bucket(const std::array<std::int32_t, 256>& thresholds,
                                   const std::array<std::uint8_t, srgb_buckets>& codes)
{
    for (std::size_t b = 0; b < srgb_buckets; ++b) {
        const auto last = std::min(static_cast<std::int32_t>(((b + 1) << srgb_bucket_shift) - 1), linear_max);
        // The threshold at codes[b] may fall inside the bucket, as srgb_of_linear steps over that
        // one; the next must lie beyond it. Code 255 has no next entry to test.
        const std::size_t next = codes[b] + std::size_t{1};
        if (next < thresholds.size() && thresholds[next] <= last) return false;
    }
    return true;
}

constexpr std::array<std::array<std::uint32_t, 256>, 3> make_weighted(const std::array<std::uint16_t, 256>& linear)
{
    std::array<std::array<std::uint32_t, 256>, 3> table{};
    const std::uint32_t weights[3] = {luminance_red, luminance_green, luminance_blue};
    for (std::size_t channel = 0; channel < 3; ++channel) {
        // The largest product, 46871 * 65535, fits 32 bits unsigned but not signed.
        for (std::size_t c = 0; c < 256; ++c) table[channel][c] = weights[channel] * linear[c];
    }
    return table;
}

}  // namespace

// Each table is built from those above it at compile time, so this order matters.
extern constexpr std::array<std::uint16_t, 256> linear_of_srgb = make_linear_table();
extern constexpr std::array<std::array<std::uint32_t, 256>, 3> weighted_linear = make_weighted(linear_of_srgb);
extern constexpr std::array<std::int32_t, 256> srgb_thresholds = make_thresholds();
extern constexpr std::array<std::uint8_t, srgb_buckets> srgb_bucket_code = make_bucket_codes(srgb_thresholds);
static_assert(round_trips(linear_of_srgb, srgb_thresholds), "every sRGB code decodes to linear light and back to itself");
static_assert(one_step_per_bucket(srgb_thresholds, srgb_bucket_code), "a bucket spans at most one threshold");

double lightness_midpoint(std::uint8_t darker, std::uint8_t lighter)
{
    // The mean is taken in lightness, not in light: for black and white it is 50, which gives
    // about 12071 of 65535.
    const double middle = (lightness_of_srgb[darker] + lightness_of_srgb[lighter]) / 2.0;
    return luminance_of_lightness(middle) * linear_max;
}

std::int32_t lightness_of_linear(std::int32_t linear)
{
    const double y = static_cast<double>(std::clamp(linear, 0, linear_max)) / linear_max;
    // Near white one hundredth covers about 17 linear values, so converting to lightness and back
    // need not return the same value.
    return rounded(lightness(y) * (lightness_max / 100.0));
}

std::int32_t linear_of_lightness(std::int32_t value)
{
    const double l = static_cast<double>(std::clamp(value, 0, lightness_max)) / (lightness_max / 100.0);
    return rounded(luminance_of_lightness(l) * linear_max);
}

Lab lab_of_srgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    // sRGB's primaries to XYZ, and D65's white, from IEC 61966-2-1.
    const double r = linear_of_srgb[red] / double{linear_max};
    const double g = linear_of_srgb[green] / double{linear_max};
    const double b = linear_of_srgb[blue] / double{linear_max};
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    // White's y sums to 1.0000001, so the cap keeps cube_root within its range.
    const auto f = [](double t) { return t > epsilon ? cube_root(std::min(t, 1.0)) : (kappa * t + 16.0) / 116.0; };
    const double fx = f(x);
    const double fy = f(y);
    const double fz = f(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

namespace {

constexpr double ln2 = 0.69314718055994530942;

// ln x for x > 0: x = m 2^e with m in [1/2, 1), ln m = 2 atanh((m - 1) / (m + 1)).
double natural_log(double x)
{
    int exponent = 0;
    while (x >= 1.0) {
        x /= 2.0;
        ++exponent;
    }
    // Zero would loop here for ever, so power must answer it first. Scaling by 2 loses nothing,
    // and leaves t between -1/3 and 0, where the series converges quickly.
    while (x < 0.5) {
        x *= 2.0;
        --exponent;
    }
    const double t = (x - 1.0) / (x + 1.0);
    const double t2 = t * t;
    double term = t;
    double sum = 0.0;
    for (int k = 1; k < 60; k += 2) {
        sum += term / k;
        term *= t2;
    }
    return 2.0 * sum + exponent * ln2;
}

// e^x for x <= 0: x = n ln 2 + r with r in (-ln 2, 0], e^r from its series.
double natural_exp(double x)
{
    int halvings = 0;
    // For x = -2 two steps leave about -0.614; its exponential, 0.541, halved twice gives 0.135.
    while (x <= -ln2) {
        x += ln2;
        ++halvings;
    }
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 30; ++k) {
        term = term * x / k;
        sum += term;
    }
    for (int i = 0; i < halvings; ++i) sum /= 2.0;
    return sum;
}

}  // namespace

double power(double base, double exponent)
{
    // These two exits leave a base strictly between 0 and 1, whose logarithm is negative; times a
    // positive exponent it stays at or below 0, as natural_exp requires.
    if (base <= 0.0) return 0.0;
    if (base >= 1.0) return 1.0;
    return natural_exp(natural_log(base) * exponent);
}

}  // namespace qvk::prep::detail
