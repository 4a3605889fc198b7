// SPDX-License-Identifier: MIT
#include "report.h"

#include "option_words.h"

namespace qvkprep {
namespace {

constexpr std::size_t percent = 100;

std::size_t rounded_share(std::size_t count, std::size_t total)
{
    return total == 0 ? 0 : (count * percent + total / 2) / total;
}

}  // namespace

std::string report_line(const std::string& name, const Conversion& conversion, bool classic)
{
    std::string line = name + ": " + std::to_string(conversion.in_width) + " x " + std::to_string(conversion.in_height) +
                       " -> " + std::to_string(conversion.image.width) + " x " + std::to_string(conversion.image.height) +
                       ", " + (classic ? "classic" : tooling::word_of(conversion.dither_used)) + ", levels";
    const auto counts = level_counts(conversion.image);
    for (const std::size_t count : counts) {
        line += ' ';
        line += std::to_string(rounded_share(count, conversion.image.levels.size()));
        line += '%';
    }
    return line + ", " + std::to_string(conversion.packed.size()) + " bytes packed";
}

}  // namespace qvkprep
