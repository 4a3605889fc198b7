// SPDX-License-Identifier: MIT
// sRGB and linear light in fixed point, luminance and lightness. The tables
// are computed at compile time, so that no libm function runs while a
// picture is converted and every platform gets the same numbers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace qvk::prep::detail {

// Linear light as an integer: 0 is black, linear_max is white. Sixteen bits
// keep every pair of neighbouring 8-bit sRGB codes apart (the darkest step
// is about 20 units).
constexpr std::int32_t linear_max = 65535;

// Linear light of each 8-bit sRGB code.
extern const std::array<std::uint16_t, 256> linear_of_srgb;

// srgb_thresholds[k]: the least linear value that encodes as code k + 1, the
// linear light of the sRGB value halfway between codes k and k + 1; the last
// entry, past every linear value, ends the table.
extern const std::array<std::int32_t, 256> srgb_thresholds;

// The linear values in buckets of 2^srgb_bucket_shift: narrower than the
// darkest step between two codes' thresholds, so that a bucket holds at most
// one threshold after its first value. srgb_bucket_code[b] is the code of
// the bucket's first value.
constexpr int srgb_bucket_shift = 4;
constexpr std::size_t srgb_buckets = (std::size_t{linear_max} >> srgb_bucket_shift) + 1;
extern const std::array<std::uint8_t, srgb_buckets> srgb_bucket_code;

// The 8-bit sRGB code nearest (in sRGB) to a linear value, which is clamped
// first. srgb_of_linear(linear_of_srgb[c]) == c for every code. Its bucket's
// code, one more if the value reaches the next threshold.
inline std::uint8_t srgb_of_linear(std::int32_t linear)
{
    const std::int32_t value = std::clamp(linear, 0, linear_max);
    const std::uint8_t code = srgb_bucket_code[static_cast<std::size_t>(value) >> srgb_bucket_shift];
    return static_cast<std::uint8_t>(code + (value >= srgb_thresholds[code] ? 1 : 0));
}

// Integer luminance weights, scaled by 2^16 and summing to it exactly.
constexpr int luminance_shift = 16;
constexpr std::uint32_t luminance_red = 13933;
constexpr std::uint32_t luminance_green = 46871;
constexpr std::uint32_t luminance_blue = 4732;
static_assert(luminance_red + luminance_green + luminance_blue == std::uint32_t{1} << luminance_shift);
// The weighted sum of three channels, rounded, stays within 32 bits.
static_assert(std::uint64_t{linear_max} << luminance_shift < (std::uint64_t{1} << 32) - (std::uint64_t{1} << (luminance_shift - 1)));

// Each channel's linear light times its weight, red, green and blue.
extern const std::array<std::array<std::uint32_t, 256>, 3> weighted_linear;

// Relative luminance, Y = 0.2126 R + 0.7152 G + 0.0722 B in linear light,
// with weights that add up exactly: for r == g == b it is linear_of_srgb[r].
inline std::int32_t luminance(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const std::uint32_t sum = weighted_linear[0][red] + weighted_linear[1][green] + weighted_linear[2][blue];
    return static_cast<std::int32_t>((sum + (std::uint32_t{1} << (luminance_shift - 1))) >> luminance_shift);
}

// The linear value (0 to linear_max, not rounded) whose CIE lightness L* lies
// halfway between the lightness of two sRGB greys.
double lightness_midpoint(std::uint8_t darker, std::uint8_t lighter);

// CIE lightness in hundredths, 0 (black) to lightness_max (white), of a
// linear value, and back. From + - * / alone, so every platform agrees.
constexpr std::int32_t lightness_max = 10000;
std::int32_t lightness_of_linear(std::int32_t linear);
std::int32_t linear_of_lightness(std::int32_t lightness);

// CIELAB (D65) of an 8-bit sRGB colour, L* 0 to 100.
struct Lab {
    double l = 0;
    double a = 0;
    double b = 0;
};
Lab lab_of_srgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// A pixel's red, green and blue packed as 0xRRGGBB: one number per colour,
// to sort, compare and look up.
constexpr std::uint32_t rgb_of(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// lab_of_srgb of a packed 0xRRGGBB colour.
inline Lab lab_of_rgb(std::uint32_t rgb)
{
    return lab_of_srgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
}

// base^exponent for 0 <= base <= 1 and exponent > 0, from + - * / alone.
double power(double base, double exponent);

}  // namespace qvk::prep::detail
