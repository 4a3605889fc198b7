// SPDX-License-Identifier: MIT
#include "prep/tone.h"

#include <algorithm>
#include <cstddef>

#include "prep/colour.h"
#include "prep/rotate.h"

namespace qvk::prep::detail {

namespace {

using std::int32_t;
using std::int64_t;

// The pivot of contrast: a pixel at this lightness keeps it whatever the contrast.
constexpr int32_t lightness_middle = lightness_max / 2;
constexpr int32_t lightness_per_step = lightness_max / max_tone_step;  // brightness N adds N L*
// The percentiles that --auto-level stretches to black and white, in tenths
// of a percent: a few stray pixels do not hold the stretch back.
constexpr std::size_t low_percentile = 5;
constexpr std::size_t high_percentile = 995;
constexpr std::size_t per_mille = 1000;
// The 1-2-1 blur of the unsharp mask, in both directions: weights add up to 16.
constexpr int64_t blur_whole = 16;

// Takes 64 bits so that a sum or product far out of range is cut back to 0..lightness_max before
// it is narrowed.
int32_t clamped(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, lightness_max)); }

// Only opaque pixels choose the two percentiles, but every pixel is stretched by them.
void stretch_percentiles(const RgbaImage& fitted, std::vector<int32_t>& lightness)
{
    std::vector<int32_t> opaque;
    for (std::size_t i = 0; i < lightness.size(); ++i) {
        if (fitted.pixels[i * rgba_channels + 3] >= opaque_alpha) opaque.push_back(lightness[i]);
    }
    // Without an opaque pixel nothing changes; size() - 1 below would also wrap around.
    if (opaque.empty()) return;
    const std::size_t last = opaque.size() - 1;
    // nth_element reorders opaque but keeps its values, so a second call with another rank is
    // still right.
    const auto at = [&](std::size_t rank) {
        std::nth_element(opaque.begin(), opaque.begin() + static_cast<std::ptrdiff_t>(rank), opaque.end());
        return opaque[rank];
    };
    const int32_t low = at(last * low_percentile / per_mille);
    // The low rank rounds down and the high one up, so small images keep their extremes: 101
    // opaque pixels give ranks 0 and 100, 1001 give 5 and 995.
    const int32_t high = at((last * high_percentile + per_mille - 1) / per_mille);
    // A flat image has nothing to stretch, and would divide by zero.
    if (high <= low) return;
    for (int32_t& l : lightness) l = clamped(int64_t{l - low} * lightness_max / (high - low));
}

void sharpen(int amount, int width, int height, std::vector<int32_t>& lightness)
{
    // Neighbours must be read as they were, not as already sharpened, hence the copy.
    const std::vector<int32_t> before = lightness;
    // Beyond the border the nearest edge pixel repeats, so the weights still add up to 16.
    const auto at = [&](int x, int y) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return int64_t{before[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]};
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int64_t blur = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) blur += at(x + dx, y + dy) * (2 - (dx != 0)) * (2 - (dy != 0));
            }
            const int64_t centre = at(x, y);
            // Sixteen times the centre's distance from its blur, kept undivided for precision. A
            // centre of 100 among 80s has a blur of 1360 and a detail of 240; at full_strength it
            // rises by 15.
            const int64_t detail = centre * blur_whole - blur;
            lightness[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                clamped(centre + detail * amount / (blur_whole * full_strength));
        }
    }
}

}  // namespace

// Works on lightness and turns it back into luminance at the end. The order matters: the stretch
// sees untouched values, and sharpening needs every pixel's finished tone.
void apply_tone(const Tone& tone, const RgbaImage& fitted, std::vector<int32_t>& luma)
{
    std::vector<int32_t> lightness(luma.size());
    for (std::size_t i = 0; i < luma.size(); ++i) lightness[i] = lightness_of_linear(luma[i]);
    if (tone.auto_level) stretch_percentiles(fitted, lightness);
    const double inverse_gamma = 1.0 / tone.gamma;
    for (int32_t& l : lightness) {
        int64_t value = l + int64_t{tone.brightness} * lightness_per_step;
        // Clipped before contrast: what brightness pushed past an end is not brought back by a
        // lower contrast.
        value = clamped(value);
        // A contrast of -max_tone_step flattens everything to the middle; +max_tone_step doubles
        // each distance from it.
        value = clamped(lightness_middle + (value - lightness_middle) * (max_tone_step + tone.contrast) / max_tone_step);
        // A gamma of 1 skips the trip through floating point. Otherwise the clamps above keep the
        // base within 0..1, and a gamma above 1 lightens the middle tones.
        if (tone.gamma != 1.0) {
            const double scaled = power(static_cast<double>(value) / lightness_max, inverse_gamma) * lightness_max;
            value = clamped(static_cast<int64_t>(scaled + 0.5));
        }
        l = static_cast<int32_t>(value);
    }
    if (tone.sharpen != 0) sharpen(tone.sharpen, fitted.width, fitted.height, lightness);
    for (std::size_t i = 0; i < luma.size(); ++i) {
        // Inversion comes last, so the other controls act on the picture as it was before
        // inversion.
        luma[i] = linear_of_lightness(tone.invert ? lightness_max - lightness[i] : lightness[i]);
    }
}

}  // namespace qvk::prep::detail
