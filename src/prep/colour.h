// SPDX-License-Identifier: MIT
// sRGB and linear light in fixed point, luminance and lightness. The tables
// are computed at compile time, so that no libm function runs while a
// picture is converted and every platform gets the same numbers.
#pragma once

#include <array>
#include <cstdint>

namespace qvk::prep::detail {

// Linear light as an integer: 0 is black, linear_max is white. Sixteen bits
// keep every pair of neighbouring 8-bit sRGB codes apart (the darkest step
// is about 20 units).
constexpr std::int32_t linear_max = 65535;

// Linear light of each 8-bit sRGB code.
extern const std::array<std::uint16_t, 256> linear_of_srgb;

// The 8-bit sRGB code nearest (in sRGB) to a linear value, which is clamped
// first. srgb_of_linear(linear_of_srgb[c]) == c for every code.
std::uint8_t srgb_of_linear(std::int32_t linear);

// Relative luminance, Y = 0.2126 R + 0.7152 G + 0.0722 B in linear light,
// with weights that add up exactly: for r == g == b it is linear_of_srgb[r].
std::int32_t luminance(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The linear value (0 to linear_max, not rounded) whose CIE lightness L* lies
// halfway between the lightness of two sRGB greys.
double lightness_midpoint(std::uint8_t darker, std::uint8_t lighter);

// CIE lightness in hundredths, 0 (black) to lightness_max (white), of a
// linear value, and back. From + - * / alone, so every platform agrees.
constexpr std::int32_t lightness_max = 10000;
std::int32_t lightness_of_linear(std::int32_t linear);
std::int32_t linear_of_lightness(std::int32_t lightness);

// base^exponent for 0 <= base <= 1 and exponent > 0, from + - * / alone.
double power(double base, double exponent);

}  // namespace qvk::prep::detail
