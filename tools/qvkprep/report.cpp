// SPDX-License-Identifier: MIT
#include "report.h"

#include "tooling/option_words.h"

namespace qvkprep {

using namespace qvk::convert;
namespace {

// Builds the summary line of a conversion: sizes, method, the share of each grey level and the
// packed size. The level counts, pixels and packed bytes are summed over the frames before any
// share is worked out, so larger frames weigh more.
constexpr std::size_t percent = 100;

std::size_t rounded_share(std::size_t count, std::size_t total)
{
    // Adding half of total rounds to nearest: 2 of 3 gives (200 + 1) / 3 = 67. Shares are rounded
    // one by one and need not add up to 100. An empty picture gives 0 instead of a division by
    // zero.
    return total == 0 ? 0 : (count * percent + total / 2) / total;
}

}  // namespace

std::string report_line(const std::string& name, const Conversion& conversion, bool classic)
{
    std::string line = name + ": " + std::to_string(conversion.in_width) + " x " + std::to_string(conversion.in_height) +
                       " -> " + std::to_string(conversion.image.width) + " x " + std::to_string(conversion.picture_height) +
                       (conversion.image.height != conversion.picture_height
                            ? ", padded to " + std::to_string(conversion.image.height)
                            : std::string()) +
                       (conversion.frames.size() > 1 ? ", " + std::to_string(conversion.frames.size()) + " frames" : std::string()) +
                       ", " + (classic ? std::string("classic") : qvk::tooling::word_of(conversion.kind_used) + std::string(", ") + qvk::tooling::word_of(conversion.dither_used)) + ", levels";
    // Over every frame.
    auto counts = level_counts(conversion.image);
    std::size_t pixels = conversion.image.levels.size();
    std::size_t packed = conversion.packed.size();
    // Starts at 1 because conversion.image and conversion.packed already supplied the first
    // frame's numbers; with no frames or one, nothing is added.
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
    return line + ", " + std::to_string(packed) + std::string(qvk::tooling::report_end);
}

}  // namespace qvkprep
