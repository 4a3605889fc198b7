// SPDX-License-Identifier: MIT
#include "report.h"

namespace qvk::prep::cli {
namespace {

constexpr std::size_t percent = 100;

std::size_t rounded_share(std::size_t count, std::size_t total)
{
    return total == 0 ? 0 : (count * percent + total / 2) / total;
}

}  // namespace

const char* dither_word(Dither dither)
{
    switch (dither) {
    case Dither::automatic:
        return "auto";
    case Dither::none:
        return "none";
    case Dither::ordered:
        return "ordered";
    case Dither::floyd_steinberg:
        return "floyd-steinberg";
    case Dither::atkinson:
        return "atkinson";
    case Dither::jarvis:
        return "jarvis";
    case Dither::stucki:
        return "stucki";
    case Dither::sierra:
        return "sierra";
    case Dither::sierra_lite:
        return "sierra-lite";
    case Dither::blue_noise:
        return "blue-noise";
    }
    return "";
}

const char* kind_word(Kind kind) { return kind == Kind::art ? "art" : "photo"; }

std::string report_line(const std::string& name, const Conversion& conversion, bool classic)
{
    std::string line = name + ": " + std::to_string(conversion.in_width) + " x " + std::to_string(conversion.in_height) +
                       " -> " + std::to_string(conversion.image.width) + " x " + std::to_string(conversion.image.height) +
                       (conversion.frames.size() > 1 ? ", " + std::to_string(conversion.frames.size()) + " frames" : std::string()) +
                       ", " + (classic ? std::string("classic") : kind_word(conversion.kind_used) + std::string(", ") + dither_word(conversion.dither_used)) + ", levels";
    // Over every frame.
    auto counts = level_counts(conversion.image);
    std::size_t pixels = conversion.image.levels.size();
    std::size_t packed = conversion.packed.size();
    for (std::size_t i = 1; i < conversion.frames.size(); ++i) {
        const auto more = level_counts(conversion.frames[i].image);
        for (std::size_t k = 0; k < counts.size(); ++k) counts[k] += more[k];
        pixels += conversion.frames[i].image.levels.size();
        packed += conversion.frames[i].packed.size();
    }
    for (const std::size_t count : counts) {
        line += ' ';
        line += std::to_string(rounded_share(count, pixels));
        line += '%';
    }
    return line + ", " + std::to_string(packed) + " bytes packed";
}

}  // namespace qvk::prep::cli
